// Where torvu-cli's text goes: standard output and standard error, or, while several boards
// run at once, the streams of the board this thread works for (each worker sets its own).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace torvu {

std::FILE* Out();
std::FILE* Err();

// The board this thread works for when several run at once (its port), or nothing; every
// JSON event of the thread names it.
const char* ThreadBoard();

// What a board's worker shares with the run: the part it ran on and the parts it programmed,
// for the summary, and the rounds of autoprogram --parts/--repeat across the boards.
struct WorkerReport {
  std::string part;
  int partsDone = 0;  // autoprogram: parts that ended with DONE
  // Waits until every board still running has ended its part, then one prompt asks for round
  // `round`: true when every board goes on. Empty outside several boards.
  std::function<bool(int round)> nextRound;
};
// The report of this thread's board, or nothing outside a worker.
WorkerReport* ThreadReport();

// Sends this thread's text to `out` and `err` while it lives, as the text of `board`.
class ThreadStreams {
 public:
  ThreadStreams(std::FILE* out, std::FILE* err, const char* board = nullptr, WorkerReport* report = nullptr);
  ~ThreadStreams();
  ThreadStreams(const ThreadStreams&) = delete;
  ThreadStreams& operator=(const ThreadStreams&) = delete;

 private:
  std::FILE* m_out;
  std::FILE* m_err;
  const char* m_board;
  WorkerReport* m_report;
};

}  // namespace torvu

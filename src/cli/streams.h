// Where torvu-cli's text goes: standard output and standard error, or, while several boards
// run at once, the streams of the board this thread works for (each worker sets its own).
#pragma once

#include <cstdio>
#include <string>

namespace torvu {

std::FILE* Out();
std::FILE* Err();

// The board this thread works for when several run at once (its port), or nothing; every
// JSON event of the thread names it.
const char* ThreadBoard();

// What a board's worker learns of its run, for the summary: the part it ran on.
struct WorkerReport {
  std::string part;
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

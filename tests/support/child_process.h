// Runs a whole program for tests and collects what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace torvu::testing {

struct ProcessResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args`, feeding `input` to its standard input; extra environment
// entries ("NAME=value") are added to the current environment.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {}, const std::vector<std::string>& environment = {});

// A program started in the background: the test writes its standard input as it goes (an
// answer at each prompt) and reads what it printed so far from the files its standard output
// and error go to. Killed on destruction when it still runs.
class BackgroundProcess {
 public:
  // `out` and `err` are the files that collect its output.
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                    const std::string& err, const std::vector<std::string>& environment = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return m_pid; }
  void Input(const std::string& text);
  std::string Out() const;
  std::string Err() const;
  // Until its standard error holds `text` at least `count` times: false when it ended first or
  // `limit` passed.
  bool WaitForErr(const std::string& text, int count = 1, std::chrono::seconds limit = std::chrono::seconds(60));
  // Its exit status once it ends; -1 when a signal ended it.
  int Wait();

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  std::string m_out;
  std::string m_err;
};

}  // namespace torvu::testing

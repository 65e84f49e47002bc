// Runs a whole program for tests and collects what it printed.
#pragma once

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

}  // namespace torvu::testing

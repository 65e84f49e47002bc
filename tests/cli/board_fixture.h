// A virtual board on a pseudo-terminal and a folder of its own for whole torvu-cli runs: each
// run gets empty settings of its own and the board's path as its port.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "sim/virtual_board.h"
#include "temp_folder.h"

namespace torvu::testing {

class CliBoardTest : public ::testing::Test {
 protected:
  void SetUp() override { StartBoard({}); }
  void TearDown() override { m_board->Stop(); }

  void StartBoard(sim::BoardOptions options) {
    if (m_board) m_board->Stop();
    m_board = std::make_unique<sim::VirtualBoard>(options);
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
  }

  // torvu-cli with its own empty settings, on the virtual board.
  ProcessResult Cli(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--port", m_board->path()});
    return RunProcess(TORVU_CLI, args, input, {"XDG_CONFIG_HOME=" + (m_dir / "config").string()});
  }

  std::string Path(const std::string& name) const { return (m_dir / name).string(); }

  // Writes the file `name` in the test's folder; its path.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(m_dir / name, std::ios::binary) << text;
    return Path(name);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs the Python lines `program` on the JSON objects of `jsonLines` (one a line), read into
  // the list `events` by Python's own JSON reader: what it printed, or its failure.
  ProcessResult ReadJson(const std::string& jsonLines, const std::string& program) const {
    const std::string file = Write("events.jsonl", jsonLines);
    return RunProcess("/usr/bin/python3",
                      {"-c", "import json,sys\nevents=[json.loads(l) for l in open(sys.argv[1])]\n" + program, file});
  }

  static std::string LastLine(const std::string& text) {
    std::string line;
    std::istringstream in(text);
    for (std::string next; std::getline(in, next);) line = next;
    return line;
  }

  TempFolder m_folder{"torvu-cli"};
  const std::filesystem::path& m_dir = m_folder.path();
  std::unique_ptr<sim::VirtualBoard> m_board;
};

}  // namespace torvu::testing

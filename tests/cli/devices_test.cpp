/*
 * Runs torvu-cli as a child process through RunProcess and checks what the devices command prints:
 * the part list in list order, the tab-separated verbose fields of chosen parts and the fuse model
 * of one part. Unknown part names and bad usage must end with status 2, a message on standard
 * error and nothing on standard output. A last test checks that every command or option listed by
 * --help also appears in the manual page once its escaped dashes are undone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace torvu {
namespace {

using testing::RunProcess;

// Splits on newlines with getline, so a last line without a newline is still kept and a trailing
// newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CliDevices, ListsEveryPartInListOrder) {
  const auto result = RunProcess(TORVU_CLI, {"devices"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto lines = Lines(result.out);
  // One line per part; checking the first, the last and index 20 pins the order of the list.
  ASSERT_EQ(lines.size(), 97u);
  EXPECT_EQ(lines.front(), "ATtiny13/13A");
  EXPECT_EQ(lines[20], "ATmega8/8A");
  EXPECT_EQ(lines.back(), "ATA6613");
  EXPECT_EQ(result.err, "");
}

TEST(CliDevices, VerboseGivesEveryField) {
  const auto result = RunProcess(TORVU_CLI, {"devices", "--verbose"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 97u);
  EXPECT_EQ(lines[20], "ATmega8/8A\tATmega...\t32\t0x2000\t0x200\t1E 93 07\t1E 93 07\t0\tDC\tDC\tDC\tDC\t15\t2\t12\t4\t17");
  EXPECT_EQ(lines[67], "AT25128\tAT25...\t64\t0\t0x8000\t00 00 00\t--\t10\t00\t00\t00\t00\t0\t0\t0\t0\t76");
  EXPECT_EQ(lines[86],
            "AT45DB642D\tAT45...\t1056\t0x840000\t0x3\t1F 28 00\t--\t0\tFF\tFF\tFF\tFF\t15\t0\t0\t0\t58");
}

TEST(CliDevices, FuseModelOfAPart) {
  const auto result = RunProcess(TORVU_CLI, {"devices", "--fuses", "ATmega8/8A"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string& out = result.out;
  EXPECT_NE(out.find("group 1 (low): write AC A0 FF FF, read 50 00 00"), std::string::npos) << out;
  EXPECT_NE(out.find("group 2 (high): write AC A8 FF FF, read 58 08 00"), std::string::npos);
  EXPECT_EQ(out.find("group 3"), std::string::npos);
  EXPECT_NE(out.find("fuse 13 SPIEN"), std::string::npos);
  EXPECT_NE(out.find("warning: SPIEN must stay programmed"), std::string::npos);
  EXPECT_NE(out.find("boot lock BLB12: bit 5"), std::string::npos);
  EXPECT_NE(out.find("lock write: AC FF FF FF, LB1 byte 3 bit 0, LB2 byte 3 bit 1"), std::string::npos);
  EXPECT_NE(out.find("lock read: 58 00 00, LB1 bit 0, LB2 bit 1"), std::string::npos);

  const auto pwm = RunProcess(TORVU_CLI, {"devices", "--fuses", "AT90PWM216/316"});
  EXPECT_NE(pwm.out.find("fuse 20 PSCRV            shown only"), std::string::npos) << pwm.out;
}

TEST(CliDevices, UnknownNamesAndUsageEndWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"devices", "--fuses", "ATmega8"}, {"devices", "--fuses"}, {"devices", "--bogus"}, {"frobnicate"}, {}};
  for (const auto& args : cases) {
    const auto result = RunProcess(TORVU_CLI, args);
    // Names the last argument in the failure message, or nothing for the run with no arguments at
    // all.
    EXPECT_EQ(result.exitStatus, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(result.err, "");
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace torvu

namespace torvu {
namespace {

// Every command and option --help names is described in the manual page too.
TEST(CliHelp, ManualPageKeepsStepWithHelp) {
  const auto help = testing::RunProcess(TORVU_CLI, {"--help"});
  ASSERT_EQ(help.exitStatus, 0);
  std::ifstream in(TORVU_MANPAGE);
  std::stringstream page;
  page << in.rdbuf();
  // The manual escapes the dashes of names.
  std::string manual = page.str();
  // Erases only the backslash of each "\-", so "\-\-help" becomes "--help"; the search resumes at
  // the same index, which now holds the dash.
  for (size_t at = 0; (at = manual.find("\\-", at)) != std::string::npos;) manual.erase(at, 1);
  std::istringstream lines(help.out);
  int names = 0;
  for (std::string line; std::getline(lines, line);) {
    // Only lines indented by exactly two spaces are taken as names; unindented headings and more
    // deeply indented text are skipped.
    if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ') continue;
    // The name runs up to the next space; with no space, find gives npos and substr takes the rest
    // of the line.
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    ++names;
    // A trailing comma is dropped from the name before searching the manual.
    EXPECT_NE(manual.find(name.back() == ',' ? name.substr(0, name.size() - 1) : name), std::string::npos) << name;
  }
  // Guards against a help layout the loop no longer recognises, where no name would be checked and
  // the test would pass with nothing tested.
  EXPECT_GT(names, 15);
}

}  // namespace
}  // namespace torvu

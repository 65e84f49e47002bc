// torvu-cli as a whole process against a virtual board on a pseudo-terminal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "process.h"
#include "sim/virtual_board.h"

namespace torvu {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::RunProcess;

class CliOnBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/torvu-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    StartBoard({});
  }
  void TearDown() override {
    m_board->Stop();
    fs::remove_all(m_dir);
  }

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

  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = m_dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  std::string Path(const std::string& name) { return (m_dir / name).string(); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::vector<uint8_t> Random(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  }

  fs::path m_dir;
  std::unique_ptr<sim::VirtualBoard> m_board;
};

std::string LastLine(const std::string& text) {
  std::string line;
  std::istringstream in(text);
  for (std::string next; std::getline(in, next);) line = next;
  return line;
}

TEST_F(CliOnBoard, ProgramVerifyReadRoundTrip) {
  // A whole 8 KiB Flash as Intel HEX, made by the program's own converter.
  const std::string bin = File("firmware.bin", Random(8192, 1));
  const std::string hex = Path("firmware.hex");
  ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", bin, hex}).exitStatus, 0);

  ProcessResult program = Cli({"program-flash", hex});
  EXPECT_EQ(program.exitStatus, 0) << program.err;
  EXPECT_EQ(program.out,
            "Programming Flash\nReset strobe... (20 ms)\nConnection accepted\n"
            "Flash program: Done (8192 bytes programmed)\n");
  EXPECT_EQ(program.err, "");

  ProcessResult verify = Cli({"verify-flash", hex});
  EXPECT_EQ(verify.exitStatus, 0) << verify.err;
  EXPECT_EQ(LastLine(verify.out), "Flash verify: OK (8192 bytes verified)");

  const std::string back = Path("back.hex");
  ProcessResult read = Cli({"read-flash", back});
  EXPECT_EQ(read.exitStatus, 0) << read.err;
  EXPECT_NE(read.out.find("Flash read: OK\n"), std::string::npos);
  EXPECT_EQ(Read(back), Read(hex));
}

TEST_F(CliOnBoard, ExitStatusFollowsTheOutcome) {
  const std::string image = File("one.bin", {0x12, 0x34});
  EXPECT_EQ(Cli({"blank-check"}).exitStatus, 0);
  EXPECT_EQ(Cli({"program-flash", image}).exitStatus, 0);

  ProcessResult blank = Cli({"blank-check"});
  EXPECT_EQ(blank.exitStatus, 1);
  EXPECT_EQ(LastLine(blank.out), "Blank check: Flash is not empty");

  ProcessResult differs = Cli({"verify-flash", File("other.bin", {0x12, 0x35})});
  EXPECT_EQ(differs.exitStatus, 1);
  EXPECT_EQ(LastLine(differs.out), "Flash verify: ERROR at byte 1 (0x1)");

  ProcessResult erase = Cli({"erase"});
  EXPECT_EQ(erase.exitStatus, 0);
  EXPECT_EQ(LastLine(erase.out), "Device erased");

  ProcessResult missing = Cli({"program-flash", Path("missing.hex")});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("Cannot read file"), std::string::npos) << missing.err;
}

TEST_F(CliOnBoard, RussianTexts) {
  ProcessResult signature = Cli({"--lang", "ru", "signature"});
  EXPECT_EQ(signature.exitStatus, 0);
  EXPECT_EQ(signature.out.substr(0, signature.out.find('\n')), "Чтение сигнатуры");
  EXPECT_NE(LastLine(signature.out).find("ATmega8/8A"), std::string::npos);
  EXPECT_NE(LastLine(signature.out), "Signature: 1E 93 07 - ATmega8/8A");
}

// The image is longer than the part, so programming asks first.
TEST_F(CliOnBoard, QuestionsAnsweredByOptionOrByAClosedInput) {
  const std::string image = File("long.bin", Random(8192 + 2, 2));
  const std::string question = "question: Warning: only first 8192 bytes Flash will be processed.\n";

  ProcessResult no = Cli({"--no", "program-flash", image});
  EXPECT_EQ(no.exitStatus, 1);
  EXPECT_EQ(no.err, question + "answer: cancel\n");
  EXPECT_EQ(LastLine(no.out), "Programming cancelled");

  ProcessResult closed = Cli({"program-flash", image});
  EXPECT_EQ(closed.exitStatus, 1);
  EXPECT_EQ(closed.err, question + "answer: cancel\n");

  ProcessResult yes = Cli({"--yes", "program-flash", image});
  EXPECT_EQ(yes.exitStatus, 0);
  EXPECT_EQ(yes.err, question + "answer: ok\n");
  EXPECT_EQ(LastLine(yes.out), "Flash program: Done (8192 bytes programmed)");
}

TEST_F(CliOnBoard, FailuresGoToStandardError) {
  StartBoard({.noFirmware = true});
  ProcessResult result = Cli({"signature"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "info: Programmer has no firmware and should be updated. Use \"Update firmware version\" command "
            "from \"Advanced\" menu.\n");
  EXPECT_EQ(result.out, "Reading signature\nConnection error\n");
}

// What the window would have disabled for the chosen part is refused before the port is opened.
TEST_F(CliOnBoard, CommandsTheWindowWouldDisableAreRefusedWithoutTouchingTheBoard) {
  const std::string trace = Path("trace.txt");
  StartBoard({.trace = trace});
  const std::string image = File("e.bin", {0x01, 0x02});
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"--device", "AT89S52", "program-eeprom", image}, "error: program-eeprom: AT89S52 has no EEPROM\n"},
      {{"--device", "AT89S52", "verify-eeprom", image}, "error: verify-eeprom: AT89S52 has no EEPROM\n"},
      {{"--device", "AT89S52", "read-eeprom", Path("out.bin")}, "error: read-eeprom: AT89S52 has no EEPROM\n"},
      {{"--device", "AT89S52", "calibration"}, "error: calibration: AT89S52 has no calibration bytes\n"},
      {{"--device", "AT25128", "erase"},
       "error: erase: AT25128 is not erased as a whole (a serial EEPROM is simply written over)\n"},
      {{"--device", "AT25128", "blank-check"}, "error: blank-check: AT25128 offers no blank check\n"},
      {{"--device", "AT45DB041D", "program-eeprom", image},
       "error: program-eeprom: AT45DB041D has no EEPROM (its Program EEPROM button sets the \"power of 2\" page "
       "size: use power-of-2)\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Cli(c.args);
    EXPECT_EQ(result.exitStatus, 1) << c.args[1] << " " << c.args[2];
    EXPECT_EQ(result.err, c.reason);
    EXPECT_EQ(result.out, "");
  }
  m_board->Stop();
  EXPECT_EQ(Read(trace).find("host"), std::string::npos) << Read(trace);
}

TEST_F(CliOnBoard, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"read-flash"},                       // a file is needed
      {"erase", "extra"},                   // no arguments
      {"--speed", "3", "erase"},            // no such speed
      {"--lang", "de", "erase"},            // no such language
      {"--device", "ATmega9", "erase"},     // no such part
      {"--project", "/nonexistent.qx2", "erase"},
      {"--bogus", "erase"},
      {"frobnicate"},
      {"erase", "--port"},
  };
  for (const auto& args : cases) {
    ProcessResult result = Cli(args);
    EXPECT_EQ(result.exitStatus, 2) << args.front();
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// A progress bar is drawn only when standard error is a terminal.
TEST_F(CliOnBoard, ProgressBarOnlyOnATerminal) {
  ProcessResult piped = Cli({"read-flash", Path("a.bin")});
  EXPECT_EQ(piped.err.find('%'), std::string::npos) << piped.err;

  const std::string command = std::string(TORVU_CLI) + " --port " + m_board->path() + " read-flash " + Path("b.bin");
  ProcessResult terminal =
      RunProcess("/usr/bin/script", {"-qec", command, "/dev/null"}, {},
                 {"XDG_CONFIG_HOME=" + (m_dir / "config").string()});
  EXPECT_EQ(terminal.exitStatus, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("Reading Flash ["), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find("99%"), std::string::npos) << "the last block reports 99 %";
}

}  // namespace
}  // namespace torvu

// torvu-cli as a whole process against a virtual board on a pseudo-terminal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "board_fixture.h"
#include "sim/board_model.h"
#include "sim/virtual_board.h"

namespace torvu {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::RunProcess;

class CliOnBoard : public testing::CliBoardTest {
 protected:
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = m_dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  static std::vector<uint8_t> Random(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  }

};

TEST_F(CliOnBoard, ProgramVerifyReadRoundTrip) {
  // A whole 8 KiB Flash as Intel HEX, made by the program's own converter.
  const std::string bin = File("firmware.bin", Random(8192, 1));
  const std::string hex = Path("firmware.hex");
  ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", bin, hex}).exitStatus, 0);

  unsigned sum = 0;
  for (uint8_t b : Random(8192, 1)) sum += b;
  char loaded[80];
  std::snprintf(loaded, sizeof loaded, "Flash length: 8192 (0x2000) bytes, Checksum = 0x%04X\n", sum & 0xFFFF);

  ProcessResult program = Cli({"program-flash", hex});
  EXPECT_EQ(program.exitStatus, 0) << program.err;
  EXPECT_EQ(program.out, std::string(loaded) +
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

// What would put garbage into the part is refused before the port is opened: the board's
// trace shows no host at all.
TEST_F(CliOnBoard, FilesThatHoldNoImageAreRefusedBeforeTheBoardIsTouched) {
  const std::string trace = Path("trace.txt");
  sim::BoardOptions options;
  options.trace = trace;
  StartBoard(options);

  const std::string good = ":0400000001020304F2\n:00000001FF\n";
  struct Case {
    const char* name;
    std::string content;
    const char* command;
    std::string error;  // after the file's path
  };
  const std::vector<Case> cases = {
      {"cut.hex", ":0400000001020304F2\n:04000400AABBCCDD", "program-flash",
       "' is not a valid Intel HEX file (line 2: malformed record)"},
      {"noend.HEX", ":0400000001020304F2\n", "verify-flash", "' is not a valid Intel HEX file (no end record)"},
      {"random.eep", std::string("\x13\x37\xC0\xDE\x00\xFF", 6), "program-eeprom",
       "' is not a valid Intel HEX file (line 1: not a record)"},
      {"blank.Eep", "\n" + good, "verify-eeprom", "' is not a valid Intel HEX file (line 1: not a record)"},
      {"empty.bin", "", "program-flash", "' holds no data"},
      {"empty.hex", ":00000001FF\n", "program-eeprom", "' holds no data"},
  };
  for (const Case& c : cases) {
    const std::string file = File(c.name, std::vector<uint8_t>(c.content.begin(), c.content.end()));
    const ProcessResult run = Cli({c.command, file});
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_NE(run.err.find("error: '" + file + c.error + "; nothing was sent to the board\n"), std::string::npos)
        << c.name << ": " << run.err;
  }
  // A wrong checksum: --no takes the question's Cancel and loads nothing at all (neither the
  // records nor the text as binary); nothing is sent.
  const std::string badSum = File("badsum.hex", {':', '0', '1', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'F', '\n',
                                                  ':', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'F', '\n'});
  const ProcessResult no = Cli({"--no", "program-flash", badSum});
  EXPECT_EQ(no.exitStatus, 1);
  EXPECT_NE(no.err.find("answer: cancel\n"), std::string::npos) << no.err;

  m_board->Stop();
  EXPECT_EQ(Read(trace).find("host"), std::string::npos) << Read(trace);
}

// Bytes of an image beyond the part cannot be verified: a verify of such an image fails and
// says which bytes lie beyond (the board is not asked); 0xFF there is no data, as a HEX file's
// gaps are, and only the part's bytes are compared.
TEST_F(CliOnBoard, VerifyOfDataBeyondThePartFails) {
  const std::string trace = Path("trace.txt");
  StartBoard({.part = "ATmega128/128A", .trace = trace});
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    int status;
    std::string last;
  };
  const auto image = [](size_t length, size_t dataFrom) {
    std::vector<uint8_t> bytes(length, 0xFF);
    for (size_t i = dataFrom; i < length; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
  };
  // 16 bytes at 0xF0000 as a HEX file holds them: segment 0xF000.
  std::string far = ":02000002F0000C\n:10000000";
  unsigned sum = 0x10;
  for (int i = 0; i < 16; ++i) {
    far += "A5";
    sum += 0xA5;
  }
  char checksum[4];
  std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  far += std::string(checksum) + "\n:00000001FF\n";
  const Case cases[] = {
      {"far.hex", std::vector<uint8_t>(far.begin(), far.end()), 1,
       "Flash verify: ERROR: bytes 0xF0000 to 0xF000F of the image lie beyond the part (131072 bytes)"},
      {"partly.bin", image(0x20010, 0x1FFF8), 1,
       "Flash verify: ERROR: bytes 0x20000 to 0x2000F of the image lie beyond the part (131072 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = Cli({"--device", "ATmega128/128A", "--speed", "2", "verify-flash", File(c.name, c.image)});
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    EXPECT_EQ(LastLine(run.out), c.last) << run.out;
  }
  m_board->Stop();
  EXPECT_EQ(Read(trace).find("host"), std::string::npos) << "the board was asked";

  // Erased bytes beyond the part: only the part's bytes count, as before.
  StartBoard({.part = "ATmega128/128A"});
  const ProcessResult run =
      Cli({"--device", "ATmega128/128A", "--speed", "2", "verify-flash", File("erased.bin", image(0x20010, 0x20010))});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "Flash verify: OK (131072 bytes verified)");
}

TEST_F(CliOnBoard, LoadStatusAndSaveErrorsAreReported) {
  const std::string bin = File("three.bin", {0x01, 0x02, 0x03});
  ProcessResult program = Cli({"program-eeprom", bin});
  EXPECT_EQ(program.exitStatus, 0) << program.err;
  EXPECT_EQ(program.out.rfind("Eeprom length: 3 (0x3) bytes, Checksum = 0x0006\n", 0), 0u) << program.out;

  // A read that cannot be saved names the file and the system's reason, and keeps the old file.
  const std::string readOnly = File("old.hex", {'o', 'l', 'd'});
  fs::permissions(readOnly, fs::perms::owner_read);
  ProcessResult read = Cli({"read-eeprom", readOnly});
  EXPECT_EQ(read.exitStatus, 1);
  EXPECT_NE(read.err.find("error: Cannot save file '" + readOnly + "': Permission denied\n"), std::string::npos)
      << read.err;
  EXPECT_EQ(Read(readOnly), "old");
  const std::string missing = Path("no/such/folder/x.bin");
  read = Cli({"read-eeprom", missing});
  EXPECT_EQ(read.exitStatus, 1);
  EXPECT_NE(read.err.find("error: Cannot save file '" + missing + "': No such file or directory\n"),
            std::string::npos)
      << read.err;
}

// A project edited by hand cannot make a command wait for ever: its reset strobe is bounded
// by what the settings dialog offers.
TEST_F(CliOnBoard, AbsurdProjectValuesAreBounded) {
  const std::string project = Path("absurd.qx2");
  std::ofstream(project) << "[Files]\nFlash=[Unspecified]\n[Settings]\nResetStrobeLength=100000000\nSPIPeriod=99\n"
                            "[Delays]\nDelayPage=1\nDelayPageValue=2000000000\nDelayByte=1\nDelayByteValue=999999\n";
  ProcessResult program = Cli({"--project", project, "program-flash", File("two.bin", {0x12, 0x34})});
  EXPECT_EQ(program.exitStatus, 0) << program.err;
  EXPECT_NE(program.out.find("Reset strobe... (1000 ms)\n"), std::string::npos) << program.out;
  EXPECT_EQ(LastLine(program.out), "Flash program: Done (2 bytes programmed)");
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
      {"--store", "sqlite:/tmp/x.db", "erase"},  // the store counts and logs autoprogram only
      {"--serial-counter", "line", "signature"},
  };
  for (const auto& args : cases) {
    ProcessResult result = Cli(args);
    EXPECT_EQ(result.exitStatus, 2) << args.front();
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// With --json every command writes nothing but JSON objects on standard output, one a line, the
// last one the result with the exit status; a JSON reader takes every line.
TEST_F(CliOnBoard, EveryCommandWritesOnlyJsonLines) {
  const std::string image = Write("one.bin", "\x5A");
  const std::vector<std::vector<std::string>> commands = {
      {"signature"}, {"calibration"}, {"board-info"}, {"blank-check"}, {"erase"}, {"recover"},
      {"fuses-read"}, {"fuses-verify"}, {"fuses-program", "--fuse", "CKSEL0=1"},
      {"read-flash", Path("r.hex")}, {"read-eeprom", Path("r.bin")}, {"program-flash", image},
      {"verify-flash", image}, {"program-eeprom", image}, {"verify-eeprom", image}, {"update-firmware"},
      {"devices", "--verbose"}, {"devices", "--fuses", "ATmega8/8A"}, {"ports"}, {"convert", image, Path("o.hex")},
      {"--store", "sqlite:" + Path("line.db"), "log"}, {"--device", "AT45DB011B", "power-of-2"},
      {"read-flash"},  // a usage error: its line goes to standard error
  };
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> args = {"--json", "--yes"};
    args.insert(args.end(), command.begin(), command.end());
    const ProcessResult run = Cli(args);
    const ProcessResult parsed = ReadJson(run.out, "print(events[-1]['event'], events[-1]['exit'])");
    const std::string& name = command.front() == "--store" || command.front() == "--device" ? command[2] : command[0];
    EXPECT_EQ(parsed.exitStatus, 0) << name << ":\n" << run.out << parsed.err;
    EXPECT_EQ(parsed.out, "result " + std::to_string(run.exitStatus) + "\n") << name;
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

// One whole run per family of the parts the board drives without the AVR block commands.
TEST_F(CliOnBoard, SerialMemoryFamilies) {
  struct Case {
    const char* part;
    const char* program;
    const char* verify;
    const char* read;
    size_t size;  // what a read gives
  };
  const Case cases[] = {
      {"AT89S2051", "program-flash", "verify-flash", nullptr, 0},  // a read takes 5 ms a byte
      {"AT25DF021", "program-eeprom", "verify-eeprom", "read-eeprom", 0x400},
      {"AT26F021", "program-flash", "verify-flash", "read-flash", 0x40000},
      {"AT45DB011D", "program-flash", "verify-flash", "read-flash", 0x21000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    StartBoard({.part = c.part});
    const auto bytes = Random(40, 3);
    const std::string image = File("image.bin", bytes);
    ProcessResult program = Cli({"--device", c.part, c.program, image});
    EXPECT_EQ(program.exitStatus, 0) << program.out << program.err;
    EXPECT_NE(LastLine(program.out).find("program: Done (40 bytes programmed)"), std::string::npos) << program.out;
    ProcessResult verify = Cli({"--device", c.part, c.verify, image});
    EXPECT_EQ(verify.exitStatus, 0) << verify.out << verify.err;
    EXPECT_NE(LastLine(verify.out).find("verify: OK (40 bytes verified)"), std::string::npos) << verify.out;
    if (c.read == nullptr) continue;
    const std::string back = Path("back.bin");
    ProcessResult read = Cli({"--device", c.part, c.read, back});
    EXPECT_EQ(read.exitStatus, 0) << read.out << read.err;
    const std::string got = Read(back);
    ASSERT_EQ(got.size(), c.size);
    EXPECT_EQ(got.substr(0, 40), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(program.err + verify.err + read.err, "");
  }
}

// The largest part's whole memory: an image of 8 650 752 bytes is programmed, verified and read
// back whole, not cut at a limit below the part. Slow (the whole DataFlash crosses the line
// three times): run where TORVU_SLOW_TESTS is set, in one build only.
TEST_F(CliOnBoard, TheLargestDataFlashWhole) {
  if (std::getenv("TORVU_SLOW_TESTS") == nullptr) GTEST_SKIP() << "TORVU_SLOW_TESTS is not set";
  StartBoard({.part = "AT45DB642D"});
  const auto bytes = Random(8650752, 11);
  const std::string image = File("whole.bin", bytes);
  ProcessResult run = Cli({"--device", "AT45DB642D", "program-flash", image});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(LastLine(run.out).find("program: Done (8650752 bytes programmed)"), std::string::npos) << run.out;
  run = Cli({"--device", "AT45DB642D", "verify-flash", image});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(LastLine(run.out).find("verify: OK (8650752 bytes verified)"), std::string::npos) << run.out;
  const std::string back = Path("back.bin");
  run = Cli({"--device", "AT45DB642D", "read-flash", back});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_TRUE(Read(back) == std::string(bytes.begin(), bytes.end())) << "read back whole";
}

TEST_F(CliOnBoard, PowerOf2) {
  StartBoard({.part = "AT45DB011D"});
  const std::string question =
      "question: Set \"power of 2\" bit for AT45 memory?\nThis operation could not be reverted.\n";
  ProcessResult no = Cli({"--device", "AT45DB011D", "--no", "power-of-2"});
  EXPECT_EQ(no.exitStatus, 1);
  EXPECT_EQ(no.err, question + "answer: cancel\n");
  EXPECT_EQ(LastLine(no.out), "Set \"power of 2\" bit for AT45 memory was cancelled.");

  ProcessResult yes = Cli({"--device", "AT45DB011D", "--yes", "power-of-2"});
  EXPECT_EQ(yes.exitStatus, 0) << yes.err;
  EXPECT_EQ(yes.err, question + "answer: ok\n" +
                         "info: To complete \"power of 2\" bit programming power cycle the device.\n");
  EXPECT_EQ(LastLine(yes.out), "Set \"power of 2\" bit for AT45 memory is Done!");

  // Program EEPROM of the window does this for an AT45; a script has to name it.
  ProcessResult eeprom = Cli({"--device", "AT45DB011D", "--yes", "program-eeprom", File("e.bin", {1})});
  EXPECT_EQ(eeprom.exitStatus, 1);
  EXPECT_NE(eeprom.err.find("power-of-2"), std::string::npos) << eeprom.err;
  EXPECT_EQ(eeprom.out, "");

  ProcessResult avr = Cli({"--device", "ATmega8/8A", "--yes", "power-of-2"});
  EXPECT_EQ(avr.exitStatus, 1);
  EXPECT_EQ(avr.out, "");
}

// update-firmware: the same boxes, question and status texts as the window, and its outcome
// as the exit status.
TEST_F(CliOnBoard, UpdateFirmware) {
  struct Case {
    const char* what;
    bool loaderRuns;  // the board was switched off and on
    std::vector<std::string> args;
    int exitStatus;
    std::vector<std::string> stderrHas;
    const char* lastStatus;
    std::size_t received;
  };
  const std::string settings = "question: Self-Program Settings\n    Current version: Bootloader\n"
                               "    New firmware version: 1.0c\n";
  const Case cases[] = {
      {"updated", true, {"--yes", "update-firmware"}, 0,
       {"info: Please detach and then attach power", settings + "    Program at normal speed\nanswer: Update\n"},
       "Version successfully updated", 12288},
      {"cancelled", true, {"--no", "update-firmware", "--reduced"}, 1,
       {settings + "    Program at reduced speed\nanswer: Cancel\n"}, "Bootloader (Serial number 12 34 56 78 9A)", 0},
      {"not in the loader", false, {"--yes", "update-firmware"}, 1,
       {"info: Programmer is not ready to update firmware version. Please switch power off and then on.\n"},
       "Error while version updating", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartBoard({});
    if (c.loaderRuns) m_board->PowerCycle();
    const ProcessResult result = Cli(c.args);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    for (const std::string& text : c.stderrHas) EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
    EXPECT_EQ(LastLine(result.out), c.lastStatus);
    EXPECT_EQ(m_board->Inspect([](sim::BoardModel& m) { return m.uploadedImage().size(); }), c.received);
  }
}

TEST_F(CliOnBoard, UpdateFirmwareTakesOnlyReduced) {
  const ProcessResult result = Cli({"update-firmware", "--slow"});
  EXPECT_EQ(result.exitStatus, 2);
}

}  // namespace
}  // namespace torvu

namespace torvu {
namespace {

// Four boards with serial numbers of their own: `boards` lists each with its number, and
// --board finds the one asked for wherever it sits in the port table.
TEST(CliBoards, BoardsAreKnownByTheirOwnSerialNumber) {
  testing::TempFolder folder("torvu-boards");
  std::vector<std::unique_ptr<sim::VirtualBoard>> boards;
  std::string ports = "[Ports]\n";
  for (int i = 0; i < 4; ++i) {
    sim::BoardOptions options;
    options.serial = {0xA0, 0x00, 0x00, 0x00, static_cast<uint8_t>(i + 1)};
    boards.push_back(std::make_unique<sim::VirtualBoard>(options));
    std::string error;
    ASSERT_TRUE(boards.back()->Start(error)) << error;
    // COM2, COM4, COM6, COM8; every other number leads nowhere, so no real port is tried.
    ports += "COM" + std::to_string(2 * i + 2) + "=" + boards.back()->path() + "\n";
  }
  for (int n : {1, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15, 16}) ports += "COM" + std::to_string(n) + "=" + folder / "none" + "\n";
  std::filesystem::create_directories(folder.path() / "config/TORVU");
  std::ofstream(folder.path() / "config/TORVU/torvu.ini") << ports;
  const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + folder / "config"};

  ProcessResult run = RunProcess(TORVU_CLI, {"boards"}, {}, environment);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (int i = 0; i < 4; ++i) {
    const std::string line = "COM" + std::to_string(2 * i + 2) + "    Programmer board";
    const size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("serial A0 00 00 00 0" + std::to_string(i + 1), at), std::string::npos) << run.out;
  }

  run = RunProcess(TORVU_CLI, {"--board", "a0 00 00 00 03", "board-info"}, {}, environment);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("Serial number: A0 00 00 00 03"), std::string::npos) << run.err;

  run = RunProcess(TORVU_CLI, {"--board", "A0:00:00:00:09", "board-info"}, {}, environment);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("no board answers with the serial number A0:00:00:00:09 (searched: COM2, COM4, COM6, COM8"),
            std::string::npos)
      << run.err;

  // A fifth board with the number of the second one: which of them a run would drive is no
  // longer the person's choice, so --board names both and drives neither.
  sim::BoardOptions twin;
  twin.serial = {0xA0, 0x00, 0x00, 0x00, 0x02};
  boards.push_back(std::make_unique<sim::VirtualBoard>(twin));
  std::string error;
  ASSERT_TRUE(boards.back()->Start(error)) << error;
  const std::string none10 = "COM10=" + folder / "none" + "\n";
  ports.replace(ports.find(none10), none10.size(), "COM10=" + boards.back()->path() + "\n");
  std::ofstream(folder.path() / "config/TORVU/torvu.ini") << ports;
  run = RunProcess(TORVU_CLI, {"--board", "A0 00 00 00 02", "board-info"}, {}, environment);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("error: 2 boards answer with the serial number A0 00 00 00 02: COM4 (" + boards[1]->path() +
                         "), COM10 (" + boards[4]->path() + "); give the port with --port instead"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Serial number:"), std::string::npos) << "no board was driven";
  for (auto& board : boards) board->Stop();
}

// Two ports whose last parts agree ("d1/tty", "d2/tty"): each board's read goes to a file of
// its own, named by the whole path, and the summary says which.
TEST(CliBoards, ReadsOfSeveralBoardsNeverShareAFile) {
  testing::TempFolder folder("torvu-boards");
  std::vector<std::unique_ptr<sim::VirtualBoard>> boards;
  std::vector<std::string> args;
  for (int i = 0; i < 2; ++i) {
    std::filesystem::create_directories(folder.path() / ("d" + std::to_string(i + 1)));
    sim::BoardOptions options;
    options.part = "ATtiny13/13A";
    options.link = folder / ("d" + std::to_string(i + 1) + "/tty");
    boards.push_back(std::make_unique<sim::VirtualBoard>(options));
    std::string error;
    ASSERT_TRUE(boards.back()->Start(error)) << error;
    // Each board gets an EEPROM of its own.
    const std::string own = folder / ("own" + std::to_string(i) + ".eep.bin");
    std::ofstream(own, std::ios::binary) << static_cast<char>(0xA0 + i);
    const ProcessResult program = RunProcess(TORVU_CLI, {"--port", options.link, "--device", "ATtiny13/13A", "program-eeprom", own},
                                             {}, {"XDG_CONFIG_HOME=" + folder / "config"});
    ASSERT_EQ(program.exitStatus, 0) << program.out << program.err;
    std::filesystem::remove(own);
    args.insert(args.end(), {"--port", options.link});
  }
  args.insert(args.end(), {"--device", "ATtiny13/13A", "read-eeprom", folder / "out.bin"});
  const ProcessResult run = RunProcess(TORVU_CLI, args, {}, {"XDG_CONFIG_HOME=" + folder / "config"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().extension() == ".bin") written.push_back(entry.path().string());
  }
  ASSERT_EQ(written.size(), 2u) << run.out;
  std::sort(written.begin(), written.end());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(written[static_cast<size_t>(i)]);
    EXPECT_NE(written[static_cast<size_t>(i)].find("-d" + std::to_string(i + 1) + "-tty.bin"), std::string::npos);
    std::ifstream in(written[static_cast<size_t>(i)], std::ios::binary);
    EXPECT_EQ(in.get(), 0xA0 + i) << "the board's own bytes";
    EXPECT_NE(run.out.find(written[static_cast<size_t>(i)]), std::string::npos) << "the summary names it: " << run.out;
  }
  for (auto& board : boards) board->Stop();
}

}  // namespace
}  // namespace torvu

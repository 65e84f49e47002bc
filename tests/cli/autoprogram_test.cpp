// torvu-cli autoprogram as a whole process against a virtual board.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "board_fixture.h"
#include "sim/avr_target.h"
#include "sim/virtual_board.h"

namespace torvu {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::RunProcess;

class CliAutoProgram : public testing::CliBoardTest {
 protected:
  // A project for the ATmega8 with an EEPROM file and these AutoProgram lines.
  std::string Project(const std::string& autoProgram, const std::string& eeprom = "eeprom.bin") {
    return Write("line.qx2", "[Files]\nFlash=[Unspecified]\nEeprom=" + (m_dir / eeprom).string() +
                                 "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\n" + autoProgram);
  }

  // A board that answers nothing in place of the fixture's.
  void StartSilentBoard() {
    sim::BoardOptions silent;
    silent.faults.silent = true;
    StartBoard(silent);
  }

  std::vector<uint8_t> BoardEeprom() {
    return m_board->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).eeprom(); });
  }

};

TEST_F(CliAutoProgram, ExitZeroOnlyWithADoneText) {
  Write("eeprom.bin", std::string("\x10\x20\x30\x40", 4));
  const std::string project = Project("AutoEepromProgram=1\nAutoEepromVerify=1\n");
  ProcessResult run = Cli({"--project", project, "autoprogram"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "Autoprogram: DONE (4 Eeprom bytes programmed)");
  EXPECT_NE(run.out.find("Autoprogram...\n"), std::string::npos);
  EXPECT_EQ(BoardEeprom()[3], 0x40);

  const std::string nothing = Project("");
  run = Cli({"--project", nothing, "autoprogram"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(LastLine(run.out), "No actions in autoprogram");
}

// --only-if-different: the second run finds the part holding the image, erases and writes
// nothing, and says so in its status and its JSON event "compare"; one byte changed in the file
// is the one byte written.
TEST_F(CliAutoProgram, OnlyIfDifferentWritesWhatDiffers) {
  Write("eeprom.bin", std::string("\x10\x20\x30\x40\x50\x60", 6));
  const std::string project = Project("AutoErase=1\nAutoEepromProgram=1\nAutoEepromVerify=1\n");
  ProcessResult run = Cli({"--project", project, "autoprogram"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

  run = Cli({"--project", project, "--only-if-different", "autoprogram"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "Autoprogram: DONE - the part already holds the image (6 bytes compared, nothing written)");
  EXPECT_EQ(run.out.find("Erasing device"), std::string::npos) << run.out;

  Write("eeprom.bin", std::string("\x10\x20\x31\x40\x50\x60", 6));
  run = Cli({"--project", project, "--only-if-different", "--json", "autoprogram"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  const ProcessResult json = ReadJson(run.out,
                                      "c=[e for e in events if e['event']=='compare']\n"
                                      "print(len(c), c[0]['bytes_compared'], c[0]['bytes_skipped'], c[0]['bytes_written'])");
  EXPECT_EQ(json.out, "1 6 5 1\n") << json.err << run.out;
  EXPECT_EQ(BoardEeprom()[2], 0x31);

  // program-eeprom compares the same way.
  run = Cli({"--only-if-different", "program-eeprom", Path("eeprom.bin")});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "EEPROM: already holds the image (6 bytes compared)");
  Write("eeprom.bin", std::string("\x10\x20\x31\x41\x51\x60", 6));
  run = Cli({"--only-if-different", "program-eeprom", Path("eeprom.bin")});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "EEPROM: 2 of 6 bytes differed and were written");
  EXPECT_EQ(BoardEeprom()[4], 0x51);
}

// --keep-eeprom: erase keeps the EEPROM (by EESAVE on the ATmega8) and says what it kept;
// --keep-ranges takes a list, refuses a malformed one as a usage error.
TEST_F(CliAutoProgram, EraseKeepsWhatItIsTold) {
  Write("eeprom.bin", std::string("\x10\x20\x30\x40", 4));
  ASSERT_EQ(Cli({"program-eeprom", Path("eeprom.bin")}).exitStatus, 0);
  ProcessResult run = Cli({"--keep-eeprom", "erase"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "Device erased; kept through the erase: EEPROM (EESAVE programmed for the erase, then restored)");
  EXPECT_EQ(BoardEeprom()[3], 0x40);

  run = Cli({"--keep-ranges", "eeprom:2", "erase"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "Device erased; kept through the erase: EEPROM 0x2");
  EXPECT_EQ(BoardEeprom()[2], 0x30);
  EXPECT_EQ(BoardEeprom()[3], 0xFF);

  run = Cli({"--keep-ranges", "eeprom:9-3", "erase"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "torvu-cli: --keep-ranges: 'eeprom:9-3' ends before it starts\n");
}

TEST_F(CliAutoProgram, AProjectFileThatDidNotLoadIsRefused) {
  const std::string project = Project("AutoErase=1\nAutoEepromProgram=1\n", "missing.bin");
  const ProcessResult run = Cli({"--project", project, "autoprogram"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("did not load"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Autoprogram"), std::string::npos) << "the board was not touched";
}

// A counted serial number needs a decision; --save-serial writes the next number back, so a
// second run programs the next one and never the same one twice.
TEST_F(CliAutoProgram, SerialNumbersAreNeverProgrammedTwice) {
  Write("eeprom.bin", std::string("\x00\x00\x00\x07", 4));
  const std::string project =
      Project("AutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=3\n");
  ProcessResult run = Cli({"--project", project, "autoprogram"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("--save-serial"), std::string::npos);
  EXPECT_EQ(BoardEeprom()[3], 0xFF) << "refused before the board was touched";

  run = Cli({"--project", project, "autoprogram", "--save-serial"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(BoardEeprom()[3], 0x07);
  EXPECT_EQ(Read(Path("eeprom.bin")), std::string("\x00\x00\x00\x08", 4));

  // Two parts in one run with a prompt between them: 08, then 09; the file holds 0A.
  run = Cli({"--project", project, "autoprogram", "--parts", "2", "--save-serial"}, "\n");
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(BoardEeprom()[3], 0x09);
  EXPECT_EQ(Read(Path("eeprom.bin")), std::string("\x00\x00\x00\x0A", 4));
  EXPECT_NE(run.err.find("Part 2:"), std::string::npos);

  // q at the prompt ends after the first part.
  run = Cli({"--project", project, "autoprogram", "--repeat", "--no-save-serial"}, "q\n");
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(BoardEeprom()[3], 0x0A);
  EXPECT_EQ(Read(Path("eeprom.bin")), std::string("\x00\x00\x00\x0A", 4)) << "nothing written back";
}

// A counted serial number outside its image would leave every part with the same number while
// the run says it saved the next one: refused before the board is touched.
TEST_F(CliAutoProgram, ASerialAddressOutsideTheImageIsRefused) {
  Write("eeprom.bin", std::string("\x00\x00\x00\x07", 4));
  struct Case {
    const char* lines;
    std::string error;
  };
  const Case cases[] = {
      {"AutoIncrement=1\nAutoIncAddress=-1\n",
       "error: autoprogram: The Eeprom serial number address 0xFFFFFFFF lies outside the Eeprom image (4 bytes).\n"},
      {"AutoIncrement=1\nAutoIncAddress=4\n",
       "error: autoprogram: The Eeprom serial number address 0x4 lies outside the Eeprom image (4 bytes).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string project = Project(std::string("AutoEepromProgram=1\nAutoEepromVerify=1\n") + c.lines);
    for (const char* save : {"--save-serial", "--no-save-serial"}) {
      const ProcessResult run = Cli({"--project", project, "autoprogram", save});
      EXPECT_EQ(run.exitStatus, 1) << save;
      EXPECT_EQ(run.err, c.error) << save;
      EXPECT_EQ(run.out.find("Autoprogram"), std::string::npos) << "the board was not touched";
    }
  }
  EXPECT_EQ(BoardEeprom()[3], 0xFF);
  EXPECT_EQ(Read(Path("eeprom.bin")), std::string("\x00\x00\x00\x07", 4));
}

// A counter is as wide as the bytes its address leaves it (1 to 4, ending at the address). A
// number that does not fit would go into the chip cut short, equal to an earlier part's: it is
// refused before the board is touched, with the store and without one.
TEST_F(CliAutoProgram, ASerialNumberThatOutgrowsItsBytesIsRefused) {
  const std::string oneByte = Project("AutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=0\n");
  const std::string refusal256 = "serial number 256 does not fit in 1 byte at 0x0";

  // Without a store the image keeps the next number: FE goes into a part, FF is kept for the
  // next one, which then could not keep a number after its own.
  Write("eeprom.bin", std::string("\xFE\x11\x22\x33", 4));
  ProcessResult run = Cli({"--project", oneByte, "autoprogram", "--parts", "2", "--save-serial"}, "\n");
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(refusal256), std::string::npos) << run.out;
  EXPECT_EQ(BoardEeprom()[0], 0xFE) << "the second part was refused before the board was touched";
  EXPECT_EQ(Read(Path("eeprom.bin")), std::string("\xFF\x11\x22\x33", 4));

  // With a store: FE and FF go into two parts, 256 is refused and spoiled, never programmed as 00.
  Write("eeprom.bin", std::string("\xFE\x11\x22\x33", 4));
  const std::string store = "sqlite:" + Path("line.db");
  run = Cli({"--project", oneByte, "--store", store, "autoprogram", "--parts", "3"}, "\n\n");
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.err.find(refusal256 + "; nothing was programmed"), std::string::npos) << run.err;
  EXPECT_EQ(BoardEeprom()[0], 0xFF);
  run = Cli({"--store", store, "log"});
  EXPECT_NE(run.out.find("eeprom 255  done"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("eeprom 256"), std::string::npos) << run.out;

  // An erased 4-byte counter: FFFFFFFF is the first and last number it holds.
  Write("erased.bin", std::string(4, '\xFF'));
  const std::string fourBytes =
      Project("AutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=3\n", "erased.bin");
  run = Cli({"--project", fourBytes, "autoprogram", "--no-save-serial"});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("serial number 4294967296 does not fit in 4 bytes at 0x3"), std::string::npos) << run.out;
  const std::string other = "sqlite:" + Path("other.db");
  run = Cli({"--project", fourBytes, "--store", other, "autoprogram", "--parts", "2"}, "\n");
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("serial number 4294967296 does not fit in 4 bytes at 0x3"), std::string::npos) << run.err;
  run = Cli({"--store", other, "log"});
  EXPECT_NE(run.out.find("eeprom 4294967295  done"), std::string::npos) << run.out;
}

// A counter in a format of the project's: torvu-cli says the bytes each part gets, and
// --save-serial writes the next number back as its format writes it.
TEST_F(CliAutoProgram, AFormattedSerialNumberIsSaidAndSavedInItsFormat) {
  Write("eeprom.bin", std::string("..SN-0041/B..", 13));
  const std::string project = Project(
      "AutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=2\n"
      "SerialFormat=dec4\nSerialPrefix=SN-\nSerialSuffix=\"/B\"\n");
  ProcessResult run = Cli({"--project", project, "autoprogram", "--parts", "2", "--save-serial"}, "\n");
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("autoprogram: Eeprom serial number 41: SN-0041/B (53 4E 2D 30 30 34 31 2F 42)"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("autoprogram: Eeprom serial number 42: SN-0042/B"), std::string::npos) << run.err;
  const auto eeprom = BoardEeprom();
  EXPECT_EQ(std::string(eeprom.begin(), eeprom.begin() + 13), "..SN-0042/B..");
  EXPECT_EQ(Read(Path("eeprom.bin")), "..SN-0043/B..");

  // With a store the number comes from the counter; the line names the bytes the part got.
  const std::string store = "sqlite:" + Path("line.db");
  run = Cli({"--project", project, "--store", store, "autoprogram"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("autoprogram: Eeprom serial number 43: SN-0043/B"), std::string::npos) << run.err;

  // A format the project cannot mean is refused before the board is touched.
  const std::string bad = Project("AutoEepromProgram=1\nAutoIncrement=1\nAutoIncAddress=2\nSerialFormat=dec40\n");
  run = Cli({"--project", bad, "autoprogram", "--no-save-serial"});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find("a decimal serial number has 1 to 18 digits"), std::string::npos) << run.out << run.err;
  const auto untouched = BoardEeprom();
  EXPECT_EQ(std::string(untouched.begin() + 2, untouched.begin() + 11), "SN-0043/B");
}

// A serial number beyond the part's memory would be counted, logged and saved while no chip
// holds it; an image with data beyond the part would be programmed short under a DONE that
// stands for the whole image. Both are refused before the board is touched, whatever else the
// project says (verify off here).
TEST_F(CliAutoProgram, WhatLiesBeyondThePartIsRefusedBeforeTheBoardIsTouched) {
  std::string image(1024, '\x00');
  Write("big.bin", image);
  const std::string beyond = Project("AutoEepromProgram=1\nAutoIncrement=1\nAutoIncAddress=999\n", "big.bin");
  ProcessResult run = Cli({"--project", beyond, "--store", "sqlite:" + Path("line.db"), "autoprogram"});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("The Eeprom serial number address 0x3E7 lies beyond the part's EEPROM (512 bytes)."),
            std::string::npos)
      << run.err;
  const std::string data = Project("AutoEepromProgram=1\n", "big.bin");
  run = Cli({"--project", data, "autoprogram"});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out),
            "Eeprom program: ERROR: bytes 0x200 to 0x3FF of the image lie beyond the part (512 bytes); nothing was programmed");
  EXPECT_EQ(BoardEeprom()[0], 0xFF) << "the board was not touched";
}

// With a production store the numbers come from the store's counter: each part gets the next
// one, the image file stays as it is, a failed part's number is spoiled and skipped, and the
// log holds one record per part that a CSV reader takes.
TEST_F(CliAutoProgram, AStoreGivesEachPartItsOwnNumberAndLogsIt) {
  Write("eeprom.bin", std::string("\x00\x00\x00\x07", 4));
  const std::string project =
      Project("AutoEepromReload=1\nAutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=3\n");
  const std::string store = "sqlite:" + Path("line.db");
  ProcessResult run = Cli({"--project", project, "--store", store, "--station", "bench 1", "autoprogram", "--parts", "2"}, "\n");
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(BoardEeprom()[3], 0x08);
  EXPECT_EQ(Read(Path("eeprom.bin")), std::string("\x00\x00\x00\x07", 4)) << "the store counts, not the file";

  // A board that does not answer: the part fails and its number is never handed out again.
  // (A silent board, not a stopped one: the path of a stopped board may already lead to the
  // board of a test running beside this one.)
  StartSilentBoard();
  run = Cli({"--project", project, "--store", store, "autoprogram"});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  StartBoard({});
  // What a scanner read for the part goes into its record; it names one part, and only a
  // store keeps it.
  EXPECT_EQ(Cli({"--project", project, "autoprogram", "--scan", "x", "--no-save-serial"}).exitStatus, 2);
  EXPECT_EQ(Cli({"--project", project, "--store", store, "autoprogram", "--scan", "x", "--parts", "2"}).exitStatus, 1);
  run = Cli({"--project", project, "--store", store, "autoprogram", "--scan", "ORDER 17, lot \"B\""});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(BoardEeprom()[3], 0x0A) << "9 was spoiled with the failed part";

  run = Cli({"--store", store, "log", "--csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string csvPath = Write("log.csv", run.out);
  const ProcessResult parsed = RunProcess(
      "/usr/bin/python3",
      {"-c",
       "import csv,sys\n"
       "rows=list(csv.DictReader(open(sys.argv[1],newline='')))\n"
       "print(' '.join(r['eeprom_serial']+':'+r['result'] for r in rows))\n"
       "print(rows[0]['station'], '|', rows[0]['steps'], '|', rows[0]['eeprom_checksum'], '|', rows[0]['part'])\n"
       "print('|'.join(r['scan'] for r in rows))",
       csvPath});
  ASSERT_EQ(parsed.exitStatus, 0) << parsed.err;
  EXPECT_EQ(parsed.out,
            "7:done 8:done 9:failed 10:done\n"
            "bench 1 | reload-eeprom=ok program-eeprom=ok verify-eeprom=ok | 0x0007 | ATmega8/8A\n"
            "|||ORDER 17, lot \"B\"\n");

  run = Cli({"--store", store, "log", "--serial", "10"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.out.find("eeprom 10  done"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("eeprom 8 "), std::string::npos) << run.out;
}

// A store that cannot be opened refuses the run before the board is touched.
TEST_F(CliAutoProgram, AnUnusableStoreRefusesBeforeTheBoardIsTouched) {
  Write("eeprom.bin", std::string("\x00\x00\x00\x07", 4));
  const std::string project = Project("AutoEepromProgram=1\nAutoIncrement=1\nAutoIncAddress=3\n");
  const ProcessResult run = Cli({"--project", project, "--store", "sqlite:" + Path("no/such/folder.db"), "autoprogram"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("store 'sqlite:" + Path("no/such/folder.db") + "'"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Autoprogram"), std::string::npos) << "the board was not touched";
  EXPECT_EQ(BoardEeprom()[3], 0xFF);
}

// --json: every line on standard output is one JSON object a JSON reader takes, ending with the
// result; the exit status is the same as without it.
TEST_F(CliAutoProgram, JsonEventsAreOneObjectALine) {
  Write("eeprom.bin", std::string("\x00\x00\x00\x07", 4));
  const std::string project = Project("AutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=3\n");
  const std::string store = "sqlite:" + Path("line.db");
  const auto events = [&](const std::vector<std::string>& args) {
    const ProcessResult run = Cli(args);
    const ProcessResult parsed = ReadJson(run.out,
                                          "print(' '.join(sorted(set(e['event'] for e in events))))\n"
                                          "print(events[-1]['command'], events[-1]['exit'])");
    EXPECT_EQ(parsed.exitStatus, 0) << run.out << parsed.err;
    return std::pair{run.exitStatus, parsed.out};
  };
  auto [status, seen] = events({"--json", "--project", project, "--store", store, "autoprogram"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "progress record result status\nautoprogram 0\n");
  std::tie(status, seen) = events({"--json", "--project", project, "--yes", "erase"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "result status\nerase 0\n");
  std::tie(status, seen) = events({"--store", store, "--json", "log"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "record result\nlog 0\n");
  StartSilentBoard();
  std::tie(status, seen) = events({"--json", "--project", project, "signature"});
  EXPECT_EQ(status, 1);
  EXPECT_NE(seen.find("box"), std::string::npos) << seen;
}

// --json on two boards at once: every event of a board names its port, the progress of its
// transfers too (they come from the operation's own worker thread); one board-result a board
// and the result end the run.
TEST_F(CliAutoProgram, JsonEventsOfSeveralBoardsNameTheirBoard) {
  Write("eeprom.bin", std::string("\x11\x22\x33\x44", 4));
  const std::string project = Project("AutoEepromProgram=1\nAutoEepromVerify=1\n");
  sim::VirtualBoard other({});
  std::string error;
  ASSERT_TRUE(other.Start(error)) << error;
  const ProcessResult run = Cli({"--port", other.path(), "--json", "--project", project, "autoprogram"});
  other.Stop();
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  const std::string ports = "['" + m_board->path() + "', '" + other.path() + "']";
  const ProcessResult parsed =
      ReadJson(run.out, "ports = " + ports +
                            "\n"
                            "own = [e for e in events if e['event'] not in ('board-result', 'result')]\n"
                            "print('unnamed', [e['event'] for e in own if e.get('port') not in ports])\n"
                            "print('progress', [p for p in ports if any(e['event'] == 'progress' and e['port'] == p for e in own)] == ports)\n"
                            "print('done', [(e['port'], e['parts-done'], e['exit']) for e in events if e['event'] == 'board-result'] == "
                            "[(p, 1, 0) for p in ports])\n"
                            "print('last', events[-1]['event'], events[-1]['exit'])");
  EXPECT_EQ(parsed.exitStatus, 0) << run.out << parsed.err;
  EXPECT_EQ(parsed.out, "unnamed []\nprogress True\ndone True\nlast result 0\n") << run.out;
}

// Four boards at once, two rounds, one board stalling in the middle of its first part: it leaves
// the rounds, the three others end both parts with DONE after one prompt, the summary and the
// exit status say so.
TEST_F(CliAutoProgram, FourBoardsAtOnceAndAFaultOnOne) {
  Write("eeprom.bin", std::string("\x11\x22\x33\x44", 4));
  const std::string project = Project("AutoEepromProgram=1\nAutoEepromVerify=1\n");
  std::vector<std::unique_ptr<sim::VirtualBoard>> others;
  std::vector<std::string> args;
  for (int i = 0; i < 3; ++i) {
    sim::BoardOptions options;
    // The board's serial number is read first (about 20 host bytes); the second board then
    // stops answering in the middle of its part.
    if (i == 1) options.faults.silentAfter = 45;
    options.serial = {0xB0, 0, 0, 0, static_cast<uint8_t>(i + 1)};
    others.push_back(std::make_unique<sim::VirtualBoard>(options));
    std::string error;
    ASSERT_TRUE(others.back()->Start(error)) << error;
    args.insert(args.end(), {"--port", others.back()->path()});
  }
  args.insert(args.end(), {"--project", project, "autoprogram", "--parts", "2"});
  const ProcessResult run = Cli(args, "\n");
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Round 2: put the next part on each of the 3 board(s)"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Round 3"), std::string::npos) << run.err;
  EXPECT_EQ(BoardEeprom()[3], 0x44);
  for (size_t i = 0; i < others.size(); ++i) {
    const std::string& port = others[i]->path();
    const bool wrong = i == 1;
    size_t done = 0;
    for (size_t at = run.out.find("[" + port + "] Autoprogram: DONE"); at != std::string::npos;
         at = run.out.find("[" + port + "] Autoprogram: DONE", at + 1)) {
      ++done;
    }
    EXPECT_EQ(done, wrong ? 0u : 2u) << run.out;
    const std::string serial = "B0 00 00 00 0" + std::to_string(i + 1);
    const size_t row = run.out.find("\n" + port + " ");
    ASSERT_NE(row, std::string::npos) << run.out;
    const std::string line = run.out.substr(row + 1, run.out.find('\n', row + 1) - row - 1);
    EXPECT_NE(line.find(serial), std::string::npos) << line;
    EXPECT_NE(line.find(wrong ? " failed     0 " : " ok         2 "), std::string::npos) << line;
  }
  EXPECT_NE(run.out.find("4 board(s), 1 failed"), std::string::npos) << run.out;
  for (auto& board : others) board->Stop();
}

}  // namespace
}  // namespace torvu

namespace torvu {
namespace {

std::vector<uint8_t> FirstBytes(const std::vector<uint8_t>& bytes, size_t count) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size()))};
}

// The digest the system's own sha256sum gives of `bytes`.
std::string SystemSha256(const std::vector<uint8_t>& bytes, const std::string& file) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const ProcessResult run = RunProcess("/usr/bin/sha256sum", {file});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.out.substr(0, 64);
}

// The production log holds the SHA-256 of what each memory got: the bytes the board holds after
// the run, the part's serial numbers in them, not the file's bytes. A memory the run did not
// program has none. log --json and log --csv carry them after the columns they had.
TEST_F(CliAutoProgram, TheLogHoldsTheDigestOfWhatEachMemoryGot) {
  std::string flash(301, '\0'), eeprom(20, '\0');
  for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<char>(i * 7 + 1);
  for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = static_cast<char>(0xF0 - i);
  flash.replace(0, 4, std::string("\0\0\0\x05", 4));  // Flash serial number 5 at 0..3
  eeprom.replace(6, 4, std::string("\0\0\x01\x00", 4));  // EEPROM serial number 256 at 6..9
  const std::string both = Write(
      "both.qx2", "[Files]\nFlash=" + Write("flash.bin", flash) + "\nEeprom=" + Write("eeprom.bin", eeprom) +
                      "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\nAutoErase=1\nAutoFlashProgram=1\n"
                      "AutoFlashVerify=1\nAutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrementFlash=1\n"
                      "AutoIncAddressFlash=3\nAutoIncrement=1\nAutoIncAddress=9\n");
  const std::string store = "sqlite:" + Path("line.db");
  // The second part gets 6 and 257: bytes that differ from the files'.
  ProcessResult run = Cli({"--project", both, "--store", store, "--serial-counter", "line", "autoprogram", "--parts", "2"}, "\n");
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const std::vector<uint8_t> board = m_board->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).flash(); });
  // A Flash image is whole words: the file's 301 bytes go out as 302, the last one FF.
  const std::vector<uint8_t> boardFlash = FirstBytes(board, 302);
  const std::vector<uint8_t> boardEeprom = FirstBytes(BoardEeprom(), 20);
  ASSERT_EQ(boardFlash[3], 6);
  ASSERT_EQ(boardFlash[301], 0xFF);
  ASSERT_NE(run.out.find("302 Flash and 20 Eeprom bytes programmed"), std::string::npos) << run.out;
  ASSERT_EQ(boardEeprom[9], 0x01);
  ASSERT_EQ(boardEeprom[8], 0x01);
  const std::string flashSha = SystemSha256(boardFlash, Path("flash.got"));
  const std::string eepromSha = SystemSha256(boardEeprom, Path("eeprom.got"));
  std::vector<uint8_t> fileFlash(flash.begin(), flash.end());
  ASSERT_NE(SystemSha256(fileFlash, Path("flash.file")), flashSha);

  // An EEPROM-only run of another counter: no Flash digest.
  const std::string eepromOnly = Write(
      "eeprom-only.qx2", "[Files]\nFlash=" + Path("flash.bin") + "\nEeprom=" + Path("eeprom.bin") +
                             "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\nAutoEepromProgram=1\n"
                             "AutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=9\n");
  run = Cli({"--project", eepromOnly, "--store", store, "--serial-counter", "other", "autoprogram"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const std::vector<uint8_t> onlyEeprom = FirstBytes(BoardEeprom(), 20);
  const std::string onlySha = SystemSha256(onlyEeprom, Path("only.got"));

  run = Cli({"--json", "--store", store, "log"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const ProcessResult parsed = ReadJson(
      run.out, "records = [e for e in events if e['event'] == 'record']\n"
               "for e in records[1:]:\n"
               "  print([k for k in e if k.endswith('_sha256')], e['flash_sha256'] or '-', e['eeprom_sha256'] or '-', e['fuses_sha256'] or '-')");
  ASSERT_EQ(parsed.exitStatus, 0) << run.out << parsed.err;
  const std::string keys = "['flash_sha256', 'eeprom_sha256', 'fuses_sha256'] ";
  EXPECT_EQ(parsed.out, keys + flashSha + " " + eepromSha + " -\n" + keys + "- " + onlySha + " -\n")
      << run.out;

  run = Cli({"--store", store, "log", "--csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")),
            "time,station,port,part,signature,flash_serial,eeprom_serial,flash_checksum,eeprom_checksum,lock_mode,"
            "fuses,steps,status,result,counter,flash_sha256,eeprom_sha256,fuses_sha256,scan,unit_list,unit_row,"
            "bytes_written,kept");
  EXPECT_NE(run.out.find(",line," + flashSha + "," + eepromSha + ",,,,,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(",other,," + onlySha + ",,,,,"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace torvu

namespace torvu {
namespace {

// The lock and fuse step: the log holds the SHA-256 of the instructions that wrote the bytes the
// part now holds (fuse low, fuse high, then the lock byte of an ATmega8, each instruction's four
// bytes); a run without the step has none.
TEST_F(CliAutoProgram, TheLogHoldsTheDigestOfTheLockAndFuseBytesWritten) {
  Write("eeprom.bin", std::string("\x00\x00\x00\x07", 4));
  const std::string project = Project(
      "AutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=3\nProgramFuse=1\nLockMode=1\n"
      "Fuse0=1\nFuse3=1\nFuse9=1\n");
  const std::string store = "sqlite:" + Path("line.db");
  ProcessResult run = Cli({"--project", project, "--store", store, "autoprogram"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const auto [fuses, lock] = m_board->Inspect([](sim::BoardModel& m) {
    auto& part = dynamic_cast<sim::AvrTarget&>(m.target());
    return std::pair{part.fuses(), part.lockByte()};
  });
  ASSERT_NE(fuses[0] & fuses[1], 0xFF) << "the project programs bits of both fuse bytes";
  ASSERT_NE(lock, 0xFF);
  // The write instructions with their unused bits 1.
  const std::string expected = SystemSha256({0xAC, 0xA0, 0xFF, fuses[0], 0xAC, 0xA8, 0xFF, fuses[1], 0xAC, 0xFF, 0xFF,
                                             lock},
                                            Path("fuses.got"));
  run = Cli({"--store", store, "log", "--csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The digest, then the columns after it: no scan, no unit list, the serial number's bytes,
  // nothing kept.
  EXPECT_NE(run.out.find("," + expected + ",,,,eeprom:0x0000=00 00 00 07,\r\n"), std::string::npos) << run.out;

  // Without the step: an empty field.
  const std::string without = Project("AutoEepromProgram=1\nAutoIncrement=1\nAutoIncAddress=3\n");
  run = Cli({"--project", without, "--store", store, "autoprogram"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  run = Cli({"--store", store, "log", "--csv"});
  EXPECT_NE(run.out.find(",,,,,eeprom:0x0000=00 00 00 08,\r\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace torvu

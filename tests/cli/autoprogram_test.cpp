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

}  // namespace
}  // namespace torvu

// torvu-cli fuses-read, fuses-program and fuses-verify as whole processes against a virtual
// board on a pseudo-terminal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "board_fixture.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"
#include "sim/virtual_board.h"

namespace torvu {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::RunProcess;

class CliFuses : public testing::CliBoardTest {
 protected:
  // Low, high fuse byte and lock byte of the ATmega8 in the socket.
  std::array<uint8_t, 3> Part() {
    return m_board->Inspect([](sim::BoardModel& m) {
      auto& avr = dynamic_cast<sim::AvrTarget&>(m.target());
      return std::array<uint8_t, 3>{avr.fuses()[0], avr.fuses()[1], avr.lockByte()};
    });
  }

};

TEST_F(CliFuses, ProgramReadVerify) {
  // The factory state of the virtual ATmega8: only SPIEN programmed.
  const auto before = Part();
  ProcessResult program = Cli({"fuses-program", "--fuse", "SPIEN=0", "--fuse", "CKSEL0=0", "--fuse", "BOOTRST=0",
                               "--lock-mode", "1", "--boot-lock", "BLB12=0"});
  ASSERT_EQ(program.exitStatus, 0) << program.err;
  EXPECT_EQ(program.err, "info: Lock/fuse bits programmed\n") << "the closing box";
  EXPECT_EQ(Part(), (std::array<uint8_t, 3>{0xFE, 0xDE, 0xDE})) << "before: " << int(before[1]);

  ProcessResult read = Cli({"fuses-read"});
  ASSERT_EQ(read.exitStatus, 0) << read.err;
  EXPECT_NE(read.out.find("Lock mode: 1 (LB1: Write protect)\nCKSEL0: programmed\nCKSEL1: unprogrammed\n"),
            std::string::npos)
      << read.out;
  EXPECT_NE(read.out.find("BOOTRST: programmed\n"), std::string::npos);
  EXPECT_NE(read.out.find("SPIEN: programmed\nWDTON: unprogrammed\nRSTDISBL: unprogrammed\n"
                          "BLB01: unprogrammed\nBLB02: unprogrammed\nBLB11: unprogrammed\nBLB12: programmed\n"),
            std::string::npos)
      << read.out;

  ProcessResult same = Cli({"fuses-verify", "--fuse", "SPIEN=0", "--fuse", "CKSEL0=0", "--fuse", "BOOTRST=0",
                            "--lock-mode", "1", "--boot-lock", "BLB12=0"});
  EXPECT_EQ(same.exitStatus, 0) << same.err;
  EXPECT_NE(same.err.find("Lock&Fuse bits verify: OK"), std::string::npos) << same.err;

  ProcessResult differs = Cli({"fuses-verify", "--fuse", "SPIEN=0", "--fuse", "CKSEL0=0", "--lock-mode", "2",
                               "--boot-lock", "BLB12=0"});
  EXPECT_EQ(differs.exitStatus, 1);
  EXPECT_NE(differs.err.find("Lock&Fuse bits verify: Failed\n - lock mode should be 'LB1+LB2: R&W protect', is "
                             "'LB1: Write protect'\n - BOOTRST should be unprogrammed, is programmed\n"),
            std::string::npos)
      << differs.err;
}

// The project's bits are the start; a bit that ends serial programming (SPIEN unprogrammed,
// RSTDISBL programmed) is written only with --yes.
// fuses-set changes only the bits it names, in the part's own bits: a field by its name with
// its highest bit first, a bit alone; nothing is written when the part already holds it.
TEST_F(CliFuses, SetChangesOnlyTheNamedBitsOfThePart) {
  ProcessResult program = Cli({"fuses-program", "--fuse", "SPIEN=0", "--fuse", "BOOTRST=0"});
  ASSERT_EQ(program.exitStatus, 0) << program.err;
  const auto before = Part();

  // CKSEL3..0 = 0100 and SUT1..0 = 10; EESAVE programmed. The rest stays as the part had it.
  ProcessResult set = Cli({"fuses-set", "CKSEL=0100", "SUT=10", "EESAVE=0"});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
  const auto after = Part();
  // The low byte: BODLEVEL BODEN SUT1 SUT0 CKSEL3..0, a programmed bit reads 0.
  EXPECT_EQ(after[0], static_cast<uint8_t>((before[0] & 0xC0) | 0x20 | 0x04)) << std::hex << int(before[0]);
  EXPECT_EQ(after[1], static_cast<uint8_t>(before[1] & ~0x08)) << "EESAVE (bit 3 of the high byte) programmed, BOOTRST kept";
  EXPECT_EQ(after[2], before[2]) << "the lock byte is untouched";

  // Asked again: the part holds it, nothing is written.
  set = Cli({"fuses-set", "CKSEL=0100", "EESAVE=0"});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
  EXPECT_EQ(set.err, "fuses-set: fuses already as asked; nothing was written\n");

  // A dangerous value needs --yes, as fuses-program does; nothing is written without it.
  set = Cli({"fuses-set", "SPIEN=1"});
  EXPECT_EQ(set.exitStatus, 1) << set.err;
  EXPECT_NE(set.err.find("nothing was programmed; give --yes"), std::string::npos) << set.err;
  EXPECT_EQ(Part(), after);

  // Malformed requests are usage errors before the board is touched.
  struct Bad {
    std::vector<std::string> args;
    const char* error;
  };
  const Bad cases[] = {
      {{"fuses-set"}, "needs NAME=VALUE"},
      {{"fuses-set", "CKSEL=010"}, "CKSEL has 4 bits, '010' has 3"},
      {{"fuses-set", "EESAVE=2"}, "written in 0 (programmed) and 1 (unprogrammed)"},
      {{"fuses-set", "JTAGEN=0"}, "'JTAGEN' is no fuse bit, field or boot lock bit of ATmega8/8A"},
      {{"fuses-set", "CKSEL"}, "takes NAME=VALUE"},
  };
  for (const Bad& c : cases) {
    ProcessResult bad = Cli(c.args);
    EXPECT_EQ(bad.exitStatus, 2) << c.args.back();
    EXPECT_NE(bad.err.find(c.error), std::string::npos) << bad.err;
  }
  EXPECT_EQ(Part(), after);
}

TEST_F(CliFuses, ADangerousCombinationNeedsYes) {
  struct Case {
    const char* bit;        // NAME=0|1 as given on the command line
    const char* warning;    // the line of the warning that names it
    int byte;               // 0 low, 1 high fuse byte
    uint8_t mask;           // its bit in that byte
    uint8_t valueSafe;      // what that bit reads at its safe value
    uint8_t valueWithYes;   // what it reads after --yes
  };
  const Case cases[] = {
      {"RSTDISBL=0", "RSTDISBL should be unprogrammed", 1, 0x80, 0x80, 0x00},
      {"SPIEN=1", "SPIEN should be programmed", 1, 0x20, 0x00, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    const std::string project = (m_dir / "job.torvu").string();
    std::ofstream(project) << "[Files]\nFlash=[Unspecified]\nEEPROM=[Unspecified]\n[AutoProgram]\nLockMode=0\nFuse13=1\nFuse0=1\n";
    const auto before = Part();

    ProcessResult refused = Cli({"--project", project, "fuses-program", "--fuse", c.bit});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find(c.warning), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing was programmed"), std::string::npos) << refused.err;
    EXPECT_EQ(Part(), before);

    ProcessResult no = Cli({"--no", "--project", project, "fuses-program", "--fuse", c.bit});
    EXPECT_EQ(no.exitStatus, 1);
    EXPECT_EQ(Part(), before);

    ProcessResult safe = Cli({"--project", project, "fuses-program"});
    EXPECT_EQ(safe.exitStatus, 0) << safe.err;
    EXPECT_EQ(Part()[0], 0xFE) << "CKSEL0 from the project";
    EXPECT_EQ(Part()[c.byte] & c.mask, c.valueSafe) << "the bit still at its safe value";

    ProcessResult yes = Cli({"--yes", "--project", project, "fuses-program", "--fuse", c.bit});
    EXPECT_EQ(yes.exitStatus, 0) << yes.err;
    EXPECT_EQ(Part()[c.byte] & c.mask, c.valueWithYes);
  }
}

TEST_F(CliFuses, BitsThePartDoesNotHaveAreUsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"fuses-program", "--fuse", "JTAGEN=0"},
        {"fuses-program", "--boot-lock", "BLB01"}, {"fuses-program", "--lock-mode", "3"},
        {"fuses-verify", "--fuse", "SPIEN=2"}, {"fuses-read", "--fuse", "SPIEN=0"}}) {
    ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitStatus, 2) << args[1] << " " << args[2];
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
}  // namespace torvu

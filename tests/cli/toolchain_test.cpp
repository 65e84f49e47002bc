// What a compiler and a converter hand over, through whole torvu-cli runs against a virtual
// board: ELF files that avr-gcc builds here with avr-libc's FUSES, LOCKBITS and SIGNATURE
// macros, compared with what avr-objcopy takes out of them, and S-records that srec_cat
// writes. The tools come with scripts/install-deps.sh; without them these tests fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "board_fixture.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"
#include "sim/virtual_board.h"

namespace torvu {
namespace {

using testing::ProcessResult;
using testing::RunProcess;

std::vector<uint8_t> Random(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// What goes into the test program besides its code.
struct Program {
  const char* mcu;
  std::string fuses;      // the FUSES initializer, e.g. "{ .low = 0xE4, .high = 0xD9 }"; empty: none
  std::string lockBits;   // the LOCKBITS value; empty: none
  size_t tableBytes = 0;  // constant data in the Flash, in tables of up to 30000 bytes
  size_t eepromBytes = 0;
};

class Toolchain : public testing::CliBoardTest {
 protected:
  // Runs a tool of the toolchain; the test fails when it is missing or fails.
  ProcessResult Tool(const std::string& tool, const std::vector<std::string>& args) {
    const std::string path = std::string("/usr/bin/") + tool;
    EXPECT_EQ(access(path.c_str(), X_OK), 0) << tool << " is missing: bash scripts/install-deps.sh installs it";
    ProcessResult run = RunProcess(path, args);
    EXPECT_EQ(run.exitStatus, 0) << tool << ": " << run.err;
    return run;
  }

  // Builds `program` with avr-gcc into NAME.elf; its path.
  std::string Build(const std::string& name, const Program& program) {
    std::ostringstream c;
    c << "#include <avr/io.h>\n#include <avr/eeprom.h>\n#include <avr/pgmspace.h>\n"
         "#include <avr/fuse.h>\n#include <avr/lock.h>\n#include <avr/signature.h>\n";
    if (!program.fuses.empty()) c << "FUSES = " << program.fuses << ";\n";
    if (!program.lockBits.empty()) c << "LOCKBITS = " << program.lockBits << ";\n";
    const std::vector<uint8_t> table = Random(program.tableBytes, 5);
    size_t tables = 0;
    for (size_t at = 0; at < table.size(); at += 30000, ++tables) {
      c << "const uint8_t table" << tables << "[] PROGMEM __attribute__((used)) = {";
      for (size_t i = at; i < std::min(table.size(), at + 30000); ++i) c << int(table[i]) << ',';
      c << "};\n";
    }
    if (program.eepromBytes > 0) {
      c << "uint8_t EEMEM ee[] = {";
      for (uint8_t b : Random(program.eepromBytes, 6)) c << int(b) << ',';
      c << "};\n";
    }
    c << "volatile uint8_t data[4] = {9, 8, 7, 6};\n"
         "int main(void) {\n  uint8_t s = data[PINB & 3];\n";
    if (program.eepromBytes > 0) c << "  s += eeprom_read_byte(&ee[PINB & 3]);\n";
    c << "  PORTB = s;\n  for (;;) {}\n}\n";
    const std::string source = Write(name + ".c", c.str());
    const std::string elf = Path(name + ".elf");
    std::filesystem::remove(elf);  // a failed build leaves no file of an earlier case
    Tool("avr-gcc", {"-mmcu=" + std::string(program.mcu), "-Os", "-g", "-o", elf, source});
    return elf;
  }

  // What avr-objcopy takes out of an ELF file for the Flash or the EEPROM, as binary through
  // its own Intel HEX (the image from address 0, gaps 0xFF as the HEX reader fills them).
  std::string Objcopy(const std::string& elf, bool eeprom) {
    const std::string hex = elf + (eeprom ? ".eeprom.hex" : ".flash.hex");
    if (eeprom) {
      Tool("avr-objcopy", {"-O", "ihex", "-j", ".eeprom", "--change-section-lma", ".eeprom=0", elf, hex});
    } else {
      Tool("avr-objcopy", {"-O", "ihex", "-R", ".eeprom", "-R", ".fuse", "-R", ".lock", "-R", ".signature", elf, hex});
    }
    const std::string bin = hex + ".bin";
    const ProcessResult run = RunProcess(TORVU_CLI, eeprom ? std::vector<std::string>{"convert", "--eeprom", hex, bin}
                                                           : std::vector<std::string>{"convert", hex, bin});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return Read(bin);
  }

  // The Flash, EEPROM, fuse bytes and lock byte of the AVR part in the socket.
  struct Chip {
    std::vector<uint8_t> flash, eeprom;
    std::array<uint8_t, 3> fuses;
    uint8_t lock;
  };
  Chip Part() {
    return m_board->Inspect([](sim::BoardModel& m) {
      auto& avr = dynamic_cast<sim::AvrTarget&>(m.target());
      return Chip{avr.flash(), avr.eeprom(), avr.fuses(), avr.lockByte()};
    });
  }

  void StartPart(const std::string& part, const std::string& trace = {}) {
    sim::BoardOptions options;
    options.part = part;
    options.trace = trace;
    StartBoard(options);
  }

  static bool StartsWith(const std::vector<uint8_t>& memory, const std::string& bytes) {
    return memory.size() >= bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), memory.begin(), [](char a, uint8_t b) { return uint8_t(a) == b; });
  }
};

TEST_F(Toolchain, ElfImagesAreWhatObjcopyTakesOut) {
  struct Case {
    const char* part;
    Program program;
  };
  // A small part, and one whose code and initial data lie above 64 KiB.
  const Case cases[] = {
      {"ATmega8/8A", {"atmega8", "{ .low = 0xE4, .high = 0xD9 }", "LB_MODE_1", 300, 40}},
      {"ATmega256x", {"atmega2560", "{ .low = 0xFF, .high = 0xD9, .extended = 0xFD }", "", 90000, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    StartPart(c.part);
    const std::string elf = Build(c.program.mcu, c.program);
    const std::string flash = Objcopy(elf, false);
    const std::string eeprom = Objcopy(elf, true);
    if (c.program.tableBytes > 0x10000) {
      EXPECT_GT(flash.size(), 0x10000u + 0x100u);
    }

    // convert takes the same bytes as avr-objcopy.
    ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", elf, Path("f.bin")}).exitStatus, 0);
    EXPECT_TRUE(Read(Path("f.bin")) == flash) << "Flash";
    ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", "--eeprom", elf, Path("e.bin")}).exitStatus, 0);
    EXPECT_TRUE(Read(Path("e.bin")) == eeprom) << "EEPROM";

    // And so does the chip.
    ProcessResult program = Cli({"--device", c.part, "--speed", "2", "program-flash", elf});
    ASSERT_EQ(program.exitStatus, 0) << program.err;
    program = Cli({"--device", c.part, "--speed", "2", "program-eeprom", elf});
    ASSERT_EQ(program.exitStatus, 0) << program.err;
    const Chip chip = Part();
    EXPECT_TRUE(StartsWith(chip.flash, flash));
    EXPECT_TRUE(StartsWith(chip.eeprom, eeprom));
    const ProcessResult verify = Cli({"--device", c.part, "--speed", "2", "verify-flash", elf});
    EXPECT_EQ(verify.exitStatus, 0) << verify.err;
  }
}

TEST_F(Toolchain, AnElfFileForAnotherPartIsRefusedBeforeTheBoardIsTouched) {
  const std::string trace = Path("trace.txt");
  StartPart("ATmega8/8A", trace);
  const std::string elf = Build("m16", {"atmega16", "{ .low = 0xE1, .high = 0x99 }", "LB_MODE_1", 100, 10});
  const std::string refusal =
      "'" + elf + "' is built for ATmega16/16A (signature 1E 94 03), not for the chosen ATmega8/8A";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"program-flash", elf}, {"verify-flash", elf}, {"--yes", "program-eeprom", elf},
        {"--yes", "fuses-program", "--from", elf}, {"fuses-verify", "--from", elf}}) {
    std::vector<std::string> withPart = {"--device", "ATmega8/8A"};
    withPart.insert(withPart.end(), args.begin(), args.end());
    const ProcessResult run = Cli(withPart);
    EXPECT_EQ(run.exitStatus, 1) << args[0];
    EXPECT_NE(run.err.find("error: " + refusal + "; nothing was "), std::string::npos) << run.err;
  }
  // The same file in a project, for Auto-program.
  const std::string project = Write("job.qx2", "[Files]\nFlash=" + elf + "\n");
  const ProcessResult autoprogram = Cli({"--project", project, "--device", "ATmega8/8A", "autoprogram"});
  EXPECT_EQ(autoprogram.exitStatus, 1);
  EXPECT_NE(autoprogram.err.find(refusal), std::string::npos) << autoprogram.err;

  m_board->Stop();
  EXPECT_EQ(Read(trace).find("host"), std::string::npos) << "no host opened the port";
}

TEST_F(Toolchain, FuseAndLockBytesDecodedByThePartsModel) {
  struct Case {
    const char* part;
    Program program;
    std::vector<std::string> options;  // before the command
    std::vector<uint8_t> fuses;        // the part's first fuse bytes afterwards
    uint8_t lock;
  };
  const Case cases[] = {
      // Three fuse bytes; the lock byte with boot lock bits (avr-libc's mode 2 is LB1).
      {"ATmega88/88P/88PA",
       {"atmega88", "{ .low = 0xE2, .high = 0xDF, .extended = 0xF9 }", "LB_MODE_2 & BLB1_MODE_3", 0, 0},
       {},
       {0xE2, 0xDF, 0xF9},
       0xCE},
      // One fuse byte in the file (avr-libc's ATmega8HVA has one); the model's second byte
      // keeps the project's bits, here none programmed: SPIEN unprogrammed needs --yes.
      {"ATmega8HVA", {"atmega8hva", "{ .byte = FUSE_SPIEN & FUSE_SUT0 }", "LB_MODE_1", 0, 0}, {"--yes"}, {0xDE, 0xFF}, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    StartPart(c.part);
    const std::string elf = Build("fuses", c.program);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--device", c.part, "fuses-program", "--from", elf});
    const ProcessResult program = Cli(args);
    ASSERT_EQ(program.exitStatus, 0) << program.err;
    const Chip chip = Part();
    for (size_t i = 0; i < c.fuses.size(); ++i) EXPECT_EQ(int(chip.fuses[i]), int(c.fuses[i])) << "fuse byte " << i;
    EXPECT_EQ(int(chip.lock | 0xC0), int(c.lock | 0xC0)) << "lock byte";

    args[args.size() - 3] = "fuses-verify";
    const ProcessResult verify = Cli(args);
    EXPECT_EQ(verify.exitStatus, 0) << verify.err;
    EXPECT_NE(verify.err.find("Lock&Fuse bits verify: OK"), std::string::npos) << verify.err;
  }
}

TEST_F(Toolchain, FuseBytesTheModelCannotTakeAreRefused) {
  StartPart("ATmega88/88P/88PA");
  const Chip before = Part();
  struct Case {
    Program program;
    std::vector<std::string> options;
    const char* error;
  };
  const Case cases[] = {
      // Bit 3 of the extended byte is no bit of the ATmega88's model.
      {{"atmega88", "{ .low = 0xE2, .high = 0xDF, .extended = 0xF1 }", "", 0, 0}, {"--yes"},
       "fuse byte 2 of '%s' is 0xF1: it programs bits ATmega88/88P/88PA does not have (0x08)"},
      // Bits 6 and 7 of the lock byte are nobody's.
      {{"atmega88", "", "0x3F", 0, 0}, {"--yes"},
       "the lock byte of '%s' is 0x3F: it programs bits ATmega88/88P/88PA does not have (0xC0)"},
      // The dangerous-fuse warning as always: RSTDISBL programmed.
      {{"atmega88", "{ .low = 0xE2, .high = 0x5F, .extended = 0xF9 }", "", 0, 0}, {},
       "RSTDISBL should be unprogrammed"},
      // A file without fuse or lock bytes.
      {{"atmega88", "", "", 0, 0}, {"--yes"}, "'%s' holds no fuse or lock bytes"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string elf = Build("bad" + std::to_string(n++), c.program);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--device", "ATmega88/88P/88PA", "fuses-program", "--from", elf});
    const ProcessResult run = Cli(args);
    EXPECT_EQ(run.exitStatus, 1) << elf;
    char error[300];
    std::snprintf(error, sizeof error, c.error, elf.c_str());
    EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
  }
  const Chip after = Part();
  EXPECT_EQ(after.fuses, before.fuses);
  EXPECT_EQ(after.lock, before.lock);
}

TEST_F(Toolchain, SRecordsOfSrecCatLoadAndGoBack) {
  // Two pieces with a gap of 0xFF between them, in each record type srec_cat writes.
  struct Case {
    const char* name;
    size_t second;  // where the second piece starts
    const char* addressLength;
  };
  const Case cases[] = {
      {"image.s19", 0x8000, "2"},
      {"image.s28", 0x1FFF0, "3"},
      {"image.s37", 0x30000, "4"},
  };
  const std::vector<uint8_t> first = Random(1000, 1);
  const std::vector<uint8_t> second = Random(778, 2);  // even: the Flash holds whole words
  const std::string a = Write("a.bin", std::string(first.begin(), first.end()));
  const std::string b = Write("b.bin", std::string(second.begin(), second.end()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected(c.second + second.size(), '\xFF');
    std::copy(first.begin(), first.end(), expected.begin());
    std::copy(second.begin(), second.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.second));
    const std::string srec = Path(c.name);
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%zX", c.second);
    Tool("srec_cat", {a, "-binary", b, "-binary", "-offset", offset, "-o", srec, "-Motorola",
                      std::string("-address-length=") + c.addressLength});
    const std::string text = Read(srec);
    EXPECT_EQ(text.substr(text.find('\n') + 1, 2), std::string("S") + char('0' + std::atoi(c.addressLength) - 1))
        << "the record type asked for";

    ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", srec, Path("x.bin")}).exitStatus, 0);
    EXPECT_TRUE(Read(Path("x.bin")) == expected);

    // Written by torvu-cli, read by srec_cat (which checks every checksum) and by torvu-cli.
    const std::string back = Path(std::string("back-") + c.name);
    ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", srec, back}).exitStatus, 0);
    Tool("srec_cat", {back, "-Motorola", "-o", Path("srec.bin"), "-binary"});
    EXPECT_TRUE(Read(Path("srec.bin")) == expected);
    ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", back, Path("y.bin")}).exitStatus, 0);
    EXPECT_TRUE(Read(Path("y.bin")) == expected);
    // Every pair of formats.
    ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", srec, Path("x.hex")}).exitStatus, 0);
    ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", Path("x.hex"), Path("x.mot")}).exitStatus, 0);
    ASSERT_EQ(RunProcess(TORVU_CLI, {"convert", Path("x.mot"), Path("z.bin")}).exitStatus, 0);
    EXPECT_TRUE(Read(Path("z.bin")) == expected);
  }
}

TEST_F(Toolchain, ABrokenSRecordFileIsRefusedNamingTheLine) {
  const std::string trace = Path("trace.txt");
  StartPart("ATmega8/8A", trace);
  const std::vector<uint8_t> bytes = Random(200, 3);
  const std::string bin = Write("a.bin", std::string(bytes.begin(), bytes.end()));
  const std::string good = Path("good.s19");
  Tool("srec_cat", {bin, "-binary", "-o", good, "-Motorola"});
  std::vector<std::string> lines;
  {
    std::istringstream in(Read(good));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 4u);
  const auto join = [](const std::vector<std::string>& l) {
    std::string text;
    for (const std::string& line : l) text += line + "\n";
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    const char* problem;
  };
  std::vector<std::string> badSum = lines;
  badSum[2][badSum[2].size() - 1] = badSum[2].back() == '0' ? '1' : '0';
  std::vector<std::string> badCount = lines;
  badCount.insert(badCount.end() - 1, lines[1]);  // one more data record than the count says
  std::vector<std::string> cut = lines;
  cut[3].resize(cut[3].size() / 2);
  const Case cases[] = {
      {"sum.s19", join(badSum), "line 3: wrong checksum"},
      {"count.s19", join(badCount), "the count record says 7 data records, 8 came before it"},
      {"cut.s19", join(cut), "line 4: malformed record"},
  };
  for (const Case& c : cases) {
    const std::string file = Write(c.name, c.text);
    const ProcessResult run = Cli({"program-flash", file});
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_NE(run.err.find("Cannot load '" + file + "': "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
    const ProcessResult convert = RunProcess(TORVU_CLI, {"convert", file, Path("out.bin")});
    EXPECT_EQ(convert.exitStatus, 1) << c.name;
  }
  m_board->Stop();
  EXPECT_EQ(Read(trace).find("host"), std::string::npos) << "no host opened the port";
}

TEST_F(Toolchain, ACutElfFileIsRefusedWithoutACrash) {
  const std::string elf = Build("whole", {"atmega8", "{ .low = 0xE4, .high = 0xD9 }", "LB_MODE_1", 500, 20});
  const std::string bytes = Read(elf);
  const std::string flash = Objcopy(elf, false);
  for (size_t cut = 0; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 97)) {
    const std::string part = Write("cut.elf", bytes.substr(0, cut));
    const ProcessResult run = RunProcess(TORVU_CLI, {"convert", part, Path("cut.bin")});
    ASSERT_NE(run.exitStatus, -1) << "cut at " << cut << ": " << run.err;
    if (run.exitStatus == 0) {
      EXPECT_TRUE(Read(Path("cut.bin")) == flash) << "cut at " << cut << " after every segment";
    } else {
      EXPECT_EQ(run.exitStatus, 1) << "cut at " << cut;
      EXPECT_NE(run.err.find("Cannot load '" + part + "': "), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace torvu

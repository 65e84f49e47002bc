// What a chip erase keeps, and programming only what differs, end to end against the virtual
// board: the memories afterwards and the order of fuse writes, erases and writes on the wire.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/messages.h"
#include "board_fixture.h"
#include "operations/auto_program.h"
#include "operations/keep_through_erase.h"

namespace torvu::testing {
namespace {

// The pass-through of a four-byte instruction, and the instructions the tests look for.
std::vector<uint8_t> Instr(std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> block{0x34};
  for (const uint8_t b : bytes) block.push_back(b);
  return block;
}
const std::vector<uint8_t> kChipErase = Instr({0xAC, 0x80, 0x04, 0x00});

// Where `needle` starts in `haystack`, or -1.
long Find(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle, long from = 0) {
  const auto at = std::search(haystack.begin() + from, haystack.end(), needle.begin(), needle.end());
  return at == haystack.end() ? -1 : at - haystack.begin();
}

// The range lists a project and --keep-ranges take, and the ones refused with their reason.
TEST(KeepRanges, ListsAndTheirMistakes) {
  struct Case {
    const char* text;
    std::vector<KeepRange> ranges;
    const char* problem;  // nullptr: accepted
  };
  const Case cases[] = {
      {"", {}, nullptr},
      {"eeprom:0x00-0x0F", {{false, 0, 15}}, nullptr},
      {" Flash : 0x1F00 - 0x1FFF , eeprom:7", {{true, 0x1F00, 0x1FFF}, {false, 7, 7}}, nullptr},
      {"eeprom:16-31", {{false, 16, 31}}, nullptr},
      {"0x10-0x20", {}, "'0x10-0x20' names no memory (flash: or eeprom:)"},
      {"ram:0-1", {}, "'ram:0-1' names no memory (flash: or eeprom:)"},
      {"flash:0x20-0x10", {}, "'flash:0x20-0x10' ends before it starts"},
      {"flash:0xZZ", {}, "'flash:0xZZ' is no address or first-last range"},
      {"flash:-5", {}, "'flash:-5' is no address or first-last range"},
      {"flash:1,,flash:2", {}, "an empty range"},
      {"flash:1,", {}, "an empty range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<KeepRange> ranges;
    const std::optional<std::string> problem = ParseKeepRanges(c.text, ranges);
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem) << *problem;
      EXPECT_EQ(ranges, c.ranges);
    } else {
      EXPECT_EQ(problem.value_or("accepted"), c.problem);
    }
  }
}

// A part, what the project keeps of it, and the text the erase ends with (or the reason).
struct KeepCase {
  const char* part;
  bool keepEeprom;
  const char* ranges;
  const char* text;
};

class KeepTest : public BoardTest {
 protected:
  // A board with the case's part, its memories programmed, the project keeping what the case
  // says; the texts so far forgotten.
  void Prepare(const KeepCase& c, int flashBytes) {
    StartBoard({.part = c.part}, c.part);
    FillPart(flashBytes, bench().device().eepromSize > 0 ? 128 : 0);
    SetOptions([&](ProjectOptions& o) {
      o.keepEeprom = c.keepEeprom;
      o.keepRanges = c.ranges;
    });
    ui.Clear();
    ClearTrace();
  }
  // Programs both memories of the part in the board with random bytes.
  void FillPart(int flashBytes, int eepromBytes) {
    if (flashBytes > 0) {
      LoadImage(bench().flashImage(), RandomBytes(static_cast<size_t>(flashBytes), 3));
      ASSERT_TRUE(bench().ProgramFlash());
    }
    if (eepromBytes > 0) {
      LoadImage(bench().eepromImage(), RandomBytes(static_cast<size_t>(eepromBytes), 4));
      ASSERT_TRUE(bench().ProgramEeprom());
    }
  }
  // How many host writes start with this block command.
  int BlockRequests(uint8_t command) {
    const auto lines = Trace();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [command](const TraceLine& line) {
      return line.fromHost && !line.bytes.empty() && line.bytes[0] == command;
    }));
  }
  static bool AllErased(const std::vector<uint8_t>& bytes, size_t from = 0, size_t to = SIZE_MAX) {
    return std::all_of(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(std::min(to, bytes.size())),
                       [](uint8_t b) { return b == 0xFF; });
  }
};

// ATmega8: EESAVE is bit 3 of the high fuse byte. It is programmed before the erase and put
// back after it, each write read back; a part that has it programmed already gets no fuse write.
TEST_F(KeepTest, EepromKeptByEesaveWhichIsRestored) {
  struct Case {
    const char* what;
    uint8_t high;  // the high fuse byte the part starts with
    bool fuseWrites;
  };
  for (const Case& c : {Case{"EESAVE unprogrammed", 0xDF, true}, Case{"EESAVE programmed", 0xD7, false}}) {
    SCOPED_TRACE(c.what);
    sim::BoardOptions options;
    options.fuses = std::array<uint8_t, 3>{0xE1, c.high, 0xFF};
    StartBoard(options);
    FillPart(512, 512);
    const std::vector<uint8_t> eeprom = BoardEeprom();
    SetOptions([](ProjectOptions& o) { o.keepEeprom = true; });
    ui.Clear();
    ClearTrace();
    ASSERT_TRUE(bench().ChipErase());

    EXPECT_EQ(BoardEeprom(), eeprom);
    EXPECT_TRUE(AllErased(BoardFlash()));
    EXPECT_EQ(BoardFuseByte(1), c.high) << "EESAVE as it was";
    EXPECT_EQ(ui.statusTexts().back(),
              "Device erased; kept through the erase: EEPROM (EESAVE programmed for the erase, then restored)");
    const auto host = HostBytes();
    const long program = Find(host, Instr({0xAC, 0xA8, 0xFF, 0xD7}));
    const long erase = Find(host, kChipErase);
    const long restore = Find(host, Instr({0xAC, 0xA8, 0xFF, 0xDF}));
    ASSERT_GE(erase, 0);
    if (c.fuseWrites) {
      EXPECT_TRUE(program >= 0 && program < erase) << "EESAVE programmed before the erase";
      EXPECT_GT(restore, erase) << "and restored after it";
    } else {
      EXPECT_EQ(program, -1);
      EXPECT_EQ(restore, -1);
    }
    EXPECT_EQ(BlockRequests(0x3C), 0) << "the EEPROM is not read: EESAVE keeps it";
    board->Stop();
  }
}

// Without EESAVE (the AT89S8253, AT89S51) the kept bytes are read before the erase and written
// back after it: the whole EEPROM, or ranges of Flash; every other byte is erased. What cannot
// be kept is said before the board is touched.
TEST_F(KeepTest, WithoutEesaveTheBytesAreReadAndWrittenBack) {
  const KeepCase cases[] = {
      {"AT89S8253", true, "", "EEPROM"},
      {"AT89S51", false, "flash:0x10-0x1F, flash:0x40", "Flash 0x10-0x1F, Flash 0x40"},
      {"AT89S8253", false, "eeprom:3-4,flash:0xFF", "EEPROM 0x3-0x4, Flash 0xFF"},
      {"ATmega8/8A", false, "eeprom:0x1F0-0x200", nullptr},
      {"ATmega8/8A", false, "flash:12-", nullptr},
      {"AT89S51", true, "", nullptr},
  };
  const char* refusals[] = {"EEPROM 0x1F0-0x200 lies beyond the 512 bytes of ATmega8/8A",
                            "'flash:12-' is no address or first-last range", "AT89S51 has no EEPROM to keep"};
  const char** refusal = refusals;
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.ranges);
    Prepare(c, 256);
    const std::vector<uint8_t> flash = BoardFlash();
    const std::vector<uint8_t> eeprom = BoardEeprom();
    const bool erased = bench().ChipErase();
    if (c.text == nullptr) {
      EXPECT_FALSE(erased);
      EXPECT_EQ(ui.statusTexts().back(), std::string("Cannot keep through the erase: ") + *refusal++ + "; nothing was erased");
      EXPECT_TRUE(HostBytes().empty()) << "the board was not touched";
      EXPECT_EQ(BoardFlash(), flash);
      board->Stop();
      continue;
    }
    ASSERT_TRUE(erased);
    EXPECT_EQ(ui.statusTexts().back(), std::string("Device erased; kept through the erase: ") + c.text);
    std::vector<KeepRange> ranges;
    ASSERT_FALSE(ParseKeepRanges(c.ranges, ranges));
    if (c.keepEeprom) ranges.push_back({false, 0, static_cast<int>(eeprom.size()) - 1});
    const auto check = [&ranges](bool isFlash, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < after.size(); ++i) {
        const bool kept = std::any_of(ranges.begin(), ranges.end(), [&](const KeepRange& r) {
          return r.flash == isFlash && static_cast<int>(i) >= r.first && static_cast<int>(i) <= r.last;
        });
        ASSERT_EQ(after[i], kept ? before[i] : 0xFF) << (isFlash ? "Flash " : "EEPROM ") << i;
      }
    };
    check(true, flash, BoardFlash());
    check(false, eeprom, BoardEeprom());
    board->Stop();
  }
}

// Program EEPROM writes the kept ranges as the part holds them; with the whole EEPROM kept it
// writes nothing.
TEST_F(KeepTest, ProgrammingLeavesKeptBytesAsThePartHoldsThem) {
  StartBoard({});
  FillPart(0, 64);
  const std::vector<uint8_t> before = BoardEeprom();
  SetOptions([](ProjectOptions& o) { o.keepRanges = "eeprom:0x08-0x0B"; });
  LoadImage(bench().eepromImage(), std::vector<uint8_t>(64, 0x5A));
  ASSERT_TRUE(bench().ProgramEeprom());
  const std::vector<uint8_t> after = BoardEeprom();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(after[static_cast<size_t>(i)], i >= 8 && i <= 11 ? before[static_cast<size_t>(i)] : 0x5A) << i;

  SetOptions([](ProjectOptions& o) { o.keepEeprom = true; });
  LoadImage(bench().eepromImage(), std::vector<uint8_t>(64, 0x11));
  ui.Clear();
  EXPECT_FALSE(bench().ProgramEeprom());
  EXPECT_EQ(ui.statusTexts().back(), LookupMessage(2283));
  EXPECT_EQ(BoardEeprom(), after);
}

// Auto-program keeps the EEPROM through its erase, leaves its EEPROM steps out and says in its
// last status (the production log's) what was kept.
TEST_F(KeepTest, AutoProgramKeepsTheEepromAndSaysSo) {
  StartBoard({});
  FillPart(0, 128);
  const std::vector<uint8_t> eeprom = BoardEeprom();
  LoadImage(bench().flashImage(), RandomBytes(256, 9));
  LoadImage(bench().eepromImage(), std::vector<uint8_t>(128, 0x00));
  SetOptions([](ProjectOptions& o) {
    o.resetStrobeLength = 20;
    o.autoErase = o.autoFlashProgram = o.autoFlashVerify = o.autoEepromProgram = true;
    o.keepEeprom = true;
  });
  ASSERT_TRUE(bench().AutoProgram(false));
  EXPECT_EQ(BoardEeprom(), eeprom);
  EXPECT_EQ(BoardFuseByte(1), 0xDF) << "EESAVE unprogrammed again, as the part came";
  const AutoProgramOutcome& outcome = bench().lastAutoProgram();
  EXPECT_EQ(outcome.statusText, FormatMessage(1064, 256) +
                                    "; kept through the erase: EEPROM (EESAVE programmed for the erase, then restored)");
  EXPECT_NE(outcome.steps.find("eeprom=kept"), std::string::npos) << outcome.steps;
}

class OnlyIfDifferentTest : public KeepTest {
 protected:
  // Erase, program and verify both memories, as a production project does.
  void FullRun(bool onlyIfDifferent) {
    SetOptions([&](ProjectOptions& o) {
      o.resetStrobeLength = 20;
      o.autoErase = true;
      o.autoFlashProgram = o.autoFlashVerify = true;
      o.autoEepromProgram = o.autoEepromVerify = true;
      o.onlyIfDifferent = onlyIfDifferent;
    });
  }
  // A part programmed once with random images of these lengths; the next run compares.
  void ProgrammedOnce(int flashBytes, int eepromBytes) {
    StartBoard({});
    LoadImage(bench().flashImage(), RandomBytes(static_cast<size_t>(flashBytes), 7));
    LoadImage(bench().eepromImage(), RandomBytes(static_cast<size_t>(eepromBytes), 8));
    FullRun(false);
    ASSERT_TRUE(bench().AutoProgram(false));
    FullRun(true);
    ui.Clear();
    ClearTrace();
  }
};

// A part that already holds both images is neither erased nor written; one EEPROM byte that
// differs is the one byte written.
TEST_F(OnlyIfDifferentTest, NothingOrOnlyTheDifferingByteIsWritten) {
  ProgrammedOnce(1024, 256);
  ASSERT_TRUE(bench().AutoProgram(false));
  auto host = HostBytes();
  EXPECT_EQ(Find(host, kChipErase), -1) << "no erase on the wire";
  EXPECT_EQ(Count(host, {0x34, 0xC0}), 0);
  EXPECT_EQ(BlockRequests(0x7B), 0) << "no Flash write block";
  EXPECT_EQ(BlockRequests(0x3E), 0) << "no EEPROM write block";
  EXPECT_TRUE(HasText(ui.statusTexts(), "Flash: already holds the image (1024 bytes compared)"));
  EXPECT_TRUE(HasText(ui.statusTexts(), "EEPROM: already holds the image (256 bytes compared)"));
  EXPECT_EQ(ui.statusTexts().back(), "Autoprogram: DONE - the part already holds the image (1280 bytes compared, nothing written)");
  AutoProgramOutcome outcome = bench().lastAutoProgram();
  EXPECT_EQ(outcome.bytesCompared, 1280);
  EXPECT_EQ(outcome.bytesSkipped, 1280);
  EXPECT_EQ(outcome.bytesWritten, 0);

  // One byte of the EEPROM image differs from the part.
  const uint8_t changed = static_cast<uint8_t>(bench().eepromImage().data()[0x42] ^ 0x5A);
  bench().eepromImage().SetByte(0x42, changed);
  ui.Clear();
  ClearTrace();
  ASSERT_TRUE(bench().AutoProgram(false));
  host = HostBytes();
  EXPECT_EQ(Find(host, kChipErase), -1);
  EXPECT_EQ(Count(host, {0x34, 0xC0}), 1) << "one EEPROM byte instruction";
  EXPECT_TRUE(Contains(host, Instr({0xC0, 0x00, 0x42, changed})));
  EXPECT_EQ(BlockRequests(0x3E), 0) << "no EEPROM write block";
  EXPECT_EQ(BoardEeprom()[0x42], changed);
  EXPECT_EQ(ui.statusTexts().back(), "EEPROM: 1 of 256 bytes differed and were written");
  outcome = bench().lastAutoProgram();
  EXPECT_EQ(outcome.bytesWritten, 1);
  EXPECT_EQ(outcome.bytesSkipped, 1279);
  EXPECT_TRUE(outcome.done);
}

// An AT25 is written by pages, which need no erase: of a changed image only the page that
// differs goes out (one write enable on the wire).
TEST_F(OnlyIfDifferentTest, AnAt25WritesOnlyThePagesThatDiffer) {
  StartBoard({.part = "AT25128"}, "AT25128");
  std::vector<uint8_t> bytes = RandomBytes(200, 5);
  LoadImage(bench().eepromImage(), bytes);
  ASSERT_TRUE(bench().ProgramEeprom());
  SetOptions([](ProjectOptions& o) { o.onlyIfDifferent = true; });
  bytes[70] ^= 0xFF;
  LoadImage(bench().eepromImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramEeprom());
  EXPECT_EQ(Count(HostBytes(), {0x39, 0x36, 0x06, 0x38}), 1) << "one page (64 to 127) written";
  const std::vector<uint8_t> memory = BoardEeprom();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory.begin()));
  ClearTrace();
  ASSERT_TRUE(bench().ProgramEeprom());
  EXPECT_EQ(Count(HostBytes(), {0x39, 0x36, 0x06, 0x38}), 0);
  EXPECT_EQ(ui.statusTexts().back(), "EEPROM: already holds the image (200 bytes compared)");
}

// A Flash that differs takes the whole run: erased, both memories written.
TEST_F(OnlyIfDifferentTest, ADifferentFlashIsErasedAndWrittenWhole) {
  ProgrammedOnce(512, 64);
  bench().flashImage().SetByte(0x100, static_cast<uint8_t>(bench().flashImage().data()[0x100] ^ 1));
  ASSERT_TRUE(bench().AutoProgram(false));
  const auto host = HostBytes();
  EXPECT_GE(Find(host, kChipErase), 0);
  EXPECT_EQ(BoardFlash()[0x100], bench().flashImage().data()[0x100]);
  EXPECT_EQ(bench().lastAutoProgram().bytesCompared, 512) << "the EEPROM is not read for nothing";
  EXPECT_EQ(bench().lastAutoProgram().bytesWritten, 576);
}

}  // namespace
}  // namespace torvu::testing

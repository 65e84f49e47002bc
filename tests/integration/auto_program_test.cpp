// The auto-program sequence end to end against the virtual board.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/messages.h"
#include "board_fixture.h"
#include "operations/auto_program.h"
#include "operations/production_run.h"
#include "temp_folder.h"

namespace torvu::testing {
namespace {

class AutoProgramTest : public BoardTest {
 protected:
  // A short reset strobe keeps the sequence's pauses short.
  void Steps(const std::function<void(ProjectOptions&)>& change) {
    SetOptions([&](ProjectOptions& o) {
      o.resetStrobeLength = 20;
      change(o);
    });
  }
  // The status texts from "Autoprogram..." on.
  std::vector<std::string> RunTexts() {
    const auto texts = ui.statusTexts();
    const auto start = std::find(texts.begin(), texts.end(), LookupMessage(1121));
    return {start, texts.end()};
  }
  static size_t IndexOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<size_t>(std::find(texts.begin(), texts.end(), text) - texts.begin());
  }
};

TEST_F(AutoProgramTest, NoStepsIsNoActionAndNoSuccess) {
  StartBoard({});
  LoadImage(bench().flashImage(), RandomBytes(64, 1));
  EXPECT_FALSE(bench().AutoProgram(false));
  EXPECT_EQ(RunTexts(), (std::vector<std::string>{LookupMessage(1121), LookupMessage(1133)}));
  EXPECT_FALSE(bench().m_autoProgramOk);
  EXPECT_EQ(ui.runs(), 0) << "nothing touched the part";
}

// The lock and fuse step is no action of its own: the run still ends without one.
TEST_F(AutoProgramTest, OnlyLockAndFuseBitsIsNoAction) {
  StartBoard({});
  Steps([](ProjectOptions& o) { o.programFuse = true; });
  EXPECT_FALSE(bench().AutoProgram(false));
  const auto texts = RunTexts();
  EXPECT_TRUE(HasText(texts, LookupMessage(1131)));
  EXPECT_EQ(texts.back(), LookupMessage(1133));
  EXPECT_FALSE(bench().m_autoProgramOk);
}

TEST_F(AutoProgramTest, NoPortStopsAtOnce) {
  StartBoard({});
  bench().SetPortPath("");
  bench().board().com = 0;
  Steps([](ProjectOptions& o) { o.autoErase = true; });
  EXPECT_FALSE(bench().AutoProgram(true));
  EXPECT_EQ(ui.statusTexts().back(), LookupMessage(1031));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{LookupMessage(1032)}) << "shown also in quiet mode";
}

// EEPROM before Flash, each serial number counted once after its verify, the options back on,
// the DONE text with both lengths.
TEST_F(AutoProgramTest, WholeRunCountsEachSerialOnceAfterItsVerify) {
  StartBoard({});
  auto flash = RandomBytes(100, 2);
  flash[10] = 0x00;
  flash[11] = 0xFF;  // counts on to 01 00
  auto eeprom = RandomBytes(40, 3);
  eeprom[5] = 0x41;
  LoadImage(bench().flashImage(), flash);
  LoadImage(bench().eepromImage(), eeprom);
  Steps([](ProjectOptions& o) {
    o.autoErase = true;
    o.autoEmptyCheck = true;
    o.autoFlashProgram = o.autoFlashVerify = true;
    o.autoEepromProgram = o.autoEepromVerify = true;
    o.autoIncrementFlash = o.autoIncrement = true;
    o.autoIncAddressFlash = 11;
    o.autoIncAddress = 5;
  });
  ASSERT_TRUE(bench().AutoProgram(false));
  EXPECT_TRUE(bench().m_autoProgramOk);

  const auto texts = RunTexts();
  EXPECT_EQ(texts.back(), FormatMessage(1066, 100, 40));
  const size_t eepromDone = IndexOf(texts, FormatMessage(1055, 40));
  const size_t flashDone = IndexOf(texts, FormatMessage(1052, 100));
  ASSERT_LT(eepromDone, texts.size());
  ASSERT_LT(flashDone, texts.size());
  EXPECT_LT(eepromDone, flashDone) << "EEPROM steps come first";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), LookupMessage(1180)), 6) << "erase, blank check, 2 x program and verify";

  // The part holds the numbers as they were; the images count on by one.
  const auto boardFlash = BoardFlash();
  const auto boardEeprom = BoardEeprom();
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), boardFlash.begin()));
  EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), boardEeprom.begin()));
  EXPECT_EQ(bench().flashImage().data()[10], 0x01);
  EXPECT_EQ(bench().flashImage().data()[11], 0x00);
  EXPECT_EQ(bench().eepromImage().data()[5], 0x42);
  EXPECT_TRUE(bench().project().options().autoIncrementFlash);
  EXPECT_TRUE(bench().project().options().autoIncrement);

  // The next part gets the next number.
  ASSERT_TRUE(bench().AutoProgram(false));
  EXPECT_EQ(BoardEeprom()[5], 0x42);
  EXPECT_EQ(bench().eepromImage().data()[5], 0x43);
}

TEST_F(AutoProgramTest, FailingVerifyStopsWithoutCounting) {
  StartBoard({});
  const auto flash = RandomBytes(64, 4);
  LoadImage(bench().flashImage(), flash);
  // Verify without programming: the erased part differs.
  Steps([](ProjectOptions& o) {
    o.autoFlashVerify = true;
    o.autoIncrementFlash = true;
    o.autoIncAddressFlash = 3;
  });
  bench().m_autoProgramOk = false;
  bench().project().ClearModified();
  EXPECT_FALSE(bench().AutoProgram(false));
  EXPECT_EQ(ui.statusTexts().back(), LookupMessage(1127));
  EXPECT_FALSE(bench().m_autoProgramOk);
  EXPECT_EQ(bench().flashImage().data()[3], flash[3]) << "no number was used";
  EXPECT_TRUE(bench().project().options().autoIncrementFlash) << "the option is back on";
  EXPECT_FALSE(bench().project().modified());
}

// An empty Flash image skips every Flash step and its serial number; the DONE text counts the
// whole image, even where the part is smaller.
TEST_F(AutoProgramTest, EmptyFlashIsSkippedAndDoneCountsTheWholeImage) {
  StartBoard({}, "ATtiny13/13A");
  // The part holds 64; the rest is erased bytes (data there is refused before the board is
  // touched).
  std::vector<uint8_t> eeprom = RandomBytes(80, 5);
  std::fill(eeprom.begin() + 64, eeprom.end(), 0xFF);
  LoadImage(bench().eepromImage(), eeprom);
  Steps([](ProjectOptions& o) {
    o.autoFlashReload = o.autoFlashProgram = o.autoFlashVerify = o.autoIncrementFlash = true;
    o.autoEepromProgram = true;
  });
  ui.Answer(BoxAnswer::Ok);  // only the first 64 bytes go into the part
  ASSERT_TRUE(bench().AutoProgram(false));
  const auto texts = RunTexts();
  EXPECT_EQ(texts.back(), FormatMessage(1065, 80));
  EXPECT_FALSE(HasText(texts, LookupMessage(1072))) << "no Flash step ran";
  EXPECT_EQ(bench().flashImage().length(), 0);
}

TEST_F(AutoProgramTest, BlankCheckFindingDataStopsBeforeProgramming) {
  StartBoard({});
  const auto first = RandomBytes(64, 6);
  LoadImage(bench().flashImage(), first);
  ASSERT_TRUE(bench().ProgramFlash());
  LoadImage(bench().flashImage(), RandomBytes(64, 7));
  Steps([](ProjectOptions& o) {
    o.autoEmptyCheck = true;
    o.autoFlashProgram = true;
  });
  EXPECT_FALSE(bench().AutoProgram(false));
  EXPECT_EQ(ui.statusTexts().back(), LookupMessage(1123));
  const auto boardFlash = BoardFlash();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), boardFlash.begin())) << "nothing was programmed";
}

// An erase or a blank check that said what it found still stops the run when it is not one to
// go on from: a part still locked, an AT45 erase (which says "Device erased"), a cancelled check.
TEST_F(AutoProgramTest, AStepNotToGoOnFromStopsTheRun) {
  struct Case {
    const char* name;
    sim::BoardOptions board;
    const char* part;
    bool erase;       // else the blank check
    bool cancel;      // the person cancels the step's transfer
    int stop;         // the message the run stops with
    const char* seen;  // what the step itself said last, before the stop
  };
  sim::BoardOptions locked;
  locked.locked = true;
  locked.faults.lockStuck = true;
  const Case cases[] = {
      {"still locked", locked, "ATmega8/8A", true, false, 1122, "Chip not erased - device is locked"},
      {"AT45 erase", {.part = "AT45DB011D"}, "AT45DB011D", true, false, 1122, "Device erased"},
      {"cancelled blank check", {}, "ATmega8/8A", false, true, 1124, "Blank check cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    StartBoard(c.board, c.part);
    LoadImage(bench().flashImage(), RandomBytes(64, 9));
    Steps([&](ProjectOptions& o) {
      o.autoErase = c.erase;
      o.autoEmptyCheck = !c.erase;
      o.autoFlashProgram = true;
    });
    if (c.cancel) ui.CancelAtPercent(20);
    EXPECT_FALSE(bench().AutoProgram(false));
    const auto texts = RunTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), LookupMessage(c.stop));
    EXPECT_EQ(texts[texts.size() - 2], c.seen);
    EXPECT_FALSE(HasText(texts, FormatMessage(1052, 64))) << "nothing was programmed";
    EXPECT_FALSE(bench().m_autoProgramOk);
    EXPECT_EQ(bench().lastAutoProgram().steps, c.erase ? "erase=failed" : "blank-check=failed");
  }
}

// A file that can no longer be read is a failed reload, not an empty image to skip.
TEST_F(AutoProgramTest, ReloadOfAVanishedFileStopsBeforeProgramming) {
  StartBoard({});
  LoadImage(bench().flashImage(), RandomBytes(64, 8));
  std::filesystem::remove(bench().flashImage().fileName());
  Steps([](ProjectOptions& o) {
    o.autoErase = true;
    o.autoFlashReload = o.autoFlashProgram = true;
  });
  EXPECT_FALSE(bench().AutoProgram(false));
  EXPECT_EQ(ui.statusTexts().back(), LookupMessage(1125));
  EXPECT_FALSE(bench().m_autoProgramOk);
  const auto boardFlash = BoardFlash();
  EXPECT_TRUE(std::all_of(boardFlash.begin(), boardFlash.end(), [](uint8_t b) { return b == 0xFF; }));
}

// The lock and fuse step: before the memories it gets the run's quiet flag, after them never.
// A part whose bits were not written is no finished part: the memories are still programmed,
// but the run does not end as DONE.
TEST_F(AutoProgramTest, LockAndFuseStepPlaceQuietFlagAndFailure) {
  StartBoard({});
  LoadImage(bench().flashImage(), RandomBytes(64, 9));
  struct Case {
    bool beforeAll;
    bool written;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.beforeAll);
    SCOPED_TRACE(c.written);
    ui.Clear();
    Steps([&](ProjectOptions& o) {
      o.autoFlashProgram = true;
      o.programFuse = true;
      o.programFuseBeforeAll = c.beforeAll;
      o.lockFuse.lockMode = 2;
    });
    std::vector<bool> calls;
    const AutoProgramOutcome outcome =
        AutoProgram(bench().context(), true, [&](const LockFuseSettings& settings, bool quiet, std::vector<uint8_t>&) {
          EXPECT_EQ(settings.lockMode, 2);
          // Where the step runs: before or after Flash was programmed.
          EXPECT_EQ(HasText(ui.statusTexts(), FormatMessage(1052, 64)), !c.beforeAll);
          calls.push_back(quiet);
          return c.written;
        });
    EXPECT_EQ(calls, std::vector<bool>{c.beforeAll});
    EXPECT_EQ(outcome.done, c.written);
    EXPECT_TRUE(HasText(ui.statusTexts(), FormatMessage(1052, 64))) << "the run went on with the memories";
    if (c.written) {
      EXPECT_EQ(ui.statusTexts().back(), FormatMessage(1064, 64));
    } else {
      EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{LookupMessage(1132)});
      EXPECT_EQ(ui.statusTexts().back(), LookupMessage(1132));
    }
  }
}

// With a production store the numbers come from the store's counters (each started at the
// number its image holds), go into the part big-endian at the serial address, and each part
// leaves a record; the images' own counting stays off.
TEST_F(AutoProgramTest, AStoreGivesEachPartItsNumbersAndLogsIt) {
  StartBoard({});
  auto flash = RandomBytes(64, 6);
  flash[8] = 0x12;
  flash[9] = 0x34;
  flash[10] = 0x56;
  flash[11] = 0xFF;
  auto eeprom = RandomBytes(16, 7);
  eeprom[0] = 0x05;  // a counter of one byte: the address is 0
  LoadImage(bench().flashImage(), flash);
  LoadImage(bench().eepromImage(), eeprom);
  Steps([](ProjectOptions& o) {
    o.autoErase = true;
    o.autoFlashProgram = o.autoFlashVerify = true;
    o.autoEepromProgram = o.autoEepromVerify = true;
    o.autoIncrementFlash = o.autoIncrement = true;
    o.autoIncAddressFlash = 11;
    o.autoIncAddress = 0;
  });
  TempFolder folder;
  const std::string store = "sqlite:" + folder / "line.db";
  ASSERT_TRUE(AutoProgramFromStore(bench(), store, false));
  ASSERT_TRUE(AutoProgramFromStore(bench(), store, false)) << ui.statusTexts().back();
  EXPECT_EQ(BoardFlash()[11], 0x00);  // 0x123456FF, then 0x12345700
  EXPECT_EQ(BoardFlash()[10], 0x57);
  EXPECT_EQ(BoardEeprom()[0], 0x06);
  EXPECT_EQ(bench().eepromImage().data()[0], 0x06) << "the image holds the number it gave, no more";

  const std::vector<production::LogRecord> log = production::OpenStore(store)->Records({});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].flashSerial, 0x123456FF);
  EXPECT_EQ(log[1].flashSerial, 0x12345700);
  EXPECT_EQ(log[1].eepromSerial, 6);
  EXPECT_EQ(log[1].result, production::PartResult::Done);
  EXPECT_EQ(log[1].steps, "erase=ok program-eeprom=ok verify-eeprom=ok program-flash=ok verify-flash=ok");
  EXPECT_EQ(log[1].status, FormatMessage(1066, 64, 16));
  EXPECT_EQ(log[1].port, bench().portPath());
}

// A store that cannot be used: a box names it, and nothing is programmed.
TEST_F(AutoProgramTest, AnUnusableStoreProgramsNothing) {
  StartBoard({});
  LoadImage(bench().eepromImage(), RandomBytes(16, 8));
  Steps([](ProjectOptions& o) {
    o.autoEepromProgram = true;
    o.autoIncrement = true;
  });
  TempFolder folder;
  EXPECT_FALSE(AutoProgramFromStore(bench(), "sqlite:" + folder / "no/such.db", false));
  ASSERT_EQ(ui.boxTexts().size(), 1u);
  EXPECT_EQ(ui.boxTexts()[0].rfind(LookupMessage(2080), 0), 0u) << ui.boxTexts()[0];
  EXPECT_NE(ui.boxTexts()[0].find(folder / "no/such.db"), std::string::npos);
  EXPECT_EQ(ui.runs(), 0) << "nothing touched the part";
}

// Serial numbers in the project's formats: text with a prefix in the EEPROM, little-endian in
// the Flash. The chip gets the number, the image the next; a number the format cannot hold is
// refused before the board is touched.
TEST_F(AutoProgramTest, FormattedSerialNumbersGoIntoThePartAsTheirFormatsWriteThem) {
  StartBoard({});
  auto flash = RandomBytes(64, 11);
  flash[20] = 0xFE;
  flash[21] = 0x00;  // le2: 0x00FE
  auto eeprom = RandomBytes(32, 12);
  const std::string text = "SN-999998";
  std::copy(text.begin(), text.end(), eeprom.begin() + 4);
  LoadImage(bench().flashImage(), flash);
  LoadImage(bench().eepromImage(), eeprom);
  Steps([](ProjectOptions& o) {
    o.autoErase = true;
    o.autoFlashProgram = o.autoFlashVerify = true;
    o.autoEepromProgram = o.autoEepromVerify = true;
    o.autoIncrementFlash = o.autoIncrement = true;
    o.autoIncAddressFlash = 20;
    o.autoIncAddress = 4;
    o.serialFormatFlash = {.name = "le2", .prefix = {}, .suffix = {}};
    o.serialFormat = {.name = "dec6", .prefix = "SN-", .suffix = {}};
  });
  const auto eepromText = [&](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin() + 4, bytes.begin() + 13); };

  ASSERT_TRUE(bench().AutoProgram(false)) << ui.statusTexts().back();
  EXPECT_EQ(eepromText(BoardEeprom()), "SN-999998");
  EXPECT_EQ(BoardFlash()[20], 0xFE);
  EXPECT_EQ(eepromText(std::vector<uint8_t>(bench().eepromImage().data().begin(), bench().eepromImage().data().end())), "SN-999999");
  EXPECT_EQ(bench().flashImage().data()[20], 0xFF);
  EXPECT_EQ(bench().flashImage().data()[21], 0x00);
  EXPECT_EQ(bench().eepromImage().data()[3], eeprom[3]) << "the bytes around the number stay";
  EXPECT_EQ(bench().eepromImage().data()[13], eeprom[13]);

  // SN-999999 is the last number six digits hold: without a store it is never programmed, as
  // the image could not keep the number after it.
  const int runs = ui.runs();
  EXPECT_FALSE(bench().AutoProgram(false));
  EXPECT_EQ(ui.runs(), runs) << "nothing touched the part";
  EXPECT_TRUE(HasText(ui.statusTexts(), FormatMessage(2101, std::string("1000000"), std::string("6 decimal digits"), 4u)))
      << ui.statusTexts().back();
}

// A text counter whose bytes hold no number (an erased image) gives the store no start: the
// part is refused and no number is taken.
TEST_F(AutoProgramTest, AFormattedCounterWithoutANumberInTheImageTakesNoneFromTheStore) {
  StartBoard({});
  LoadImage(bench().eepromImage(), std::vector<uint8_t>(32, 0xFF));
  Steps([](ProjectOptions& o) {
    o.autoEepromProgram = true;
    o.autoIncrement = true;
    o.autoIncAddress = 4;
    o.serialFormat = {.name = "dec6", .prefix = "SN-", .suffix = {}};
  });
  TempFolder folder;
  const std::string store = "sqlite:" + folder / "line.db";
  EXPECT_FALSE(AutoProgramFromStore(bench(), store, false));
  EXPECT_EQ(ui.runs(), 0) << "nothing touched the part";
  const std::string problem = FormatMessage(2160, 4u, std::string("\"SN-\" dec6"));
  ASSERT_EQ(ui.boxTexts().size(), 1u);
  EXPECT_NE(ui.boxTexts()[0].find(problem + "; nothing was programmed"), std::string::npos) << ui.boxTexts()[0];
  EXPECT_TRUE(production::OpenStore(store)->Records({}).empty()) << "no number was taken";
}

}  // namespace
}  // namespace torvu::testing

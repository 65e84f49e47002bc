/*
 * Integration tests of the erase and the checks around it against the virtual board: the chip
 * erase with the signature read afterwards, a part that stays locked, the ATtiny26's double erase,
 * the question asked before programming a different or locked part, and the blank check. Each test
 * drives Workbench commands, then checks the status texts, message boxes and outcome values, the
 * host bytes in the trace, and the simulated chip's memories.
 */
#include <gtest/gtest.h>

#include "app/messages.h"
#include "board_fixture.h"
#include "link/board_protocol.h"

namespace torvu::testing {
namespace {

using Erase = BoardTest;

TEST_F(Erase, EraseThenCheckTheSignature) {
  StartBoard({});
  // Programming first leaves non-0xFF bytes in Flash, so the erase has something to clear.
  LoadImage(bench().flashImage(), RandomBytes(200, 11));
  ASSERT_TRUE(bench().ProgramFlash());
  ui.Clear();
  // The counts and texts below then cover only the erase.
  ClearTrace();
  ASSERT_TRUE(bench().ChipErase());
  EXPECT_EQ(bench().outcome().erase, EraseResult::Erased);
  const auto texts = ui.statusTexts();
  EXPECT_EQ(texts.front(), "Erasing device");
  EXPECT_TRUE(HasText(texts, "Checking signature"));
  EXPECT_EQ(texts.back(), "Device erased");
  EXPECT_TRUE(ui.boxes().empty());
  const auto flash = BoardFlash();
  EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; }));
  const auto host = HostBytes();
  // The erase instruction goes out exactly once.
  EXPECT_EQ(Count(host, {0x34, 0xAC, 0x80, 0x04, 0x00}), 1);
  EXPECT_EQ(Count(host, {0x26, 0x02}), 2) << "erase at base speed, then reconnect for the signature";
}

// The erased part answers another catalogue part's signature: that part becomes the chosen
// one and the project is modified.
TEST_F(Erase, AnotherPartBecomesTheChosenOne) {
  StartBoard({.part = "ATmega16/16A"}, "ATmega8/8A");
  // With the flag cleared first, a modified project afterwards can only come from the erase
  // switching parts.
  bench().project().ClearModified();
  ASSERT_TRUE(bench().ChipErase());
  EXPECT_STREQ(bench().device().name, "ATmega16/16A");
  EXPECT_TRUE(bench().project().modified());
  EXPECT_EQ(ui.statusTexts().back(), "Device erased");
}

// A signature the catalogue does not know does not make the erase fail.
TEST_F(Erase, UnknownSignatureAfterErase) {
  sim::BoardOptions options;
  options.signature = std::array<uint8_t, 3>{0x1E, 0x55, 0x66};
  StartBoard(options);
  ASSERT_TRUE(bench().ChipErase());
  EXPECT_EQ(bench().outcome().erase, EraseResult::Erased);
  EXPECT_EQ(ui.statusTexts().back(), "Device erased");
  // An unknown signature leaves the chosen part unchanged.
  EXPECT_STREQ(bench().device().name, "ATmega8/8A");
}

TEST_F(Erase, PartStillLocked) {
  sim::BoardOptions options;
  options.locked = true;
  // lockStuck keeps the lock through the erase, so the erase reports StillLocked instead of
  // switching parts.
  options.faults.lockStuck = true;
  StartBoard(options);
  EXPECT_FALSE(bench().ChipErase());
  EXPECT_EQ(bench().outcome().erase, EraseResult::StillLocked);
  EXPECT_TRUE(HasText(ui.statusTexts(), "Chip not erased - device is locked"));
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"Device is still locked"}));
  EXPECT_STREQ(bench().device().name, "ATmega8/8A");
}

TEST_F(Erase, Tiny26IsErasedTwice) {
  StartBoard({.part = "ATtiny26"}, "ATtiny26");
  ClearTrace();
  ASSERT_TRUE(bench().ChipErase());
  const auto host = HostBytes();
  // The sequence must hold two erase instructions with one instruction between them, in this
  // order.
  EXPECT_TRUE(Contains(host, {0x34, 0xAC, 0x80, 0x04, 0x00, 0x34, 0x40, 0x00, 0x00, 0xFF, 0x34, 0xAC, 0x80, 0x04,
                              0x00}));
}

// The question names the chosen part and the part the signature belongs to, or says that no
// part in the list has it.
TEST_F(Erase, CheckBeforeProgrammingAnotherPart) {
  struct Case {
    sim::BoardOptions board;
    const char* question;
  };
  // The first board answers with a catalogue part other than the chosen one; the second answers
  // with a signature no part has, which the question names as unknown.
  const Case cases[] = {
      {{.part = "ATmega16/16A"},
       "The chosen part is ATmega8/8A, but the part in the socket answers with the signature 1E 94 03: "
       "ATmega16/16A.\nDo you still want to program it?"},
      {{.signature = std::array<uint8_t, 3>{0x1E, 0x97, 0x7F}},
       "The chosen part is ATmega8/8A, but the part in the socket answers with the signature 1E 97 7F: "
       "unknown.\nDo you still want to program it?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    ui.Clear();
    StartBoard(c.board, "ATmega8/8A");
    SetOptions([](ProjectOptions& o) { o.checkSign = true; });
    LoadImage(bench().flashImage(), RandomBytes(64, 12));
    // Answering No must stop before any write, so the first Flash byte is still 0xFF.
    ui.Answer(BoxAnswer::No);
    EXPECT_FALSE(bench().ProgramFlash());
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, c.question);
    EXPECT_EQ(ui.boxes()[0].caption, LookupMessage(1016));
    EXPECT_EQ(ui.statusTexts().back(), "Programming cancelled");
    EXPECT_EQ(BoardFlash()[0], 0xFF);

    // Answering Yes on the same board programs it. The board is stopped before the next case
    // restarts it.
    ui.Answer(BoxAnswer::Yes);
    EXPECT_TRUE(bench().ProgramFlash());
    board->Stop();
  }
}

TEST_F(Erase, CheckBeforeProgrammingALockedPart) {
  sim::BoardOptions options;
  options.locked = true;
  StartBoard(options);
  SetOptions([](ProjectOptions& o) { o.checkSign = true; });
  const auto bytes = RandomBytes(64, 13);
  LoadImage(bench().flashImage(), bytes);

  ui.Answer(BoxAnswer::No);
  EXPECT_FALSE(bench().ProgramFlash());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Device is locked. Erase it now?");
  EXPECT_EQ(ui.boxes()[0].defaultAnswer, BoxAnswer::No);
  EXPECT_EQ(ui.statusTexts().back(), "Programming cancelled");
  // AVR lock bits read 0 when programmed, so bits 0 and 1 not both set means the part is still
  // locked.
  EXPECT_NE(BoardLock() & 0x03, 0x03) << "left untouched";

  ui.Answer(BoxAnswer::Yes);
  // Answering Yes erases the part and then programs it, so Flash starts with the image.
  ASSERT_TRUE(bench().ProgramFlash());
  const auto flash = BoardFlash();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
}

TEST_F(Erase, BlankCheck) {
  StartBoard({});
  ASSERT_TRUE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is blank");
  EXPECT_EQ(bench().outcome().blankCheck, BlankCheckResult::Blank);

  // The only non-0xFF byte is the last one, so the check must read all the way to the end to find
  // it.
  std::vector<uint8_t> bytes(8192, 0xFF);
  bytes[8191] = 0x00;
  LoadImage(bench().flashImage(), bytes);
  ASSERT_TRUE(bench().ProgramFlash());
  ClearTrace();
  EXPECT_FALSE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is not empty");
  EXPECT_EQ(bench().outcome().blankCheck, BlankCheckResult::NotBlank);
  EXPECT_EQ(Count(HostBytes(), {board::kReadFlashBlock, 64}), 128) << "every block read";

  // Cancelling at 20 percent stops the check part way and gives the Cancelled outcome.
  ui.CancelAtPercent(20);
  EXPECT_FALSE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check cancelled");
  EXPECT_EQ(bench().outcome().blankCheck, BlankCheckResult::Cancelled);
}

}  // namespace
}  // namespace torvu::testing

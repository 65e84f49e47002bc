/*
 * Integration tests that run the bench's Flash and Eeprom operations against the fixture's
 * simulated board. Each test checks three things: the host bytes in the trace, the board's memory
 * afterwards, and what the scripted UI recorded (status lines, boxes, progress and per-byte image
 * marks). Tests start the board and load an image. Most then clear the trace so that HostBytes
 * holds only the operation under test. Operations called in sequence share the image marks and the
 * board memory left by the earlier ones.
 */
#include <gtest/gtest.h>

#include "app/messages.h"
#include "board_fixture.h"
#include "link/board_protocol.h"

namespace torvu::testing {
namespace {

using Memory = BoardTest;

// Copies the image's per-byte marks into a vector, so tests can index them and keep them after the
// image changes.
std::vector<ImageMark> Marks(const MemoryImage& image) { return {image.marks().begin(), image.marks().end()}; }

TEST_F(Memory, FlashRoundTripOnMega8) {
  StartBoard({});
  const auto bytes = RandomBytes(1000, 1);
  LoadImage(bench().flashImage(), bytes);

  ASSERT_TRUE(bench().ProgramFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash program: Done (1000 bytes programmed)");
  EXPECT_EQ(bench().outcome().program, ProgramResult::Done);
  const auto flash = BoardFlash();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
  // 1000 bytes fill 16 pages of 64 (1024 bytes), so everything from byte 1024 on must still read
  // erased.
  EXPECT_TRUE(std::all_of(flash.begin() + 1024, flash.end(), [](uint8_t b) { return b == 0xFF; }));
  for (ImageMark m : Marks(bench().flashImage())) ASSERT_EQ(m, ImageMark::Programmed);
  EXPECT_EQ(ui.progressTexts().back(), "Program / Programming Flash");

  ASSERT_TRUE(bench().VerifyFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash verify: OK (1000 bytes verified)");
  EXPECT_TRUE(bench().outcome().flashVerifyOk);
  for (ImageMark m : Marks(bench().flashImage())) ASSERT_EQ(m, ImageMark::Verified);

  ASSERT_TRUE(bench().ReadFlash());
  const auto texts = ui.statusTexts();
  // A read leaves two status lines, the OK line and a summary after it, so the OK line is second
  // to last.
  EXPECT_EQ(texts[texts.size() - 2], "Flash read: OK");
  // The summary is message 1041, filled with the part size twice and the checksum of the image
  // just read.
  EXPECT_EQ(texts.back(), FormatMessage(1041, 8192, 8192, bench().flashImage().ImageChecksum()));
  const auto data = bench().flashImage().data();
  // The read replaces the 1000-byte image with the whole 8192-byte part.
  ASSERT_EQ(data.size(), 8192u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin()));
  for (ImageMark m : Marks(bench().flashImage())) ASSERT_EQ(m, ImageMark::Read);
  EXPECT_TRUE(bench().flashImage().modified());
  // Program, verify and read each count as one run.
  EXPECT_EQ(ui.runs(), 3);
}

// 100 bytes: a first page of 64 bytes and a second one padded with 0xFF, each loaded in
// quarters of 16 bytes; one progress step, so the display jumps to 100 % at the second page.
// Less than a page is no step at all and shows no percentage.
TEST_F(Memory, ShortImageOnMega8Pages) {
  StartBoard({});
  const auto bytes = RandomBytes(100, 2);
  LoadImage(bench().flashImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramFlash());
  const auto host = HostBytes();
  // 100 bytes pad to two 64-byte pages, each sent as four 16-byte blocks: 2 × 4 = 8.
  EXPECT_EQ(Count(host, {board::kWriteFlashBlock, 16}), 8);
  std::vector<uint8_t> lastQuarter = {board::kWriteFlashBlock, 16};
  // The last block starts at byte 96: bytes 96..99 plus 12 bytes of 0xFF padding make 4 + 12 = 16.
  lastQuarter.insert(lastQuarter.end(), bytes.begin() + 96, bytes.end());
  lastQuarter.insert(lastQuarter.end(), 12, 0xFF);
  EXPECT_TRUE(Contains(host, lastQuarter));
  // Word 0x20 is byte 64, since a word address counts two-byte words.
  EXPECT_TRUE(Contains(host, {0x34, 0x4C, 0x00, 0x20, 0x00})) << "second page at word 0x20";
  // With no project delay set, the code sent is the same one DelayCodesOfTheProject expects for a
  // value of 5.
  EXPECT_TRUE(Contains(host, {board::kSetByteDelay, 0xDC}));
  const auto flash = BoardFlash();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
  EXPECT_EQ(ui.lastPercent(), 100);

  LoadImage(bench().flashImage(), RandomBytes(50, 2));
  ASSERT_TRUE(bench().ProgramFlash());
  EXPECT_EQ(ui.lastPercent(), -1);
}

TEST_F(Memory, ErasedPagesAreSkippedButMarked) {
  StartBoard({});
  // Four 64-byte pages, all 0xFF except byte 200, which lies in the fourth page (bytes 192..255).
  std::vector<uint8_t> bytes(256, 0xFF);
  bytes[200] = 0x12;
  LoadImage(bench().flashImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramFlash());
  const auto host = HostBytes();
  EXPECT_EQ(Count(host, {board::kWriteFlashBlock, 16}), 4) << "only the page holding data";
  // The fourth page starts at byte 192, which is word 0x60.
  EXPECT_TRUE(Contains(host, {0x34, 0x4C, 0x00, 0x60, 0x00}));
  // The skipped all-0xFF pages get the same Programmed mark as the written one.
  for (ImageMark m : Marks(bench().flashImage())) ASSERT_EQ(m, ImageMark::Programmed);
  EXPECT_EQ(BoardFlash()[200], 0x12);
}

// The largest part: the page at byte 0x20000 needs extended address 1 and word address 0.
TEST_F(Memory, PageAbove128KiB) {
  StartBoard({.part = "ATmega256x"}, "ATmega256x");
  // Only byte 0 and the 256 bytes from 0x20000 differ from 0xFF, so only two pages hold data.
  std::vector<uint8_t> bytes(0x20000 + 256, 0xFF);
  const auto tail = RandomBytes(256, 3);
  std::copy(tail.begin(), tail.end(), bytes.begin() + 0x20000);
  bytes[0] = 0x5A;
  LoadImage(bench().flashImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramFlash());
  const auto host = HostBytes();
  // Byte 0x20000 is word 0x10000, which splits into extended address 1 and word address 0x0000.
  EXPECT_TRUE(Contains(host, {0x34, 0x4D, 0x00, 0x01, 0x00, 0x34, 0x4C, 0x00, 0x00, 0x00}));
  // Two 256-byte pages, each sent as four blocks of 64: 2 × 4 = 8.
  EXPECT_EQ(Count(host, {board::kWriteFlashBlock, 64}), 8) << "two pages of 256 bytes in quarters";
  const auto flash = BoardFlash();
  EXPECT_EQ(flash[0], 0x5A);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), flash.begin() + 0x20000));

  ASSERT_TRUE(bench().VerifyFlash());
  // Verify's status is message 1053 with the full image length, 0x20000 + 256 = 131328.
  EXPECT_EQ(ui.statusTexts().back(), FormatMessage(1053, 0x20000 + 256));
}

TEST_F(Memory, EepromInBlocksOf64) {
  StartBoard({});
  const auto bytes = RandomBytes(100, 4);
  LoadImage(bench().eepromImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramEeprom());
  EXPECT_EQ(ui.statusTexts().back(), "Eeprom program: Done (100 bytes programmed)");
  const auto host = HostBytes();
  // 100 bytes go as one 64-byte block and then the remaining 36.
  EXPECT_EQ(Count(host, {board::kWriteEepromBlock, 64}), 1);
  EXPECT_EQ(Count(host, {board::kWriteEepromBlock, 36}), 1);
  const auto eeprom = BoardEeprom();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), eeprom.begin()));
  ASSERT_TRUE(bench().VerifyEeprom());
  EXPECT_EQ(ui.statusTexts().back(), "Eeprom verify: OK (100 bytes verified)");
  EXPECT_TRUE(bench().outcome().eepromVerifyOk);
}

TEST_F(Memory, DelayCodesOfTheProject) {
  struct Case {
    int value;
    uint8_t code;
  };
  // Each pass restarts the board, sets the project delay and expects its matching code on the
  // wire.
  for (const Case c : {Case{5, 0xDC}, Case{40, 0xE7}}) {
    StartBoard({});
    LoadImage(bench().flashImage(), RandomBytes(64, 5));
    SetOptions([&c](ProjectOptions& o) {
      o.delayByte = true;
      o.delayByteValue = c.value;
    });
    ClearTrace();
    ASSERT_TRUE(bench().ProgramFlash());
    EXPECT_TRUE(Contains(HostBytes(), {board::kSetByteDelay, c.code})) << c.value;
    // The board is stopped at the end of each pass, so the next StartBoard begins fresh.
    board->Stop();
  }
}

TEST_F(Memory, PollingFailureInPageModeAndBlockMode) {
  sim::BoardOptions options;
  // The same fault is used for a Flash run and then an Eeprom run; the two runs differ in the
  // boxes they show.
  options.faults.escBlock = 1;
  StartBoard(options);
  LoadImage(bench().flashImage(), RandomBytes(128, 6));
  EXPECT_FALSE(bench().ProgramFlash());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"Connection error", "Error during polling"}));
  EXPECT_EQ(ui.statusTexts().back(), "Error during polling");
  EXPECT_EQ(bench().outcome().program, ProgramResult::Failed);
  board->Stop();

  // The UI is cleared so that the second run's boxes are compared on their own.
  ui.Clear();
  StartBoard(options);
  LoadImage(bench().eepromImage(), RandomBytes(128, 7));
  EXPECT_FALSE(bench().ProgramEeprom());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"Error during polling"})) << "no box from the transfer";
  EXPECT_EQ(ui.statusTexts().back(), "Error during polling");
}

TEST_F(Memory, VerifyDifferenceNamesTheFirstAddress) {
  StartBoard({});
  auto bytes = RandomBytes(300, 8);
  LoadImage(bench().flashImage(), bytes);
  ASSERT_TRUE(bench().ProgramFlash());
  // Flipping every bit of bytes 0x123 and 0x124 after programming makes the image differ from the
  // chip at exactly those two bytes.
  bytes[0x123] ^= 0xFF;
  bytes[0x124] ^= 0xFF;
  LoadImage(bench().flashImage(), bytes);
  ui.Clear();
  EXPECT_FALSE(bench().VerifyFlash());
  // Only the first difference is named, in decimal and hex: 0x123 = 291.
  EXPECT_EQ(ui.statusTexts().back(), "Flash verify: ERROR at byte 291 (0x123)");
  // A verify difference is reported on the status line only, with no box.
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(bench().outcome().firstMismatch, 0x123);
  EXPECT_FALSE(bench().outcome().flashVerifyOk);
  EXPECT_EQ(bench().outcome().verify, VerifyResult::Differs);
  const auto marks = Marks(bench().flashImage());
  // Bytes before the first difference stay Verified, and the second differing byte is Invalid as
  // well.
  EXPECT_EQ(marks[0x122], ImageMark::Verified);
  EXPECT_EQ(marks[0x123], ImageMark::Invalid);
  EXPECT_EQ(marks[0x124], ImageMark::Invalid);
}

TEST_F(Memory, ImageLongerThanThePart) {
  StartBoard({});
  // The image is one 64-byte page longer than the 8192-byte part.
  const auto bytes = RandomBytes(8192 + 64, 9);
  LoadImage(bench().flashImage(), bytes);

  // The scripted Cancel answers the size warning, and the board is expected to still read all
  // erased afterwards.
  ui.Answer(BoxAnswer::Cancel);
  EXPECT_FALSE(bench().ProgramFlash());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Warning: only first 8192 bytes Flash will be processed.");
  EXPECT_EQ(ui.boxes()[0].buttons, BoxButtons::OkCancel);
  EXPECT_EQ(ui.statusTexts().back(), "Programming cancelled");
  const auto erased = BoardFlash();
  EXPECT_TRUE(std::all_of(erased.begin(), erased.end(), [](uint8_t b) { return b == 0xFF; }));

  ui.Answer(BoxAnswer::Ok);
  ASSERT_TRUE(bench().ProgramFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash program: Done (8192 bytes programmed)");
  const auto flash = BoardFlash();
  // Only the part's 8192 bytes are compared, because the chip holds no more.
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), bytes.begin()));

  // The image's bytes beyond the part cannot be verified: verify fails and says which they are.
  int first = 8192;
  while (bytes[static_cast<size_t>(first)] == 0xFF) ++first;
  // first and last bound the non-0xFF image bytes beyond the part, which message 2006 reports
  // together with the part size.
  int last = static_cast<int>(bytes.size()) - 1;
  while (bytes[static_cast<size_t>(last)] == 0xFF) --last;
  EXPECT_FALSE(bench().VerifyFlash());
  EXPECT_EQ(ui.statusTexts().back(), FormatMessage(2006, first, last, 8192));
  // Bytes beyond the part never become Verified.
  EXPECT_EQ(Marks(bench().flashImage()).back(), ImageMark::Invalid);

  // Erased bytes beyond the part are no data: only the part's bytes are compared.
  auto erasedBeyond = bytes;
  std::fill(erasedBeyond.begin() + 8192, erasedBeyond.end(), 0xFF);
  LoadImage(bench().flashImage(), erasedBeyond);
  ASSERT_TRUE(bench().VerifyFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash verify: OK (8192 bytes verified)");
  // The bytes beyond the part stay Invalid even when the verify passes.
  EXPECT_EQ(Marks(bench().flashImage()).back(), ImageMark::Invalid);
}

TEST_F(Memory, CancelBetweenBlocks) {
  StartBoard({});
  ui.CancelAtPercent(10);
  // With no image loaded, the read covers the whole 8192-byte part and is cancelled part way.
  EXPECT_FALSE(bench().ReadFlash());
  const auto texts = ui.statusTexts();
  EXPECT_TRUE(ui.boxes().empty());
  const auto marks = Marks(bench().flashImage());
  EXPECT_EQ(marks.front(), ImageMark::Read);
  EXPECT_EQ(marks.back(), ImageMark::Invalid) << "blocks after the cancel stay unread";
  // The status ends on the cancel and how far the read came, never on a checksum of the
  // bytes that were not read.
  const auto read = std::count(marks.begin(), marks.end(), ImageMark::Read);
  // A count strictly between 0 and 8192 shows that the cancel landed in the middle of the
  // transfer.
  ASSERT_GT(read, 0);
  ASSERT_LT(read, 8192);
  // The count in the status text must equal the number of Read marks.
  EXPECT_EQ(texts.back(), "Flash read cancelled (" + std::to_string(read) + " of 8192 bytes read)");
  EXPECT_FALSE(HasText(texts, FormatMessage(1041, 8192, 8192, bench().flashImage().ImageChecksum())));
}

// The board stops answering in the middle of a read: one box names the command's failure and
// its cause and says what to check; the status line adds what else went wrong.
TEST_F(Memory, LinkFailureMidTransfer) {
  sim::BoardOptions options;
  // The fault option makes the board go quiet partway through the read.
  options.faults.silentAfter = 400;
  StartBoard(options);
  EXPECT_FALSE(bench().ReadFlash());
  // One box only: message 2143 joins the read error with its connection cause, and adds message
  // 2002.
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{FormatMessage(2143, "Error reading Flash: Connection error",
                                                                   LookupMessage(2002))}));
  const std::string status = ui.statusTexts().back();
  // An rfind from position 0 that returns 0 is a prefix test.
  EXPECT_EQ(status.rfind("Flash read: ERROR (", 0), 0u) << status;
  EXPECT_NE(status.find(" - Connection error; Warning: incorrect disconnection"), std::string::npos) << status;
}

TEST_F(Memory, ReadEepromOfAPartWithoutOne) {
  StartBoard({}, "AT89S51");
  EXPECT_FALSE(bench().ReadEeprom());
  EXPECT_EQ(ui.statusTexts().back(), "This device does not have Eeprom on-chip");
  LoadImage(bench().eepromImage(), {1, 2, 3});
  EXPECT_FALSE(bench().VerifyEeprom());
  // Read and verify word their refusals differently, and each is expected verbatim.
  EXPECT_EQ(ui.statusTexts().back(), "This device doesn't have Eeprom on-chip");
  // No host bytes at all: neither refusal reached the board.
  EXPECT_TRUE(HostBytes().empty());
}

TEST_F(Memory, SerialNumberIncrement) {
  StartBoard({});
  // With autoIncAddress 3, the carry runs from address 3 down: 00 FF FF at addresses 1..3 becomes
  // 01 00 00, and bytes 0 and 4 stay as they are.
  LoadImage(bench().eepromImage(), {0x00, 0x00, 0xFF, 0xFF, 0x07});
  SetOptions([](ProjectOptions& o) {
    o.autoIncrement = true;
    o.autoIncAddress = 3;
  });
  ASSERT_TRUE(bench().ProgramEeprom());
  const auto data = bench().eepromImage().data();
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 0x07}));
  const auto marks = Marks(bench().eepromImage());
  EXPECT_EQ(marks[1], ImageMark::Changed);
  EXPECT_EQ(marks[3], ImageMark::Changed);
  EXPECT_EQ(marks[4], ImageMark::Programmed);
  // The board keeps the image as it was programmed, so byte 2 is still 0xFF there.
  EXPECT_EQ(BoardEeprom()[2], 0xFF) << "the part got the number before the increment";
}

// Flash cells can only be cleared by programming: a second image over the first without an
// erase leaves what the chip then holds, and the verify shows where it differs.
TEST_F(Memory, ProgrammingTwiceWithoutEraseShowsOnVerify) {
  StartBoard({});
  LoadImage(bench().flashImage(), std::vector<uint8_t>(128, 0x0F));
  ASSERT_TRUE(bench().ProgramFlash());
  std::vector<uint8_t> second(128, 0x0F);
  second[70] = 0xF0;
  LoadImage(bench().flashImage(), second);
  ASSERT_TRUE(bench().ProgramFlash());
  // Programming only clears bits, so 0x0F followed by 0xF0 leaves 0x0F & 0xF0 = 0x00.
  EXPECT_EQ(BoardFlash()[70], 0x00);
  EXPECT_FALSE(bench().VerifyFlash());
  // Byte 70 is 0x46 in hex.
  EXPECT_EQ(ui.statusTexts().back(), "Flash verify: ERROR at byte 70 (0x46)");
}

// The blank check reaches past 128 KiB with the extended address, as the read does; it is
// sent only where the 128 KiB boundary is crossed. The AT26 parts take the same block read.
TEST_F(Memory, BlankCheckPast128KiB) {
  StartBoard({.part = "ATmega256x"}, "ATmega256x");
  std::vector<uint8_t> bytes(0x20000 + 256, 0xFF);
  // A single non-erased byte at 0x20007 lies in the page beyond 128 KiB.
  bytes[0x20000 + 7] = 0x00;
  LoadImage(bench().flashImage(), bytes);
  ASSERT_TRUE(bench().ProgramFlash());
  // The trace is cleared after programming, so the counts below cover the blank check alone.
  ClearTrace();
  EXPECT_FALSE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is not empty");
  const auto host = HostBytes();
  // The extended address goes out exactly once, where the check crosses 0x20000.
  EXPECT_EQ(Count(host, {0x34, 0x4D, 0x00}), 1);
  // Extended address 1 directly precedes the 64-byte block read of the upper page.
  EXPECT_TRUE(Contains(host, {0x34, 0x4D, 0x00, 0x01, 0x00, board::kReadFlashBlock, 64}));
}

}  // namespace
}  // namespace torvu::testing

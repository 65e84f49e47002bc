// The AT45 DataFlash against the virtual board: both page sizes, the block erase and the
// "power of 2" page-size switch.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "board_fixture.h"

namespace torvu::testing {
namespace {

// The board's DataFlash and raw SPI commands as the wire shows them.
constexpr uint8_t kDfSelect = 'L';
constexpr uint8_t kDfRelease = 'U';
constexpr uint8_t kWrite = '6';
constexpr uint8_t kWriteBlock = '0';
constexpr uint8_t kReadBlock = '1';

const char* const kPowerCycleText = "To complete \"power of 2\" bit programming power cycle the device.";

class DataFlash : public BoardTest {
 protected:
  // Starts a board with `part` and, for binary pages, switches the chip and power-cycles it.
  void StartChip(const std::string& part, bool binaryPages) {
    StartBoard({.part = part}, part);
    if (!binaryPages) return;
    ui.Answer(BoxAnswer::Ok);
    ASSERT_TRUE(bench().ProgramEeprom());
    board->PowerCycle();
    ui.Clear();
  }
};

std::vector<ImageMark> Marks(const MemoryImage& image) { return {image.marks().begin(), image.marks().end()}; }

// The command that programs page `page` from buffer 1, with the page address bytes given.
std::vector<uint8_t> PageProgram(uint8_t a0, uint8_t a1) { return {kWriteBlock, 0x00, 0x04, 0x88, a0, a1, 0x00}; }

TEST_F(DataFlash, RoundTrip) {
  StartChip("AT45DB011D", false);
  const auto bytes = RandomBytes(600, 31);
  LoadImage(bench().flashImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash program: Done (600 bytes programmed)");
  auto host = HostBytes();
  // Three pages of 264 bytes through buffer 1, the last padded; page k at k << 9.
  EXPECT_EQ(Count(host, {kWriteBlock, 0x00, 0x04, 0x84, 0x00, 0x00, 0x00}), 3);
  EXPECT_EQ(Count(host, {kWriteBlock, 0x01, 0x08}), 3);
  EXPECT_TRUE(Contains(host, PageProgram(0x00, 0x04)));
  std::vector<uint8_t> tail(bytes.begin() + 528, bytes.end());
  tail.insert(tail.end(), 264 - 72, 0xFF);
  EXPECT_TRUE(Contains(host, tail));
  EXPECT_FALSE(Contains(host, {0x26, 0x37, 0x23, 0x01})) << "connected at the base speed";
  for (ImageMark m : Marks(bench().flashImage())) ASSERT_EQ(m, ImageMark::Programmed);

  ASSERT_TRUE(bench().VerifyFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash verify: OK (600 bytes verified)");
  EXPECT_EQ(ui.progressTexts().back(), "Verify / Verifying Flash");

  ASSERT_TRUE(bench().ReadFlash());
  const auto data = bench().flashImage().data();
  ASSERT_EQ(data.size(), 0x21000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin()));
  EXPECT_TRUE(std::all_of(data.begin() + 600, data.end(), [](uint8_t b) { return b == 0xFF; }));

  EXPECT_FALSE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is not empty");

  ui.Clear();
  ClearTrace();
  ASSERT_TRUE(bench().ChipErase());
  EXPECT_EQ(ui.statusTexts().back(), "Device erased");
  EXPECT_EQ(bench().outcome().erase, EraseResult::ErasedUnconfirmed) << "an AT45 erase is not one the others go on from";
  EXPECT_EQ(ui.progressTexts().back(), "Erase / Erasing device");
  host = HostBytes();
  EXPECT_EQ(Count(host, {kWriteBlock, 0x00, 0x04, 0x50}), 512 / 8);
  EXPECT_TRUE(Contains(host, {kWriteBlock, 0x00, 0x04, 0x50, 0x03, 0xF0, 0x00})) << "the last block, page 504";

  ASSERT_TRUE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is blank");
  EXPECT_TRUE(ui.boxes().empty());
}

// Pages of 264 bytes at k << 9, or of 256 bytes at k << 8: 300 bytes are two pages, the second
// padded. The read is one continuous read, confirmed by a second CR at 921600 baud only.
TEST_F(DataFlash, BothPageSizes) {
  struct Case {
    bool binary;
    int pageSize;
    uint8_t page1Address;
    int speed;
  };
  for (const Case c : {Case{false, 264, 0x02, 2}, Case{true, 256, 0x01, 1}}) {
    SCOPED_TRACE(c.pageSize);
    StartChip("AT45DB041D", c.binary);
    bench().board().highSpeed = c.speed;
    const uint8_t hi = static_cast<uint8_t>(c.pageSize >> 8);
    const uint8_t lo = static_cast<uint8_t>(c.pageSize);

    // The blank check of the new chip counts 2048 pages in either mode, reading what the array
    // holds: the last chunk is no longer than the others.
    ClearTrace();
    ASSERT_TRUE(bench().BlankCheck());
    auto host = HostBytes();
    EXPECT_TRUE(Contains(host, {'k', 'l', kWriteBlock, 0x00, 0x08, 0xE8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Count(host, {kReadBlock, hi, lo}), 2048);

    const auto bytes = RandomBytes(300, 32);
    LoadImage(bench().flashImage(), bytes);
    ClearTrace();
    ASSERT_TRUE(bench().ProgramFlash());
    host = HostBytes();
    EXPECT_EQ(Count(host, {kWriteBlock, hi, lo}), 2);
    EXPECT_TRUE(Contains(host, PageProgram(0x00, 0x00)));
    EXPECT_TRUE(Contains(host, PageProgram(0x00, c.page1Address)));
    std::vector<uint8_t> second(bytes.begin() + c.pageSize, bytes.end());
    second.insert(second.end(), static_cast<size_t>(2 * c.pageSize - 300), 0xFF);
    EXPECT_TRUE(Contains(host, second));

    ASSERT_TRUE(bench().VerifyFlash());
    EXPECT_EQ(ui.statusTexts().back(), "Flash verify: OK (300 bytes verified)");

    // The read at this speed: 921600 baud has the board confirm the read command once more.
    ClearTrace();
    ASSERT_TRUE(bench().ReadFlash());
    EXPECT_EQ(ui.statusTexts()[ui.statusTexts().size() - 2], "Flash read: OK");
    host = HostBytes();
    EXPECT_TRUE(Contains(host, {kDfRelease, kDfSelect, kWrite, 0x03, kWrite, 0x00, kWrite, 0x00, kWrite, 0x00}));
    const auto data = bench().flashImage().data();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin()));
    EXPECT_EQ(Count(host, {kReadBlock, hi, lo}), 2048);
    // Binary pages hold 2048 x 256 bytes; what the catalogue counts beyond is not read.
    const auto marks = Marks(bench().flashImage());
    EXPECT_EQ(marks[2048 * 256 - 1], ImageMark::Read);
    EXPECT_EQ(marks[2048 * 256], c.binary ? ImageMark::Invalid : ImageMark::Read);

    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), ChipMemory().begin()));

    ui.Clear();
    ASSERT_TRUE(bench().ReadSignatureCommand());
    EXPECT_EQ(ui.statusTexts().back(),
              FormatText("Signature: 1F 24 00 - AT45DB041D, PAGE_LEN=%d bytes.", c.pageSize));
    board->Stop();
  }
}

// The erase goes by blocks of eight pages; in binary page mode the addresses are a bit narrower.
TEST_F(DataFlash, EraseInBinaryPageModeAndCancelled) {
  StartChip("AT45DB011D", true);
  ClearTrace();
  ui.CancelAtPercent(1);
  EXPECT_FALSE(bench().ChipErase());
  EXPECT_EQ(ui.statusTexts().back(), "Erase operation terminated");
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(bench().outcome().erase, EraseResult::Cancelled);
  const auto host = HostBytes();
  const int blocks = Count(host, {kWriteBlock, 0x00, 0x04, 0x50});
  EXPECT_GE(blocks, 2);
  EXPECT_LT(blocks, 64);
  EXPECT_TRUE(Contains(host, {kWriteBlock, 0x00, 0x04, 0x50, 0x00, 0x08, 0x00})) << "page 8 at 8 << 8";
  EXPECT_FALSE(bench().link().connected());
}

// ---------------------------------------------------------------------------------------------
// The "power of 2" page size

TEST_F(DataFlash, PowerOf2Cancelled) {
  StartBoard({.part = "AT45DB011D"}, "AT45DB011D");
  ClearTrace();
  ui.Answer(BoxAnswer::Cancel);
  EXPECT_FALSE(bench().ProgramEeprom());
  ASSERT_EQ(ui.boxes().size(), 1u);
  const MessageBoxRequest question = ui.boxes()[0];
  EXPECT_EQ(question.text, "Set \"power of 2\" bit for AT45 memory?\nThis operation could not be reverted.");
  EXPECT_EQ(question.caption, "Attention!");
  EXPECT_EQ(question.buttons, BoxButtons::OkCancel);
  EXPECT_EQ(question.icon, BoxIcon::Stop);
  EXPECT_EQ(ui.statusTexts().back(), "Set \"power of 2\" bit for AT45 memory was cancelled.");
  EXPECT_FALSE(Contains(HostBytes(), {kWrite, 0x3D}));
}

// The chip takes the new page size only after a power cycle.
TEST_F(DataFlash, PowerOf2NeedsAPowerCycle) {
  StartBoard({.part = "AT45DB011D"}, "AT45DB011D");
  ClearTrace();
  ui.Answer(BoxAnswer::Ok);
  ASSERT_TRUE(bench().ProgramEeprom());
  EXPECT_EQ(bench().outcome().program, ProgramResult::PageSizeSet);
  EXPECT_TRUE(Contains(HostBytes(), {kDfRelease, kDfSelect, kWrite, 0x3D, kWrite, 0x2A, kWrite, 0x80, kWrite, 0xA6,
                                     kDfRelease}));
  const auto statuses = ui.statusTexts();
  EXPECT_TRUE(HasText(statuses, "Seting \"power of 2\" bit for AT45 memory"));
  EXPECT_EQ(statuses.back(), "Set \"power of 2\" bit for AT45 memory is Done!");
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[1].text, kPowerCycleText);
  EXPECT_EQ(ui.boxes()[1].caption, "Done!");
  EXPECT_EQ(ui.boxes()[1].icon, BoxIcon::Information);

  ASSERT_TRUE(bench().ReadSignatureCommand());
  EXPECT_EQ(ui.statusTexts().back(), "Signature: 1F 23 00 - AT45DB011D, PAGE_LEN=264 bytes.");
  board->PowerCycle();
  ASSERT_TRUE(bench().ReadSignatureCommand());
  EXPECT_EQ(ui.statusTexts().back(), "Signature: 1F 23 00 - AT45DB011D, PAGE_LEN=256 bytes.");
}

// The board stops answering at one of the command's steps.
TEST_F(DataFlash, PowerOf2FailurePoints) {
  // Where the host's bytes of a good run put the step.
  StartBoard({.part = "AT45DB011D"}, "AT45DB011D");
  ui.Answer(BoxAnswer::Ok);
  ASSERT_TRUE(bench().ProgramEeprom());
  const auto host = HostBytes();
  const std::vector<uint8_t> command = {kDfRelease, kDfSelect, kWrite, 0x3D};
  const auto at = std::search(host.begin(), host.end(), command.begin(), command.end());
  ASSERT_NE(at, host.end());
  const long release = at - host.begin();
  board->Stop();

  struct Case {
    long silentAfter;
    std::vector<std::string> boxes;
    std::string status;
  };
  const Case cases[] = {
      {release, {}, "Seting \"power of 2\" bit for AT45 memory"},
      {release + 1, {"Protocol Error! Programming fail."}, "Set \"power of 2\" bit for AT45 memory is FAILED!"},
      {release + 10,
       {"Protocol Error! Programming could be failed.", kPowerCycleText, "Warning: incorrect disconnection."},
       "Set \"power of 2\" bit for AT45 memory is Done!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.silentAfter - release);
    sim::BoardOptions options{.part = "AT45DB011D"};
    options.faults.silentAfter = c.silentAfter;
    ui.Clear();
    StartBoard(options, "AT45DB011D");
    ui.Answer(BoxAnswer::Ok);
    EXPECT_FALSE(bench().ProgramEeprom());
    auto boxes = ui.boxTexts();
    boxes.erase(boxes.begin());  // the question
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(ui.statusTexts().back(), c.status);
    if (c.silentAfter > release + 1) {
      EXPECT_TRUE(HasText(ui.statusTexts(), "Seting \"power of 2\" bit for AT45 memory"));
    }
    board->Stop();
  }
}

}  // namespace
}  // namespace torvu::testing

// AT45 DataFlash on the virtual board, through the DataFlash select and raw SPI commands: the
// status register with its page-size bit, buffer 1 writes, buffer to page program, both forms
// of the continuous array read, block erase, identification, the sector lockdown read, and the
// binary page size that takes effect only after a power cycle.
#include "sim/at45_target.h"

#include "part_test.h"

namespace torvu::sim::test {
namespace {

class At45Test : public PartTest {
 protected:
  void RunDataFlash(const std::vector<SpiStep>& steps) { RunSpi(steps, 'L', 'U'); }
};

// AT45DB041D, 2048 pages: 264 bytes with page k at k << 9, or 256 bytes with page k at k << 8.
TEST_F(At45Test, BothPageModesAddressTheirPages) {
  struct Case {
    const char* what;
    bool binaryAtStart;
    bool powerCycleFirst;  // the configuration command is sent, then the power cycled
    std::vector<SpiStep> steps;
    int pageSize;
  };
  const std::vector<Case> cases = {
      {"standard pages",
       false,
       false,
       {
           {"status: ready, 4 Mbit, standard pages", {0xD7}, {0x9C}},
           {"identification", {0x9F}, {0x1F, 0x24, 0x00, 0x00}},
           {"buffer 1 from offset 0", {0x84, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33}, {}},
           {"program page 1 without erase", {0x88, 0x00, 0x02, 0x00}, {}},
           {"continuous read of page 1", {0x03, 0x00, 0x02, 0x00}, {0x11, 0x22, 0x33, 0xFF}},
           {"page 0's last bytes are 262, 263", {0x03, 0x00, 0x01, 0x06}, {0xFF, 0xFF, 0x11, 0x22}},
           {"second form with its four don't-care bytes",
            {0xE8, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},
            {0x11, 0x22, 0x33}},
           {"buffer byte 0 only", {0x84, 0x00, 0x00, 0x00, 0xF0}, {}},
           {"program page 1 again", {0x88, 0x00, 0x02, 0x00}, {}},
           {"only bits that were 1 in both stay", {0x03, 0x00, 0x02, 0x00}, {0x10, 0x22, 0x33}},
           {"block erase of pages 8 to 15", {0x50, 0x00, 0x10, 0x00}, {}},
           {"page 1 kept", {0x03, 0x00, 0x02, 0x00}, {0x10}},
           {"block erase of pages 0 to 7", {0x50, 0x00, 0x00, 0x00}, {}},
           {"page 1 erased", {0x03, 0x00, 0x02, 0x00}, {0xFF, 0xFF}},
           {"sector lockdown register", {0x35, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
           {"configure binary pages", {0x3D, 0x2A, 0x80, 0xA6}, {}},
           {"no effect before a power cycle", {0xD7}, {0x9C}},
           {"buffer 1 again", {0x84, 0x00, 0x00, 0x00, 0x44}, {}},
           {"page 2 still at 2 << 9", {0x88, 0x00, 0x04, 0x00}, {}},
           {"page 2", {0x03, 0x00, 0x04, 0x00}, {0x44}},
       },
       264},
      {"binary pages after a power cycle",
       false,
       true,
       {
           {"status: binary pages", {0xD7}, {0x9D}},
           {"buffer 1 from offset 254", {0x84, 0x00, 0x00, 0xFE, 0x55, 0x66, 0x77}, {}},
           {"program page 1 at 1 << 8", {0x88, 0x00, 0x01, 0x00}, {}},
           {"the buffer wrapped at 256", {0x03, 0x00, 0x01, 0x00}, {0x77, 0xFF}},
           {"page 1's last bytes are 254, 255", {0x03, 0x00, 0x01, 0xFE}, {0x55, 0x66, 0xFF}},
           {"from page 0's end into page 1", {0x03, 0x00, 0x00, 0xFF}, {0xFF, 0x77}},
       },
       256},
      {"binary pages from the start", true, false, {{"status: binary pages", {0xD7}, {0x9D}}}, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Close();
    StartBoard("AT45DB041D", c.binaryAtStart);
    if (c.powerCycleFirst) {
      RunDataFlash({{"configure binary pages", {0x3D, 0x2A, 0x80, 0xA6}, {}}});
      m_board->PowerCycle();
    }
    RunDataFlash(c.steps);
    WithPart<At45Target>([&](At45Target& part) {
      EXPECT_EQ(part.pageSize(), c.pageSize);
      EXPECT_TRUE(part.binaryPagesAfterPowerUp());
      EXPECT_EQ(part.memory().size(), 2048u * c.pageSize);
      return 0;
    });
  }
}

// At 921600 baud the board answers the array read given byte by byte with one more CR; at
// 115200, and for the read given in one SpiWriteBlock, it does not.
TEST_F(At45Test, TheByteWiseArrayReadGetsAnExtraCrAt921600) {
  struct Case {
    uint8_t speedCode;
    speed_t speed;
    Bytes byteWiseReply;
  };
  const Bytes cr4 = {kCr, kCr, kCr, kCr};
  const std::vector<Case> cases = {{1, B115200, cr4}, {2, B921600, Cat(cr4, {kCr})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed == B921600 ? "921600" : "115200");
    host.Close();
    StartBoard("AT45DB041D");
    EXPECT_EQ(host.Exchange({'#', c.speedCode, 0x04, 0x00}, 1), Bytes{kCr});
    ASSERT_TRUE(host.Open(m_board->path(), c.speed));
    EXPECT_EQ(host.Exchange({'U'}, 1), Bytes{kCr});
    EXPECT_EQ(host.Exchange({'L'}, 1), Bytes{kCr});
    host.Send({'6', 0x03, '6', 0x00, '6', 0x00, '6', 0x00});
    EXPECT_EQ(host.Receive(c.byteWiseReply.size() + 1, std::chrono::milliseconds(150)), c.byteWiseReply);
    EXPECT_EQ(host.Exchange({'1', 0x00, 0x02}, 3), (Bytes{0xFF, 0xFF, kCr}));
    EXPECT_EQ(host.Exchange({'U'}, 1), Bytes{kCr});
    EXPECT_EQ(host.Exchange({'L'}, 1), Bytes{kCr});
    host.Send({'0', 0x00, 0x04, 0x03, 0x00, 0x00, 0x00});
    EXPECT_EQ(host.Receive(2, std::chrono::milliseconds(150)), Bytes{kCr});
    EXPECT_EQ(host.Exchange({'U'}, 1), Bytes{kCr});
  }
}

}  // namespace
}  // namespace torvu::sim::test

// AT25 serial EEPROMs on the virtual board, through the raw SPI commands: the write enable
// latch, writes that wrap within their page, write disable, the status register.
#include "sim/at25_target.h"

#include "part_test.h"

namespace torvu::sim::test {
namespace {

class At25Test : public PartTest {};

// An AT25128: 64-byte pages, 0x8000 bytes.
TEST_F(At25Test, WritesNeedTheLatchAndStayInTheirPage) {
  StartBoard("AT25128");
  RunSpi({
      {"status: ready, latch clear", {0x05}, {0x00}},
      {"write without the latch", {0x02, 0x00, 0x00, 0x11, 0x22}, {}},
      {"nothing written", {0x03, 0x00, 0x00}, {0xFF, 0xFF}},
      {"write enable", {0x06}, {}},
      {"latch set", {0x05}, {0x02}},
      {"write disable", {0x04}, {}},
      {"latch clear", {0x05}, {0x00}},
      {"write enable", {0x06}, {}},
      {"write across the page end: 7E, 7F, then 40, 41", {0x02, 0x00, 0x7E, 0xAA, 0xBB, 0xCC, 0xDD}, {}},
      {"the write cleared the latch", {0x05}, {0x00}},
      {"page end", {0x03, 0x00, 0x7E}, {0xAA, 0xBB, 0xFF}},
      {"page start", {0x03, 0x00, 0x40}, {0xCC, 0xDD, 0xFF}},
      {"second write without a new latch", {0x02, 0x00, 0x40, 0x00}, {}},
      {"unchanged", {0x03, 0x00, 0x40}, {0xCC}},
      {"write enable", {0x06}, {}},
      {"an EEPROM byte is overwritten, not ANDed", {0x02, 0x00, 0x40, 0x33}, {}},
      {"rewritten", {0x03, 0x00, 0x40}, {0x33, 0xDD}},
      {"a read wraps at the end of the memory", {0x03, 0x7F, 0xFF}, {0xFF, 0xFF}},
      {"write enable", {0x06}, {}},
      {"protect the upper half", {0x01, 0x08}, {}},
      {"status", {0x05}, {0x08}},
      {"write enable", {0x06}, {}},
      {"write both halves", {0x02, 0x3F, 0xFF, 0x01, 0x02}, {}},
      {"lower half written", {0x03, 0x3F, 0xFF}, {0x01}},
      {"write enable", {0x06}, {}},
      {"upper half protected", {0x02, 0x40, 0x00, 0x05}, {}},
      {"unchanged", {0x03, 0x40, 0x00}, {0xFF}},
  });
  WithPart<At25Target>([](At25Target& part) {
    EXPECT_EQ(part.memory()[0x7E], 0xAA);
    EXPECT_EQ(part.memory()[0x40], 0x33);
    EXPECT_EQ(part.status(), 0x08);
    return 0;
  });
}

}  // namespace
}  // namespace torvu::sim::test

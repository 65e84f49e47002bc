// AT26 serial flash on the virtual board, through the raw SPI commands: identification, write
// enable, page program that only clears bits, the busy spell after program and erase, status
// write (global protect), chip erase.
#include "sim/at26_target.h"

#include <algorithm>

#include "part_test.h"

namespace torvu::sim::test {
namespace {

class At26Test : public PartTest {
 protected:
  // The status reads of one busy spell: busy (with the latch as it is), then ready.
  std::vector<SpiStep> BusySpell(uint8_t ready) {
    std::vector<SpiStep> steps(At26Target::kBusyStatusReads, {"busy", {0x05}, {static_cast<uint8_t>(ready | 0x01)}});
    steps.push_back({"ready", {0x05}, {ready}});
    return steps;
  }
  std::vector<SpiStep> Cat(std::vector<SpiStep> a, const std::vector<SpiStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

// An AT26DF081A: 256-byte pages, 1 MiB.
TEST_F(At26Test, ProgramEraseAndTheBusySpell) {
  StartBoard("AT26DF081A");
  const std::vector<SpiStep> steps = Cat(
      Cat(
          Cat({
                  {"identification", {0x9F}, {0x1F, 0x45, 0x01, 0x00}},
                  {"status: ready, latch clear, WP high", {0x05}, {0x10}},
                  {"program without the latch", {0x02, 0x00, 0x00, 0x00, 0x12}, {}},
                  {"not busy, nothing written", {0x05}, {0x10}},
                  {"write enable", {0x06}, {}},
                  {"latch set", {0x05}, {0x12}},
                  {"program across the page end: FE, FF, then 00", {0x02, 0x00, 0x01, 0xFE, 0x0F, 0xF0, 0x3C}, {}},
                  {"write enable while busy is ignored", {0x06}, {}},
              },
              BusySpell(0x10)),
          Cat({
                  {"page end", {0x03, 0x00, 0x01, 0xFE}, {0x0F, 0xF0, 0xFF}},
                  {"page start, fast read", {0x0B, 0x00, 0x01, 0x00, 0x00}, {0x3C, 0xFF}},
                  {"write enable", {0x06}, {}},
                  {"program over it without erase", {0x02, 0x00, 0x01, 0xFE, 0xF3, 0x3F}, {}},
              },
              BusySpell(0x10))),
      Cat({
              {"only bits that were 1 in both stay", {0x03, 0x00, 0x01, 0xFE}, {0x03, 0x30, 0xFF}},
              {"write enable", {0x06}, {}},
              {"global protect", {0x01, 0x3C}, {}},
              {"protected", {0x05}, {0x1C}},
              {"write enable", {0x06}, {}},
              {"chip erase refused while protected", {0xC7}, {}},
              {"not busy", {0x05}, {0x1E}},
              {"global unprotect", {0x01, 0x00}, {}},
              {"write enable", {0x06}, {}},
              {"chip erase", {0xC7}, {}},
          },
          Cat(BusySpell(0x10), {{"erased", {0x03, 0x00, 0x01, 0xFE}, {0xFF, 0xFF, 0xFF}}})));
  RunSpi(steps);
  WithPart<At26Target>([](At26Target& part) {
    EXPECT_EQ(std::count(part.memory().begin(), part.memory().end(), 0xFF), 0x100000);
    EXPECT_FALSE(part.sectorsProtected());
    return 0;
  });
}

// The board's block reads (the blank check) read the memory at the running address, with
// the bits above 128 KiB from the extended address instruction.
TEST_F(At26Test, BlockReadsFollowTheExtendedAddress) {
  StartBoard("AT26DF081A");
  RunSpi({{"write enable", {0x06}, {}}, {"program at 0x20000", {0x02, 0x02, 0x00, 0x00, 0x5A}, {}}});
  RunSpi(BusySpell(0x10));
  RunSpi({{"write enable", {0x06}, {}}, {"program at 0x00000", {0x02, 0x00, 0x00, 0x00, 0xA5}, {}}});
  RunSpi(BusySpell(0x10));
  Run({
      {"running address 0", {':', 0x00, 0x00}, {kCr}},
      {"block read without the extended address", {'}', 2}, {0xA5, 0xFF}},
      {"extended address 1", {'4', 0x4D, 0x00, 0x01, 0x00}, {kCr}},
      {"running address 0", {':', 0x00, 0x00}, {kCr}},
      {"block read at 0x20000", {'}', 2}, {0x5A, 0xFF}},
  });
}

}  // namespace
}  // namespace torvu::sim::test

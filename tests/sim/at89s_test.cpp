// AT89S parts on the virtual board: byte-wise Flash and EEPROM, signature, lock bits and the
// AT89S8253's fuse byte, through the instruction pass-through and the block commands.
#include "sim/at89s_target.h"

#include "part_test.h"

namespace torvu::sim::test {
namespace {

class At89sTest : public PartTest {};

struct At89sCase {
  const char* part;
  std::vector<Step> steps;
  uint8_t flash0;  // Flash byte 0 afterwards
  uint8_t lockBits;
  uint8_t fuse;
};

TEST_F(At89sTest, InstructionsAndBlocksReachThePart) {
  const Step enable = {"programming enable", {'4', 0xAC, 0x53, 0x00, 0x00}, {kCr}};
  const Step reset = {"ResetEnable", {'+'}, {kCr}};
  const std::vector<At89sCase> cases = {
      {"AT89S52",
       {
           {"no programming mode yet", {'5', 0x28, 0x00, 0x00}, {0xFF}},
           reset,
           enable,
           {"signature 0 at 000", {'5', 0x28, 0x00, 0x00}, {0x1E}},
           {"signature 1 at 100", {'5', 0x28, 0x01, 0x00}, {0x52}},
           {"signature 2 at 200", {'5', 0x28, 0x02, 0x00}, {0x06}},
           {"the AVR signature instruction is none of the part's", {'5', 0x30, 0x00, 0x00}, {0xFF}},
           {"write Flash 0x1FFF", {'4', 0x40, 0x1F, 0xFF, 0x3C}, {kCr}},
           {"read Flash 0x1FFF", {'5', 0x20, 0x1F, 0xFF}, {0x3C}},
           {"write Flash 0", {'4', 0x40, 0x00, 0x00, 0xA5}, {kCr}},
           {"write Flash 0 again without erase", {'4', 0x40, 0x00, 0x00, 0x5F}, {kCr}},
           {"only bits that were 1 in both stay", {'5', 0x20, 0x00, 0x00}, {0x05}},
           {"no lock bit programmed", {'5', 0x24, 0x00, 0x00}, {0x00}},
           {"lock mode level 1: LB1", {'4', 0xAC, 0xE1, 0x00, 0xFF}, {kCr}},
           {"LB1 reads as bit 2", {'5', 0x24, 0x00, 0x00}, {0x04}},
           {"write protected", {'4', 0x40, 0x00, 0x00, 0x00}, {kCr}},
           {"byte 0 kept, still readable", {'5', 0x20, 0x00, 0x00}, {0x05}},
           {"level 2: LB2", {'4', 0xAC, 0xE2, 0x00, 0xFF}, {kCr}},
           {"level 3: LB3", {'4', 0xAC, 0xE3, 0x00, 0xFF}, {kCr}},
           {"LB1 to LB3 read as bits 2 to 4", {'5', 0x24, 0x00, 0x00}, {0x1C}},
           {"read protected", {'5', 0x20, 0x1F, 0xFF}, {0xFF}},
           {"the signature still answers", {'5', 0x28, 0x01, 0x00}, {0x52}},
           {"chip erase", {'4', 0xAC, 0x80, 0x00, 0x00}, {kCr}},
           {"lock bits cleared", {'5', 0x24, 0x00, 0x00}, {0x00}},
           {"Flash erased", {'5', 0x20, 0x1F, 0xFF}, {0xFF}},
           {"write after erase", {'4', 0x40, 0x00, 0x00, 0x42}, {kCr}},
           {"leave programming", {'-'}, {kCr}},
           {"no programming mode", {'5', 0x20, 0x00, 0x00}, {0xFF}},
       },
       0x42,
       0xFF,
       0xFF},
      {"AT89S8253",
       {
           reset,
           enable,
           {"own signature instruction, byte 0", {'5', 0x28, 0x00, 0x30}, {0x1E}},
           {"byte 1", {'5', 0x28, 0x00, 0x31}, {0x73}},
           {"byte 2", {'5', 0x28, 0x00, 0x32}, {0xFF}},
           {"fuses: SerialPrgEn programmed", {'5', 0x21, 0xFF, 0xFF}, {0xFE}},
           {"running address 0", {':', 0x00, 0x00}, {kCr}},
           {"Flash block", {'{', 3, 0x11, 0x22, 0x33}, {kCr}},
           {"EEPROM block goes on at the running address", {'>', 2, 0x44, 0x55}, {kCr}},
           {"running address 0 again", {':', 0x00, 0x00}, {kCr}},
           {"extended address: not the part's", {'4', 0x4D, 0x00, 0x00, 0x00}, {kCr}},
           {"Flash reads back", {'}', 5}, {0x11, 0x22, 0x33, 0xFF, 0xFF}},
           {"EEPROM byte 5 untouched", {'5', 0xA0, 0x00, 0x05}, {0xFF}},
           {"EEPROM byte 3", {'5', 0xA0, 0x00, 0x03}, {0x44}},
           {"EEPROM byte overwritten (it erases first)", {'4', 0xC0, 0x00, 0x03, 0xF0}, {kCr}},
           {"EEPROM byte 3 again", {'5', 0xA0, 0x00, 0x03}, {0xF0}},
           {"Flash byte 0 written over", {'4', 0x40, 0x00, 0x00, 0xF0}, {kCr}},
           {"fuses written: x2 clock programmed too", {'4', 0xAC, 0x1C, 0xFF, 0xFF}, {kCr}},
           {"fuses read back", {'5', 0x21, 0xFF, 0xFF}, {0xFC}},
           {"lock LB1 and LB2 (0 programs)", {'4', 0xAC, 0xE4, 0xFF, 0xFF}, {kCr}},
           {"lock bits read as written", {'5', 0x24, 0xFF, 0xFF}, {0xFC}},
           {"an unprogrammed bit written again stays programmed", {'4', 0xAC, 0xE7, 0xFF, 0xFF}, {kCr}},
           {"still locked", {'5', 0x24, 0xFF, 0xFF}, {0xFC}},
           {"read protected", {'}', 1}, {0xFF}},
       },
       0x10,
       0xFC,
       0xFC},
  };
  for (const At89sCase& c : cases) {
    SCOPED_TRACE(c.part);
    host.Close();
    StartBoard(c.part);
    Run(c.steps);
    WithPart<At89sTarget>([&](At89sTarget& part) {
      EXPECT_EQ(part.flash()[0], c.flash0);
      EXPECT_EQ(part.lockBits(), c.lockBits);
      EXPECT_EQ(part.fuseByte(), c.fuse);
      return 0;
    });
  }
}

}  // namespace
}  // namespace torvu::sim::test

// An ELF file's part and fuse bytes judged against the chosen part: the signature question of
// the window before anything is sent, and the decoding of fuse and lock bytes by the model.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "board_fixture.h"
#include "operations/from_file.h"

namespace torvu::testing {
namespace {

using FromFile = BoardTest;

// The avr-gcc fixture: built for the ATmega16 (signature 1E 94 03).
const std::string kElf = TORVU_FIXTURES_DIR "/images/elf_atmega16.elf";

TEST_F(FromFile, AnElfFileForAnotherPartIsAskedAboutBeforeTheBoardIsTouched) {
  struct Case {
    const char* part;
    bool flash;
    std::optional<BoxAnswer> answer;  // none: no question
    bool programmed;
  };
  const Case cases[] = {
      {"ATmega8/8A", true, BoxAnswer::No, false},
      {"ATmega8/8A", false, BoxAnswer::No, false},
      {"ATmega8/8A", true, BoxAnswer::Yes, true},
      {"ATmega16/16A", true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.flash ? " Flash" : " EEPROM"));
    sim::BoardOptions options;
    options.part = c.part;
    StartBoard(options, c.part);
    MemoryImage& image = c.flash ? bench().flashImage() : bench().eepromImage();
    ASSERT_TRUE(image.LoadImage(kElf));
    ASSERT_TRUE(image.HasData());
    ui.Clear();
    ClearTrace();
    if (c.answer) ui.Answer(*c.answer);
    const bool done = c.flash ? bench().ProgramFlash() : bench().ProgramEeprom();
    EXPECT_EQ(done, c.programmed);
    EXPECT_TRUE(ui.scriptUsedUp());
    const std::vector<std::string> boxes = ui.boxTexts();
    // The question names the file, the part it is built for and the chosen one.
    const std::string question = std::string("'") + kElf +
                                 "' is built for ATmega16/16A (signature 1E 94 03), not for the chosen ATmega8/8A.\n"
                                 "Do you still want to program it?";
    const bool asked = std::find(boxes.begin(), boxes.end(), question) != boxes.end();
    EXPECT_EQ(asked, c.answer.has_value());
    if (!c.programmed) {
      EXPECT_TRUE(HostBytes().empty()) << "nothing was sent";
      EXPECT_EQ(ui.statusTexts().back(), LookupMessage(c.flash ? 1083 : 1094));
    } else {
      const std::vector<uint8_t> flash = BoardFlash();
      EXPECT_TRUE(std::equal(image.data().begin(), image.data().end(), flash.begin()));
    }
    board->Stop();
  }
}

TEST(LockFuseFromElf, TakesWhatTheModelKnowsAndRefusesTheRest) {
  const int mega8 = FindByName("ATmega8/8A");
  const int mega88 = FindByName("ATmega88/88P/88PA");
  struct Case {
    const char* name;
    int device;
    std::vector<uint8_t> fuses;
    std::optional<uint8_t> lock;
    const char* refusal;  // empty: taken
  };
  const Case cases[] = {
      {"both fuse bytes and the lock byte", mega8, {0xE4, 0xD9}, 0xCE, ""},
      {"a third fuse byte, unprogrammed", mega8, {0xE4, 0xD9, 0xFF}, std::nullopt, ""},
      {"a third fuse byte the model lacks", mega8, {0xE4, 0xD9, 0xFE}, std::nullopt,
       "fuse byte 2 of 'x.elf' is 0xFE: it programs bits ATmega8/8A does not have (0x01)"},
      {"extended bits the model lacks", mega88, {0xFF, 0xFF, 0x07}, std::nullopt,
       "fuse byte 2 of 'x.elf' is 0x07: it programs bits ATmega88/88P/88PA does not have (0xF8)"},
      {"lock bits the model lacks", mega8, {}, 0x7F,
       "the lock byte of 'x.elf' is 0x7F: it programs bits ATmega8/8A does not have (0x80)"},
      {"LB2 without LB1", mega8, {}, 0xFD, "the lock byte of 'x.elf' is 0xFD: LB2 programmed without LB1 is no lock mode"},
      {"nothing", mega8, {}, std::nullopt, "'x.elf' holds no fuse or lock bytes"},
      {"not an AVR part", FindByName("AT89S51"), {0xFF}, std::nullopt,
       "AT89S51 takes no fuse and lock bytes from a file: only AVR parts do"},
  };
  for (const Case& c : cases) {
    ElfContents elf;
    elf.fuses = c.fuses;
    elf.lock = c.lock;
    LockFuseSettings settings;
    settings.fuse[20] = true;  // a bit no byte of the file touches keeps its value
    const LockFuseSettings before = settings;
    const std::optional<std::string> refusal = LockFuseFromElf(elf, "x.elf", c.device, settings);
    if (*c.refusal != '\0') {
      EXPECT_EQ(refusal.value_or(""), c.refusal) << c.name;
      EXPECT_EQ(settings, before) << c.name << ": left as it was";
      continue;
    }
    ASSERT_FALSE(refusal.has_value()) << c.name << ": " << *refusal;
    // E4: CKSEL0, CKSEL1, CKSEL3 and SUT0 programmed; D9: BOOTSZ... as the model names them.
    LockFuseSettings expected = before;
    for (int i = 0; i < 16; ++i) expected.fuse[i] = ((i < 8 ? 0xE4 : 0xD9) >> (i % 8) & 1) == 0;
    if (c.lock) {
      expected.lockMode = 1;  // CE: LB1, BLB11 and BLB12 programmed
      expected.bootLock = {false, false, true, true};
    }
    EXPECT_EQ(settings, expected) << c.name;
  }
}

}  // namespace
}  // namespace torvu::testing

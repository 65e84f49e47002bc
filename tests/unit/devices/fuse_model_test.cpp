/*
 * Tests the fuse models: where each model places every fuse bit in the write instruction and in
 * the byte read back, how fuse groups and lock bytes are encoded and decoded, which safe values
 * are applied, and the warning shown before writing bits that can stop a part from being
 * programmed or from running. Models are reached by part name through ModelOfPart or by number
 * through FuseModelAt, and a fuse by its name through FuseIndex. LockFuseSettings carries the
 * settings both ways. EncodeFuseGroup and EncodeLockByte turn them into four instruction bytes,
 * and DecodeFuseGroup and DecodeLockByte fill them from a byte that was read.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "app/fuse_texts.h"
#include "app/messages.h"
#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "scripted_ui.h"

namespace torvu {
namespace {

// Reports an unknown name as a failure but still returns, so the test keeps going.
const FuseModel& ModelOfPart(const char* name) {
  const int index = FindByName(name);
  EXPECT_GE(index, 0) << name;
  return ModelOf(index);
}

int FuseIndex(const FuseModel& model, const std::string& name) {
  for (int i = 0; i < model.fuseCount; ++i) {
    if (name == model.fuseNames[i]) return i;
  }
  // Records the failure and returns 0, so the caller goes on with the first fuse and does not
  // stop.
  ADD_FAILURE() << "no fuse " << name;
  return 0;
}

// Every model that a part uses: names inside the count, and within a group no two fuse bits
// sharing a place.
TEST(FuseModels, EveryUsedModelIsWellFormed) {
  for (const DeviceRecord& d : kDevices) {
    const FuseModel& m = FuseModelAt(d.fuseModel);
    SCOPED_TRACE(d.name);
    // 24 is the largest fuse count a model may have; the AT90PWM216/316 test below shows a model
    // with exactly 24.
    ASSERT_LE(m.fuseCount, 24);
    for (int i = 0; i < m.fuseCount; ++i) ASSERT_NE(m.fuseNames[i], nullptr) << i;
    // A model that has fuses must have its first group present.
    EXPECT_TRUE(m.fuseCount == 0 || m.fuseGroups[0].present);
    for (const FuseGroup& g : m.fuseGroups) {
      if (!g.present) continue;
      for (int i = 0; i < m.fuseCount; ++i) {
        for (int j = 0; j < i; ++j) {
          // Write positions are compared only when the later bit has one; each bit is paired with
          // every earlier bit.
          if (g.writePos[i].present()) {
            EXPECT_FALSE(g.writePos[j].byte == g.writePos[i].byte && g.writePos[j].bit == g.writePos[i].bit)
                << m.fuseNames[i] << " and " << m.fuseNames[j];
          }
          // A negative read position means that this group does not read the bit back.
          if (g.readPos[i] >= 0) {
            EXPECT_NE(g.readPos[j], g.readPos[i]) << m.fuseNames[i];
          }
        }
      }
    }
  }
}

// Encoding then decoding every present group gives the bits back, for every model and many
// random settings; bits that no group holds read unprogrammed.
TEST(FuseModels, EncodeDecodeRoundTripOverEveryModel) {
  // The fixed seed makes the 64 random settings for each model the same on every run.
  std::mt19937 random(7);
  for (int n = 0; n < kFuseModelCount; ++n) {
    const FuseModel& m = FuseModelAt(n);
    if (m.fuseCount == 0) continue;
    SCOPED_TRACE("model " + std::to_string(n));
    for (int round = 0; round < 64; ++round) {
      LockFuseSettings written;
      for (int i = 0; i < kMaxFuseBits; ++i) written.fuse[i] = (random() & 1) != 0;
      LockFuseSettings read;
      // Group numbers run 1..3, while fuseGroups is indexed from 0.
      for (int g = 1; g <= 3; ++g) {
        const FuseGroup& group = m.fuseGroups[g - 1];
        if (!group.present) continue;
        const auto instr = EncodeFuseGroup(m, g, written);
        // The part keeps the data byte and answers it to the read instruction.
        uint8_t stored = 0xFF;
        // This stands in for the part. Starting from 0xFF, each bit the instruction writes, found
        // at its writePos byte and bit, is copied to that bit's readPos in the stored byte.
        for (int i = 0; i < m.fuseCount; ++i) {
          if (!group.writePos[i].present()) continue;
          const bool bit = (instr[group.writePos[i].byte] >> group.writePos[i].bit) & 1;
          stored = static_cast<uint8_t>(bit ? stored | (1 << group.readPos[i]) : stored & ~(1 << group.readPos[i]));
        }
        DecodeFuseGroup(m, g, stored, read);
      }
      for (int i = 0; i < m.fuseCount; ++i) {
        bool held = false;
        for (const FuseGroup& group : m.fuseGroups) held = held || (group.present && group.readPos[i] >= 0);
        // A bit reads back programmed only if some present group reads it and it was written
        // programmed; otherwise it reads false.
        EXPECT_EQ(read.fuse[i], held && written.fuse[i]) << m.fuseNames[i];
      }
    }
  }
}

TEST(FuseModels, StandardAvrEncoding) {
  const FuseModel& m = ModelOfPart("ATmega8/8A");
  LockFuseSettings s;
  s.fuse[FuseIndex(m, "SPIEN")] = true;
  s.fuse[FuseIndex(m, "BOOTSZ0")] = true;
  s.fuse[FuseIndex(m, "CKSEL0")] = true;
  // A programmed fuse is a 0 bit. CKSEL0 clears bit 0 of group 1's data byte, giving 0xFE. SPIEN
  // and BOOTSZ0 together clear bits 1 and 5 of group 2's data byte, giving 0xDD.
  EXPECT_EQ(EncodeFuseGroup(m, 1, s), (std::array<uint8_t, 4>{0xAC, 0xA0, 0xFF, 0xFE}));
  EXPECT_EQ(EncodeFuseGroup(m, 2, s), (std::array<uint8_t, 4>{0xAC, 0xA8, 0xFF, 0xDD}));

  LockFuseSettings locked;
  locked.lockMode = 2;
  locked.bootLock[0] = true;  // BLB01
  locked.bootLock[3] = true;  // BLB12
  // 0xD8 is binary 11011000. Lock mode 2 clears bits 0 and 1, BLB01 clears bit 2 and BLB12 clears
  // bit 5, while bits 3 and 4 stay 1.
  EXPECT_EQ(EncodeLockByte(m, true, locked), (std::array<uint8_t, 4>{0xAC, 0xFF, 0xFF, 0xD8}));
  locked.lockMode = 1;
  // Mode 1 clears only bit 0, giving 0xDA.
  EXPECT_EQ(EncodeLockByte(m, true, locked)[3], 0xDA);
  locked.lockMode = 0;
  // Mode 0 leaves both low bits set, giving 0xDB.
  EXPECT_EQ(EncodeLockByte(m, true, locked)[3], 0xDB);
}

TEST(FuseModels, ExtendedByteOfTheLargestMega) {
  const FuseModel& m = ModelOfPart("ATmega256x");
  const int bodlevel2 = FuseIndex(m, "BODLEVEL2");
  LockFuseSettings s;
  s.fuse[bodlevel2] = true;
  // Programming BODLEVEL2 clears bit 2 of the extended byte, giving 0xFB, and decoding 0xFB
  // programs it again.
  EXPECT_EQ(EncodeFuseGroup(m, 3, s), (std::array<uint8_t, 4>{0xAC, 0xA4, 0x00, 0xFB}));
  LockFuseSettings read;
  DecodeFuseGroup(m, 3, 0xFB, read);
  EXPECT_TRUE(read.fuse[bodlevel2]);
  EXPECT_EQ(EncodeLockByte(m, true, LockFuseSettings{})[1], 0xE0);
}

TEST(FuseModels, Mega162ExtendedBitsStartAtBitOne) {
  const FuseModel& m = ModelOfPart("ATmega162");
  LockFuseSettings s;
  s.fuse[FuseIndex(m, "BODLEVEL0")] = true;
  s.fuse[FuseIndex(m, "M161C")] = true;
  // Together the two fuses clear bits 1 and 4, which gives 0xED.
  EXPECT_EQ(EncodeFuseGroup(m, 3, s)[3], 0xFF & ~0x02 & ~0x10);
}

TEST(FuseModels, PwmUpperByteIsShownButNeverWrittenNorRead) {
  const FuseModel& m = ModelOfPart("AT90PWM216/316");
  EXPECT_EQ(m.fuseCount, 24);
  EXPECT_STREQ(m.fuseNames[19], "_EMPTY_");
  // This part has no third group, so fuses 16..23 are listed but no present group holds them.
  EXPECT_FALSE(m.fuseGroups[2].present);
  LockFuseSettings read;
  DecodeFuseGroup(m, 1, 0x00, read);
  DecodeFuseGroup(m, 2, 0x00, read);
  // Decoding all-zero bytes, where a 0 bit means programmed, still leaves fuses 16..23 false.
  for (int i = 16; i < 24; ++i) EXPECT_FALSE(read.fuse[i]) << i;

  // On the part that has the extended byte, the empty place is neither written nor read.
  const FuseModel& pwm3 = ModelOfPart("AT90PWM2/3");
  ASSERT_TRUE(pwm3.fuseGroups[2].present);
  LockFuseSettings empty;
  empty.fuse[19] = true;
  // Fuse 19, named _EMPTY_, leaves its written bit at 1 even when set, and it reads back false
  // from 0x00, while its neighbour fuse 20 reads programmed.
  EXPECT_EQ(EncodeFuseGroup(pwm3, 3, empty)[3], 0xFF);
  LockFuseSettings back;
  DecodeFuseGroup(pwm3, 3, 0x00, back);
  EXPECT_FALSE(back.fuse[19]);
  EXPECT_TRUE(back.fuse[20]);
}

TEST(FuseModels, LockByteDecoding) {
  const FuseModel& m = ModelOfPart("ATmega8/8A");
  struct Case {
    uint8_t value;
    int mode;
    bool recognised;
  };
  // The mode follows the two low bits: 11 gives 0, 10 gives 1 and 00 gives 2. The pattern 01
  // (0xFD) is no mode, so the call returns false and sets the mode to 0, replacing the 3 set
  // before. 0xC3 has both low bits set, so it is mode 0.
  const Case cases[] = {{0xFF, 0, true}, {0xFE, 1, true}, {0xFC, 2, true}, {0xFD, 0, false}, {0xC3, 0, true}};
  for (const Case& c : cases) {
    LockFuseSettings s;
    s.lockMode = 3;
    EXPECT_EQ(DecodeLockByte(m, c.value, s), c.recognised) << int(c.value);
    EXPECT_EQ(s.lockMode, c.mode) << int(c.value);
  }
  LockFuseSettings s;
  DecodeLockByte(m, 0xC3, s);  // bits 2..5 zero: every boot lock bit programmed
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(s.bootLock[i]);
}

TEST(FuseModels, At89s8253LockAndFuses) {
  const FuseModel& m = ModelOfPart("AT89S8253");
  LockFuseSettings s;
  // Each higher mode clears one more low bit of 0xE7: bit 0, then bits 0 and 1, then bits 0 to 2.
  const uint8_t expected[] = {0xE7, 0xE6, 0xE4, 0xE0};
  for (int mode = 0; mode < 4; ++mode) {
    s.lockMode = mode;
    EXPECT_EQ(EncodeLockByte(m, false, s)[1], expected[mode]) << mode;
  }
  s.fuse[0] = true;  // SerialPrgEn
  EXPECT_EQ(EncodeFuseGroup(m, 1, s), (std::array<uint8_t, 4>{0xAC, 0x1E, 0xFF, 0xFF}));
}

TEST(FuseModels, CanReadFollowsTheLockReadInstruction) {
  for (const char* name : {"AT25128", "AT26F004", "AT45DB041D", "AT86RF401", "AT89S2051", "AT89S4051"}) {
    LockFuseSettings s;
    s.canRead = true;
    // For these parts the safe values clear canRead, even when it was set before.
    ApplySafeFuseValues(ModelOfPart(name), s);
    EXPECT_FALSE(s.canRead) << name;
  }
  for (const char* name : {"ATmega8/8A", "AT89S51", "AT89S8253", "ATtiny13/13A"}) {
    LockFuseSettings s;
    ApplySafeFuseValues(ModelOfPart(name), s);
    // For these parts canRead ends up true.
    EXPECT_TRUE(s.canRead) << name;
  }
}

TEST(FuseModels, SafeValuesFollowTheRules) {
  const FuseModel& m = ModelOfPart("AT89S8253");
  LockFuseSettings s;
  s.fuse[3] = true;
  s.fuse[1] = true;
  // Fuse 0 (SerialPrgEn on this part) is set, fuse 3 (Extern Clock En) is cleared, and fuse 1
  // stays set.
  ApplySafeFuseValues(m, s);
  EXPECT_TRUE(s.fuse[0]);
  EXPECT_TRUE(s.fuse[1]);
  EXPECT_FALSE(s.fuse[3]);
}

class FuseWarnings : public ::testing::Test {
 protected:
  // Warning texts come from the catalogue in the current language, so each test begins and ends in
  // English.
  void SetUp() override { SetRussian(false); }
  void TearDown() override { SetRussian(false); }
  testing::ScriptedUserInterface ui;
};

TEST_F(FuseWarnings, Mega8WithoutSpienAndExternalClock) {
  const FuseModel& m = ModelOfPart("ATmega8/8A");
  LockFuseSettings s;
  // On this part the first four fuses bring the external-clock paragraph, and leaving SPIEN
  // unprogrammed adds its own line.
  for (int i = 0; i < 4; ++i) s.fuse[i] = true;
  // The scripted interface answers the next box with No, so CheckFuseWarnings returns false; with
  // Yes it returns true.
  ui.Answer(BoxAnswer::No);
  EXPECT_FALSE(CheckFuseWarnings(m, s, ui, BoxOwner::ActiveDialog));
  ASSERT_EQ(ui.boxes().size(), 1u);
  const MessageBoxRequest box = ui.boxes()[0];
  EXPECT_EQ(box.text,
            "Warning: some of fuse bits you are going to program can make this device not programmable by serial "
            "programmers or not operating under some conditions:"
            "\n  -  SPIEN should be programmed"
            "\nCKSELx: The clock selection fuses settings will allow the device to operate only with external clock "
            "source. Crystal resonator will not work."
            "\nContinue?");
  EXPECT_EQ(box.caption, "Warning");
  EXPECT_EQ(box.buttons, BoxButtons::YesNo);
  EXPECT_EQ(box.icon, BoxIcon::Question);
  EXPECT_EQ(box.defaultAnswer, BoxAnswer::No);

  ui.Answer(BoxAnswer::Yes);
  EXPECT_TRUE(CheckFuseWarnings(m, s, ui, BoxOwner::ActiveDialog));
}

TEST_F(FuseWarnings, SafeSettingsAskNothing) {
  LockFuseSettings s;
  s.fuse[13] = true;
  EXPECT_TRUE(CheckFuseWarnings(ModelOfPart("ATmega8/8A"), s, ui, BoxOwner::ActiveDialog));
  // An unprogrammed SPIEN would warn on this part, so fuse 13 must be SPIEN. No box is requested
  // at all.
  EXPECT_TRUE(ui.texts().empty());
}

// The ATtiny13 has no clock rule (its first fuses are not CKSEL0..3): it warns only about the
// bits that end serial programming, SPIEN unprogrammed, RSTDISBL or DWEN programmed.
TEST_F(FuseWarnings, Tiny13WarnsOnlyAboutTheBitsThatEndSerialProgramming) {
  const FuseModel& m = ModelOfPart("ATtiny13/13A");
  const auto at = [&m](std::string_view name) {
    for (int i = 0; i < m.fuseCount; ++i) {
      if (name == m.fuseNames[i]) return i;
    }
    return -1;
  };
  const int spien = at("SPIEN"), rstdisbl = at("RSTDISBL"), dwen = at("DWEN");
  ASSERT_GE(spien, 0);
  ASSERT_GE(rstdisbl, 0);
  ASSERT_GE(dwen, 0);
  // Stepping by 7 tests one setting in seven of all 2^fuseCount, which still mixes every bit while
  // keeping the loop short.
  for (uint32_t bits = 0; bits < (1u << m.fuseCount); bits += 7) {
    LockFuseSettings s;
    for (int i = 0; i < m.fuseCount; ++i) s.fuse[i] = ((bits >> i) & 1) != 0;
    // The rule being tested: a warning appears exactly when SPIEN is unprogrammed, or RSTDISBL or
    // DWEN is programmed.
    const bool dangerous = !s.fuse[spien] || s.fuse[rstdisbl] || s.fuse[dwen];
    EXPECT_EQ(FuseWarningText(m, s).empty(), !dangerous) << bits;
    EXPECT_EQ(FuseWarningText(m, s).find("CKSELx"), std::string::npos) << bits;
  }
}

// Every model that has a bit which takes serial programming away warns about it, with the
// one question and No as its answer by default: programmed RSTDISBL and DWEN, unprogrammed
// SPIEN (SerialPrgEn on the AT89S8253). Safe values of the same bits ask nothing.
TEST_F(FuseWarnings, EveryBitThatEndsSerialProgrammingWarnsInEveryModel) {
  struct Rule {
    const char* name;
    bool dangerousWhenProgrammed;
  };
  const Rule rules[] = {{"RSTDISBL", true}, {"DWEN", true}, {"SPIEN", false}, {"SerialPrgEn", false}};
  int checked = 0;
  for (int model = 0; model < kFuseModelCount; ++model) {
    const FuseModel& m = FuseModelAt(model);
    for (int i = 0; i < m.fuseCount; ++i) {
      for (const Rule& rule : rules) {
        // Skips any fuse that has no name or a name other than this rule's.
        if (m.fuseNames[i] == nullptr || std::string_view(rule.name) != m.fuseNames[i]) continue;
        SCOPED_TRACE(std::to_string(model) + " " + rule.name);
        // Every other bit at its safe value, so this bit alone decides.
        LockFuseSettings s;
        ApplySafeFuseValues(m, s);
        s.fuse[0] = false;  // no external-clock paragraph
        // The bit's safe value alone must give an empty text.
        s.fuse[i] = !rule.dangerousWhenProgrammed;
        EXPECT_EQ(FuseWarningText(m, s), "");
        s.fuse[i] = rule.dangerousWhenProgrammed;
        // The text is heading 1001, then one line from 1002 or 1003 naming the bit, then closing
        // 1004.
        const std::string expected = std::string(LookupMessage(1001)) +
                                     FormatMessage(rule.dangerousWhenProgrammed ? 1002 : 1003, rule.name) +
                                     LookupMessage(1004);
        EXPECT_EQ(FuseWarningText(m, s), expected);
        ++checked;
      }
    }
  }
  // More than 40 matches shows the name lookups found these bits across many models, so the loop
  // did not pass without checking anything.
  EXPECT_GT(checked, 40);
}

TEST_F(FuseWarnings, Mega8RstdisblAsksAndNoKeepsItUnwritten) {
  const FuseModel& m = ModelOfPart("ATmega8/8A");
  LockFuseSettings s;
  ApplySafeFuseValues(m, s);
  s.fuse[15] = true;  // RSTDISBL
  ui.Answer(BoxAnswer::No);
  EXPECT_FALSE(CheckFuseWarnings(m, s, ui, BoxOwner::ActiveDialog));
  ASSERT_EQ(ui.boxes().size(), 1u);
  // Answering No returns false, so the caller leaves the fuses unwritten.
  EXPECT_NE(ui.boxes()[0].text.find("\n  -  RSTDISBL should be unprogrammed"), std::string::npos);
  EXPECT_EQ(ui.boxes()[0].defaultAnswer, BoxAnswer::No);
}

TEST_F(FuseWarnings, RulesOfTheOddModels) {
  LockFuseSettings none;
  // With no bit set, the ATtiny26 warns that SPIEN should be programmed. Setting fuse 11 below
  // silences that, so fuse 11 is its SPIEN.
  const std::string tiny26 = FuseWarningText(ModelOfPart("ATtiny26"), none);
  EXPECT_NE(tiny26.find("\n  -  SPIEN should be programmed"), std::string::npos);
  LockFuseSettings spien;
  spien.fuse[11] = true;
  EXPECT_EQ(FuseWarningText(ModelOfPart("ATtiny26"), spien), "");

  LockFuseSettings external;
  external.fuse[0] = true;  // SerialPrgEn
  external.fuse[3] = true;  // Extern Clock En
  // On this part fuse 0 is SerialPrgEn rather than a clock bit, so no CKSELx paragraph appears.
  // The programmed Extern Clock En gets an "unprogrammed" line instead.
  EXPECT_EQ(FuseWarningText(ModelOfPart("AT89S8253"), external),
            std::string(LookupMessage(1001)) + "\n  -  Extern Clock En should be unprogrammed" + "\nContinue?");
}

TEST(LockModeTexts, AvrAndOtherParts) {
  // With no fixture here, the test sets the global flag itself and returns it to English at the
  // end.
  SetRussian(false);
  EXPECT_EQ(LockModeText(true, 0), "No");
  EXPECT_EQ(LockModeText(true, 2), "LB1+LB2: R&&W protect");
  // The first argument picks the list: with true, mode 3 is marked as for 89S parts only, and with
  // false, mode 0 reads "No locking".
  EXPECT_EQ(LockModeText(true, 3), "LB1+LB2+LB3 (89S only)");
  EXPECT_EQ(LockModeText(false, 0), "No locking");
  EXPECT_EQ(LockModeText(false, 3), "LB1+LB2+LB3");
  SetRussian(true);
  EXPECT_EQ(LockModeText(true, 1), "LB1: Защита от записи");
  SetRussian(false);
}

}  // namespace
}  // namespace torvu

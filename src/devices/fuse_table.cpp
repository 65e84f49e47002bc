// The lock and fuse bit models, indexed by the fuseModel field of a part. Most AVR models
// follow one layout (Avr below); a model that differs says how beside its row.
#include "devices/fuse_model.h"

#include <initializer_list>
#include <string_view>

namespace torvu {
namespace {

constexpr bool kBootLocks = true;
constexpr bool kNoBootLocks = false;
constexpr LockRead kNoLockRead{};

constexpr FuseModel WithNames(FuseModel m, std::initializer_list<const char*> names) {
  int i = 0;
  for (const char* name : names) m.fuseNames[i++] = name;
  m.fuseCount = i;
  for (FuseGroup& g : m.fuseGroups) {
    for (int b = 0; b < kMaxFuseBits; ++b) {
      g.writePos[b] = BitPos{};
      g.readPos[b] = -1;
    }
  }
  return m;
}

// The AVR layout: lock byte AC FF FF FF with LB1, LB2 and the boot lock bits in byte 3, read
// by 58 00 00; fuse bit i is bit i mod 8 of fuse byte i div 8 (low, high, extended), written
// in byte 3 and read back at the same bit; SPIEN (bit 13) must stay programmed.
constexpr FuseModel Avr(int groupCount, bool bootLocks, std::initializer_list<const char*> names) {
  FuseModel m = WithNames(FuseModel{}, names);
  m.lockWrite = {0xAC, 0xFF, 0xFF, 0xFF};
  m.lockWritePos = {BitPos{3, 0}, BitPos{3, 1}, BitPos{}};
  m.lockRead = LockRead{true, {0x58, 0x00, 0x00}, {0, 1, -1}};
  constexpr std::array<std::array<uint8_t, 4>, 3> kWrite = {{{0xAC, 0xA0, 0xFF, 0xFF},
                                                             {0xAC, 0xA8, 0xFF, 0xFF},
                                                             {0xAC, 0xA4, 0xFF, 0xFF}}};
  constexpr std::array<std::array<uint8_t, 3>, 3> kRead = {{{0x50, 0x00, 0x00},
                                                            {0x58, 0x08, 0x00},
                                                            {0x50, 0x08, 0x00}}};
  for (int g = 0; g < groupCount; ++g) {
    m.fuseGroups[g].present = true;
    m.fuseGroups[g].writeInstr = kWrite[g];
    m.fuseGroups[g].readInstr = kRead[g];
  }
  for (int i = 0; i < m.fuseCount; ++i) {
    const int g = i / 8;
    // "_EMPTY_" holds a place in the list; there is no bit behind it.
    if (g >= groupCount || kEmptyFusePlace == m.fuseNames[i]) continue;
    m.fuseGroups[g].writePos[i] = BitPos{3, static_cast<int8_t>(i % 8)};
    m.fuseGroups[g].readPos[i] = static_cast<int8_t>(i % 8);
  }
  m.fuseWarning[13] = +1;
  if (bootLocks) {
    m.bootLockCount = 4;
    m.bootLockBit = {2, 3, 4, 5};
    m.bootLockNames = {"BLB01", "BLB02", "BLB11", "BLB12"};
  }
  return m;
}

constexpr FuseModel SpienWarningAt(int bit, FuseModel m) {
  m.fuseWarning = {};
  m.fuseWarning[bit] = +1;
  return m;
}

constexpr FuseModel WithoutWarnings(FuseModel m) {
  m.fuseWarning = {};
  return m;
}

// Fuse bits 16 and up sit from `firstBit` on in the extended byte.
constexpr FuseModel ExtendedFromBit(int firstBit, FuseModel m) {
  FuseGroup& g = m.fuseGroups[2];
  for (int i = 16; i < m.fuseCount; ++i) {
    const auto bit = static_cast<int8_t>(i - 16 + firstBit);
    g.writePos[i] = BitPos{3, bit};
    g.readPos[i] = bit;
  }
  return m;
}

constexpr FuseModel WithHighWrite(std::array<uint8_t, 4> high, FuseModel m) {
  m.fuseGroups[1].writeInstr = high;
  return m;
}

constexpr FuseModel WithWrites(std::array<uint8_t, 4> lock, std::array<uint8_t, 4> low, std::array<uint8_t, 4> high,
                               std::array<uint8_t, 4> extended, FuseModel m) {
  m.lockWrite = lock;
  m.fuseGroups[0].writeInstr = low;
  m.fuseGroups[1].writeInstr = high;
  m.fuseGroups[2].writeInstr = extended;
  return m;
}

// Parts without fuse bits and without boot lock bits.
constexpr FuseModel LockOnly(std::array<uint8_t, 4> lock, std::array<BitPos, 3> positions, LockRead read) {
  FuseModel m = WithNames(FuseModel{}, {});
  m.lockWrite = lock;
  m.lockWritePos = positions;
  m.lockRead = read;
  return m;
}

// The level instructions of these parts cannot be made from their all-ones template.
constexpr FuseModel WithLevelInLockWrite(FuseModel m) {
  m.lockLevels = LockLevelCode::LevelInLockWrite;
  return m;
}

// Four fuse bits in one group at bits 0 to 3 of byte 1; the lock positions run LB3, LB2, LB1.
// The lock byte's bits are decoded by the lock and fuse read itself.
constexpr FuseModel At89s8253() {
  FuseModel m = WithNames(FuseModel{}, {"SerialPrgEn", "x2 Clock En", "UsrRowPrgEn", "Extern Clock En"});
  m.lockWrite = {0xAC, 0xE7, 0xFF, 0xFF};
  m.lockWritePos = {BitPos{1, 2}, BitPos{1, 1}, BitPos{1, 0}};
  m.lockRead = LockRead{true, {0x24, 0xFF, 0xFF}, {-1, -1, -1}};
  FuseGroup& g = m.fuseGroups[0];
  g.present = true;
  g.writeInstr = {0xAC, 0x1F, 0xFF, 0xFF};
  g.readInstr = {0x21, 0xFF, 0xFF};
  for (int i = 0; i < 4; ++i) {
    g.writePos[i] = BitPos{1, static_cast<int8_t>(i)};
    g.readPos[i] = static_cast<int8_t>(i);
  }
  m.fuseWarning[0] = +1;
  m.fuseWarning[3] = -1;
  return m;
}

}  // namespace

constexpr std::array<FuseModel, kFuseModelCount> kFuseModelTable = {{
    /* 0 */ LockOnly({0xAC, 0xE0, 0x00, 0x00}, {{{1, 1}, {1, 2}, {}}}, kNoLockRead),  // AT25, AT26, AT45
    /* 1 */ LockOnly({0xAC, 0xE0, 0x00, 0x00}, {{{1, 0}, {1, 1}, {3, 0}}}, {true, {0x24, 0x00, 0x00}, {2, 3, 4}}),  // AT89S51/52
    /* 2 */ FuseModel{},  // no part uses it
    /* 3 */ FuseModel{},  // no part uses it
    /* 4 */ FuseModel{},  // no part uses it
    /* 5 */ FuseModel{},  // no part uses it
    /* 6 */ FuseModel{},  // no part uses it
    /* 7 */ FuseModel{},  // no part uses it
    /* 8 */ FuseModel{},  // no part uses it
    /* 9 */ FuseModel{},  // no part uses it
    /* 10 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "BODEN", "BODLEVEL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "JTAGEN", "OCDEN", "WDTON", "M103C"}),
    /* 11 */ FuseModel{},  // no part uses it
    /* 12 */ Avr(2, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "BODEN", "BODLEVEL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "WDTON", "RSTDISBL"}),
    /* 13 */ Avr(2, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "BODEN", "BODLEVEL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "JTAGEN", "OCDEN"}),
    /* 14 */ SpienWarningAt(11, Avr(2, kNoBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOPT", "PLLCK", "BODEN", "BODLEVEL", "EESAVE", "SPIEN", "RSTDISBL"})),  // warning +1 on bit 11 (SPIEN) instead of bit 13
    /* 15 */ FuseModel{},  // no part uses it
    /* 16 */ Avr(2, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "BODEN", "BODLEVEL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "JTAGEN", "OCDEN"}),
    /* 17 */ Avr(2, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "BODEN", "BODLEVEL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "WDTON", "S8515C"}),
    /* 18 */ Avr(2, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "BODEN", "BODLEVEL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "WDTON", "S8535C"}),
    /* 19 */ ExtendedFromBit(1, Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV16", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "JTAGEN", "OCDEN", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "M161C"})),  // group 3: bits 16 to 19 are bits 1 to 4 of the extended byte (write and read)
    /* 20 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "BODEN", "BODLEVEL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "JTAGEN", "OCDEN", "WDTON", "M103C"}),
    /* 21 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "JTAGEN", "OCDEN", "RSTDISBL", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2"}),
    /* 22 */ LockOnly({0xAC, 0xE0, 0x00, 0x00}, {{{1, 1}, {1, 2}, {}}}, kNoLockRead),  // AT86RF401
    /* 23 */ WithoutWarnings(Avr(2, kNoBootLocks,
        {"CKSEL0", "CKSEL1", "SUT0", "SUT1", "CKDIV8", "WDTON", "EESAVE", "SPIEN", "RSTDISBL", "BODLEVEL0", "BODLEVEL1", "DWEN", "SPMEN"})),  // no fuse warning
    /* 24 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "RSTDISBL", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "WDTON", "SPIEN", "EESAVE", "DWEN", "SPMEN"}),
    /* 25 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "EESAVE", "WDTON", "SPIEN", "DWEN", "RSTDISBL", "SELFPRGEN"}),
    /* 26 */ WithHighWrite({0xAC, 0xA8, 0x00, 0xFF}, Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "EESAVE", "WDTON", "SPIEN", "DWEN", "RSTDISBL", "BOOTRST", "BOOTSZ0", "BOOTSZ1"})),  // group 2 write AC A8 00 FF
    /* 27 */ FuseModel{},  // no part uses it
    /* 28 */ WithLevelInLockWrite(LockOnly({0xAC, 0xFF, 0xFF, 0x00}, {{{1, 5}, {1, 6}, {1, 7}}}, kNoLockRead)),  // AT89S2051/4051
    /* 29 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "JTAGEN", "OCDEN", "TA0SEL", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2"}),
    /* 30 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "JTAGEN", "OCDEN", "RSTDISBL", "BODLEVEL0", "BODLEVEL1"}),
    /* 31 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "EESAVE", "WDTON", "SPIEN", "DWEN", "RSTDISBL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "_EMPTY_", "PSCRV", "PSC0RB", "PSC1RB", "PSC2RB"}),
    /* 32 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "JTAGEN", "OCDEN", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2"}),
    /* 33 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "JTAGEN", "OCDEN", "RSTDISBL", "BODLEVEL0", "BODLEVEL1"}),
    /* 34 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "EESAVE", "WDTON", "SPIEN", "DWEN", "RSTDISBL", "SELFPRGEN"}),
    /* 35 */ WithWrites({0xAC, 0xE0, 0x00, 0xFF}, {0xAC, 0xA0, 0x00, 0xFF}, {0xAC, 0xA8, 0x00, 0xFF}, {0xAC, 0xA4, 0x00, 0xFF},
        Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "JTAGEN", "OCDEN", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2"})),  // lock write AC E0 00 FF; group writes AC A0 00 FF, AC A8 00 FF, AC A4 00 FF
    /* 36 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "EESAVE", "WDTON", "SPIEN", "DWEN", "RSTDISBL", "SELFPRGEN"}),
    /* 37 */ At89s8253(),
    /* 38 */ Avr(2, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "EESAVE", "WDTON", "SPIEN", "DWEN", "RSTDISBL", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "_EMPTY_", "PSCRV", "PSC0RB", "PSC1RB", "PSC2RB"}),  // group 3 absent: bits 16 to 23 are shown but neither written nor read
    /* 39 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "EESAVE", "WDTON", "SPIEN", "DWEN", "RSTDISBL", "SELFPRGEN"}),
    /* 40 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "RSTDISBL", "DWEN", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "HWBE"}),
    /* 41 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "DWEN", "RSTDISBL", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "PSCRVB", "PSCRVA", "PSCRB"}),
    /* 42 */ Avr(3, kBootLocks,
        {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "CKOUT", "CKDIV8", "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN", "JTAGEN", "OCDEN", "BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "HWBE"}),
}};

namespace {

// Bits that end serial programming wherever a model has them: without SPIEN (or the AT89S8253's
// SerialPrgEn) programmed the part no longer answers, and a programmed RSTDISBL (the reset pin
// becomes an I/O pin) or DWEN (the reset pin carries debugWIRE) takes away the reset that
// serial programming starts with. Each keeps the rule of its safe value in every model.
struct LockoutBit {
  std::string_view name;
  int8_t rule;
};
constexpr LockoutBit kLockoutBits[] = {{"SPIEN", +1}, {"SerialPrgEn", +1}, {"RSTDISBL", -1}, {"DWEN", -1}};

constexpr std::array<FuseModel, kFuseModelCount> WithLockoutRules(std::array<FuseModel, kFuseModelCount> models) {
  for (FuseModel& m : models) {
    for (int i = 0; i < m.fuseCount; ++i) {
      if (m.fuseNames[i] == nullptr) continue;
      for (const LockoutBit& bit : kLockoutBits) {
        if (bit.name == m.fuseNames[i]) m.fuseWarning[i] = bit.rule;
      }
    }
  }
  return models;
}

}  // namespace

const std::array<FuseModel, kFuseModelCount> kFuseModels = WithLockoutRules(kFuseModelTable);

}  // namespace torvu

/*
 * Tests the static device table kDevices against the fuse models and against the lookups built on
 * the table. One test walks every row and checks the rules each family keeps for kind, page size,
 * memory sizes, signature and fuse model. The other tests check the order of parts within a
 * family, lookup by signature and by device number, and the conversion of project delay values
 * into codes. Each failure names its row or case through SCOPED_TRACE or a streamed message.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"

namespace torvu {
namespace {

// One walk over every row; a failure names the row.
TEST(Catalogue, EveryRowIsConsistent) {
  std::set<std::string> names;
  for (int i = 0; i < kDeviceCount; ++i) {
    const DeviceRecord& d = kDevices[i];
    // SCOPED_TRACE adds the row's index and name to every failure until this pass of the loop
    // ends.
    SCOPED_TRACE(std::to_string(i) + " " + d.name);
    EXPECT_TRUE(names.insert(d.name).second) << "duplicate name";
    // Because names are unique, FindByName must give back this very row.
    EXPECT_EQ(FindByName(d.name), i);
    ASSERT_GE(d.fuseModel, 0);
    ASSERT_LT(d.fuseModel, kFuseModelCount);
    const FuseModel& model = FuseModelAt(d.fuseModel);
    // Every model that a part uses has a nonzero first lock-write byte.
    EXPECT_NE(model.lockWrite[0], 0) << "the part's fuse model is empty";
    EXPECT_EQ(d.noSync, 0);
    switch (d.family) {
      case DeviceFamily::ATtiny:
      case DeviceFamily::AT90:
      case DeviceFamily::ATmega:
      case DeviceFamily::ATA:
        EXPECT_EQ(d.kind, PartKind::Avr);
        ASSERT_GT(d.pageSize, 0);
        // Here pageSize counts two-byte units, so a pageSize of 64 means 128-byte pages, and the
        // flash size must be a whole number of such pages.
        EXPECT_EQ(d.flashSize % (2 * d.pageSize), 0) << "a page is 2 x pageSize bytes";
        EXPECT_EQ(d.signature[0], 0x1E);
        EXPECT_GT(model.fuseCount, 0);
        break;
      case DeviceFamily::AT45:
      case DeviceFamily::AT26:
        // DataFlash and AT26 parts count pageSize in bytes and all use fuse model 0.
        EXPECT_EQ(d.flashSize % d.pageSize, 0);
        EXPECT_EQ(d.signature[0], 0x1F);
        EXPECT_EQ(d.fuseModel, 0);
        EXPECT_EQ(d.kind, d.family == DeviceFamily::AT45 ? PartKind::At45 : PartKind::At26);
        if (d.family == DeviceFamily::AT45) EXPECT_EQ(d.eepromSize, 0) << "its page-address shift has a field of its own";
        break;
      case DeviceFamily::AT25:
        EXPECT_EQ(d.kind, PartKind::At25);
        // AT25 parts have no flash; their memory is counted in eepromSize.
        EXPECT_EQ(d.flashSize, 0);
        EXPECT_EQ(d.eepromSize % d.pageSize, 0);
        break;
      case DeviceFamily::AT89S:
      case DeviceFamily::AT86:
        EXPECT_EQ(d.pageSize, 0);
        EXPECT_EQ(d.signature[0], 0x1E);
        // The 8051 parts are of the 8051 kinds; the AT86RF401 is programmed as an AVR part.
        if (d.family == DeviceFamily::AT86) {
          EXPECT_EQ(d.kind, PartKind::Avr);
        } else {
          EXPECT_TRUE(d.kind == PartKind::At89s || d.kind == PartKind::At89s8253);
        }
        break;
    }
    // No part takes the alternative programming enable; only a DataFlash has a page-address
    // shift.
    EXPECT_NE(d.quirk, DeviceQuirk::AltProgrammingEnable);
    if (d.kind == PartKind::At45) {
      EXPECT_GE(d.pageAddressShift, 1);
      EXPECT_LE(d.pageAddressShift, 3);
    } else {
      EXPECT_EQ(d.pageAddressShift, 0);
    }
    // Device numbers are unique but for the pair the catalogue gives the same number.
    for (int j = 0; j < i; ++j) {
      if (kDevices[j].deviceNo == d.deviceNo) {
        EXPECT_EQ(d.deviceNo, 61) << "shares its number with " << kDevices[j].name;
      }
    }
  }
}

TEST(Catalogue, FamiliesListInTableOrder) {
  const char* at90[] = {"AT90PWM1/2B/3B", "AT90PWM2/3",  "AT90PWM216/316", "AT90PWM81",
                        "AT90CAN32",      "AT90CAN64",   "AT90CAN128",     "AT90USB82",
                        "AT90USB162",     "AT90USB64x",  "AT90USB128x"};
  const int family = static_cast<int>(DeviceFamily::AT90);
  // A selection position in the AT90 family maps to a table index, and PositionInFamily maps that
  // index back to the same position.
  for (int pos = 0; pos < 11; ++pos) {
    const int index = IndexFromSelection(family, pos);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(kDevices[index].name, at90[pos]);
    EXPECT_EQ(PositionInFamily(index), pos);
  }
  // A position past the family's last part gives -1, and so does a negative one.
  EXPECT_EQ(IndexFromSelection(family, 11), -1);
  EXPECT_EQ(IndexFromSelection(family, -1), -1);

  int counts[kFamilyCount] = {};
  // Counts rows by the integer value of their family. The expected counts add up to 97 rows.
  for (const DeviceRecord& d : kDevices) ++counts[static_cast<int>(d.family)];
  const int expected[kFamilyCount] = {6, 6, 7, 1, 5, 11, 15, 42, 4};
  for (int f = 0; f < kFamilyCount; ++f) EXPECT_EQ(counts[f], expected[f]) << FamilyLabel(static_cast<DeviceFamily>(f));
  EXPECT_EQ(FamilyLabel(DeviceFamily::AT89S), "AT89S...");
  EXPECT_EQ(FamilyLabel(DeviceFamily::ATA), "ATA...");
}

struct SignatureCase {
  Signature bytes;
  const char* expected;  // nullptr: no part
};

TEST(Catalogue, FindBySignatureTakesTheFirstMatchInTableOrder) {
  const SignatureCase cases[] = {
      {{0x1E, 0x93, 0x0A}, "ATmega88/88P/88PA"},  // hides ATA6602 and ATA6612
      {{0x1E, 0x94, 0x06}, "ATmega168/168P"},     // hides ATA6603 and ATA6613
      {{0x1E, 0x93, 0x83}, "AT90PWM1/2B/3B"},     // hides AT90PWM81
      {{0x1E, 0x93, 0x81}, "AT90PWM2/3"},         // also AT90PWM216/316's alternative
      {{0x1E, 0x91, 0x09}, "ATtiny26"},           // also ATtiny261/261A's alternative
      {{0x1F, 0x23, 0x00}, "AT45DB011D"},
      {{0x1E, 0x98, 0x02}, "ATmega256x"},         // alternative signature
      {{0x1E, 0x01, 0x02}, "ATmega128/128A"},
      {{0x1E, 0x93, 0x07}, "ATmega8/8A"},
      {{0x1E, 0x73, 0xFF}, "AT89S8253"},
      {{0x00, 0x00, 0x00}, nullptr},  // never the empty alternative signature
      {{0x1C, 0x23, 0x00}, nullptr},  // only 1E and 1F are searched
      {{0x1E, 0x00, 0x00}, nullptr},
  };
  for (const SignatureCase& c : cases) {
    // The first matching row in table order wins, so a later part with the same signature is never
    // found this way.
    const int index = FindBySignature(c.bytes[0], c.bytes[1], c.bytes[2]);
    if (c.expected == nullptr) {
      EXPECT_EQ(index, -1);
    } else {
      ASSERT_GE(index, 0) << c.expected;
      EXPECT_STREQ(kDevices[index].name, c.expected);
    }
  }
}

TEST(Catalogue, FindByDeviceNo) {
  EXPECT_STREQ(kDevices[FindByDeviceNo(61)].name, "ATmega324A");  // ATmega324PA reopens as 324A
  // An unknown number gives index 0, which is a real row, where FindBySignature gives -1.
  for (int missing : {0, 2, 36, 46, 56, 1000, -1}) EXPECT_EQ(FindByDeviceNo(missing), 0) << missing;
  EXPECT_STREQ(kDevices[FindByDeviceNo(17)].name, "ATmega8/8A");
  EXPECT_STREQ(kDevices[FindByDeviceNo(100)].name, "ATmega128RFA1");
  EXPECT_STREQ(kDevices[kDefaultDevice].name, "ATmega8/8A");
}

TEST(Catalogue, DelayCodesOfProjectValues) {
  // In every case the code is 0xFF minus 7 times the value. So 5 gives 255 - 35 = 220 (0xDC) and
  // 25 gives 255 - 175 = 80 (0x50). For 40, 255 - 280 = -25, which wraps to 231 when stored in a
  // byte.
  EXPECT_EQ(DelayCodeFromValue(5), 0xDC);
  EXPECT_EQ(DelayCodeFromValue(9), 0xC0);
  EXPECT_EQ(DelayCodeFromValue(15), 0x96);
  EXPECT_EQ(DelayCodeFromValue(25), 0x50);
  EXPECT_EQ(DelayCodeFromValue(40), static_cast<uint8_t>(0xFF - 280));
}

}  // namespace
}  // namespace torvu

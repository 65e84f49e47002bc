/*
 * Checks DeviceSelector against the device catalogue. InitSelectors fills the family and device
 * lists, and ShowDevice points both selections at a catalogue index. The OnFamilyChanged,
 * OnDeviceChanged and ApplySelection handlers each return a SelectionOutcome with the chosen
 * index, whether the project was modified and which actions are enabled. Each test builds a fresh
 * selector and calls InitSelectors first, then ShowDevice wherever a handler needs a part already
 * on show.
 */
#include <gtest/gtest.h>

#include "devices/device_catalogue.h"
#include "devices/device_selector.h"

namespace torvu {
namespace {

TEST(DeviceSelector, StartsWithTheFirstSerialMemory) {
  DeviceSelector selector;
  selector.InitSelectors();
  // Nine families, the first a serial-memory family and the last the ATA family; before any
  // ShowDevice both selections are 0, so the device list is that of family 0.
  ASSERT_EQ(selector.familyEntries().size(), 9u);
  EXPECT_EQ(selector.familyEntries()[0], "AT25...");
  EXPECT_EQ(selector.familyEntries()[8], "ATA...");
  EXPECT_EQ(selector.familySelection(), 0);
  EXPECT_EQ(selector.deviceSelection(), 0);
  ASSERT_EQ(selector.deviceEntries().size(), 6u);
  EXPECT_EQ(selector.deviceEntries()[0], "AT25128");
}

TEST(DeviceSelector, FamilyChangeTakesItsFirstPartWithoutModifying) {
  DeviceSelector selector;
  selector.InitSelectors();
  selector.ShowDevice(kDefaultDevice);
  // Switching family moves the device list to that family's first part. The outcome still leaves
  // the project unmodified, although its index differs from kDefaultDevice.
  const SelectionOutcome outcome = selector.OnFamilyChanged(static_cast<int>(DeviceFamily::AT90), kDefaultDevice);
  EXPECT_FALSE(outcome.projectModified);
  EXPECT_STREQ(DeviceAt(outcome.deviceIndex).name, "AT90PWM1/2B/3B");
  EXPECT_EQ(selector.deviceEntries().size(), 11u);
  EXPECT_EQ(selector.deviceSelection(), 0);
}

TEST(DeviceSelector, DeviceChangeModifiesOnlyWhenThePartDiffers) {
  DeviceSelector selector;
  selector.InitSelectors();
  selector.ShowDevice(kDefaultDevice);
  EXPECT_EQ(selector.familySelection(), static_cast<int>(DeviceFamily::ATmega));
  EXPECT_EQ(selector.deviceEntries()[selector.deviceSelection()], "ATmega8/8A");

  // Choosing again the row already shown gives back kDefaultDevice itself, and that case alone
  // leaves the project unmodified.
  SelectionOutcome same = selector.OnDeviceChanged(selector.deviceSelection(), kDefaultDevice);
  EXPECT_FALSE(same.projectModified);
  EXPECT_EQ(same.deviceIndex, kDefaultDevice);

  SelectionOutcome other = selector.OnDeviceChanged(0, kDefaultDevice);
  EXPECT_TRUE(other.projectModified);
  EXPECT_STREQ(DeviceAt(other.deviceIndex).name, "ATmega48/48P/48PA");
  EXPECT_EQ(selector.deviceSelection(), 0);
}

TEST(DeviceSelector, EnablesCalibrationAndSignatureByPart) {
  struct Case {
    const char* name;
    bool calibration;
    bool signature;
  };
  // Expected calibration and signature-reading states per part; the serial memories differ among
  // themselves, so each of them is listed.
  const Case cases[] = {
      {"ATmega8/8A", true, true},  {"ATtiny13/13A", true, true},  {"AT89S51", false, true},
      {"AT89S8253", false, true},  {"AT86RF401", false, true},    {"AT25128", false, false},
      {"AT25DF081", false, false}, {"AT26DF321", false, true},    {"AT45DB642D", false, true},
  };
  for (const Case& c : cases) {
    DeviceSelector selector;
    selector.InitSelectors();
    const int index = FindByName(c.name);
    selector.ShowDevice(index);
    // ApplySelection on the part already shown only reports which actions are enabled; it must not
    // mark the project modified.
    const SelectionOutcome outcome = selector.ApplySelection(index);
    EXPECT_EQ(outcome.calibrationEnabled, c.calibration) << c.name;
    EXPECT_EQ(outcome.readSignatureEnabled, c.signature) << c.name;
    EXPECT_FALSE(outcome.projectModified) << c.name;
  }
}

}  // namespace
}  // namespace torvu

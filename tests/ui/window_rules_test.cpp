#include "ui/window_rules.h"

#include <gtest/gtest.h>

#include "app/messages.h"

namespace torvu {
namespace {

const DeviceRecord& Part(const char* name) {
  const int index = FindByName(name);
  EXPECT_GE(index, 0) << name;
  return DeviceAt(index);
}

TEST(WindowTitleTest, UnspecifiedModifiedAndRussian) {
  EXPECT_EQ(MainWindowTitle("[Unspecified]", false), "[Unspecified] - Do-Dizuve Redovidava 11.57");
  EXPECT_EQ(MainWindowTitle("", true), "[Unspecified]* - Do-Dizuve Redovidava 11.57");
  EXPECT_EQ(MainWindowTitle("/p/job.qx2", true), "/p/job.qx2* - Do-Dizuve Redovidava 11.57");
  SetRussian(true);
  EXPECT_EQ(MainWindowTitle("/p/job.qx2", false), "/p/job.qx2 - Внутрисхемный программатор 11.57");
  SetRussian(false);
}

TEST(EnableRulesTest, NothingLoadedDisablesProgramAndVerify) {
  const DeviceRecord& mega = Part("ATmega8/8A");
  const MainWindowEnables e = ComputeEnables(mega, mega, false, false);
  EXPECT_FALSE(e.programFlash);
  EXPECT_FALSE(e.verifyFlash);
  EXPECT_FALSE(e.programEeprom);
  EXPECT_FALSE(e.verifyEeprom);
  EXPECT_TRUE(e.readFlash);
  EXPECT_TRUE(e.readEeprom);
  EXPECT_TRUE(e.chipErase);
  EXPECT_TRUE(e.autoProgram);
  EXPECT_TRUE(SignatureButtonEnabled(mega));
}

TEST(EnableRulesTest, At25At45AndBackToATmega) {
  const DeviceRecord& at25 = Part("AT25128");
  const MainWindowEnables serial = ComputeEnables(at25, at25, true, true);
  EXPECT_FALSE(serial.readFlash);
  EXPECT_FALSE(serial.chipErase);
  EXPECT_FALSE(serial.blankCheck);
  EXPECT_FALSE(serial.autoProgram);
  EXPECT_TRUE(serial.programEeprom);
  EXPECT_FALSE(SignatureButtonEnabled(at25));

  const DeviceRecord& at45 = Part("AT45DB011D");
  for (int refresh = 0; refresh < 3; ++refresh) {
    const MainWindowEnables flash = ComputeEnables(at45, at45, true, false);
    EXPECT_FALSE(flash.readEeprom);
    EXPECT_FALSE(flash.verifyEeprom);
    EXPECT_FALSE(flash.autoProgram);
    EXPECT_TRUE(flash.programEeprom) << "the power-of-2 button needs no EEPROM data";
    EXPECT_EQ(ProgramEepromCaption(at45), kPowerOf2Caption);
  }

  const DeviceRecord& mega = Part("ATmega8/8A");
  const MainWindowEnables back = ComputeEnables(mega, mega, true, true);
  EXPECT_TRUE(back.readEeprom);
  EXPECT_TRUE(back.programEeprom);
  EXPECT_TRUE(back.autoProgram);
  EXPECT_EQ(ProgramEepromCaption(mega), "Program Eeprom");
  SetRussian(true);
  EXPECT_EQ(ProgramEepromCaption(mega), "Программир. Eeprom");
  EXPECT_EQ(ProgramEepromCaption(at45), kPowerOf2Caption);
  SetRussian(false);
}

TEST(EnableRulesTest, CalibrationFollowsThePart) {
  for (const DeviceRecord& device : kDevices) {
    EXPECT_EQ(ComputeEnables(device, device, false, false).readCalibration, device.calibrationCount != 0) << device.name;
  }
}

}  // namespace
}  // namespace torvu

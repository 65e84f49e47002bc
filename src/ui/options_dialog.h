// COptionsDlg, Project Settings (138): the part, the programming options, the SCK period, the
// reset strobe length, the auto-program steps with their lock and fuse bits, the serial-number
// addresses and the delay overrides of the project. Nothing reaches the project before OK,
// except the normalised reset strobe length and the readability of the lock and fuse bits.
#pragma once

#include <array>
#include <functional>

#include "devices/fuse_model.h"
#include "images/project.h"
#include "ui/layout_dialog.h"

namespace torvu {

class Workbench;

class COptionsDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr int kDeviceList = 1005;
  static constexpr int kSckList = 1145;
  static constexpr int kStrobeSlider = 1084;
  static constexpr int kStrobeText = 1085;
  static constexpr int kLockFuseAuto = 1144;
  static constexpr int kConfigure = 3;
  static constexpr int kFusesFirst = 1151;
  static constexpr int kIncFlash = 1067;
  static constexpr int kIncFlashAddress = 1068;
  static constexpr int kIncEeprom = 1070;
  static constexpr int kIncEepromAddress = 1071;
  // Delay check boxes and their edits: Flash BYTE, Flash PAGE, Eeprom BYTE, Eeprom PAGE.
  static constexpr std::array<int, 4> kDelayChecks = {1140, 1141, 1147, 1149};
  static constexpr std::array<int, 4> kDelayEdits = {1143, 1142, 1148, 1150};

  // Opens the Lock/Fuse Bits dialog for a part in its auto-program settings mode on `working`;
  // true when it closed with SAVE + CLOSE (then `working` holds the edited bits).
  using LockFuseEditor = std::function<bool(int deviceIndex, LockFuseSettings& working)>;

  COptionsDlg(ProjectSettings& project, LockFuseEditor editLockFuse, QWidget* parent = nullptr);

  // After OK: the part chosen in the list.
  int chosenDevice() const { return m_chosenDevice; }
  const LockFuseSettings& workingLockFuse() const { return m_lockFuse; }

  // "Configure..." and ticking 1144: true when the bits were edited and kept.
  bool RunLockFuseSettings();

 protected:
  void OnOk() override;

 private:
  void ApplyEnableRule();
  void ShowStrobe(int position);

  ProjectSettings& m_project;
  LockFuseEditor m_editLockFuse;
  LockFuseSettings m_lockFuse;
  int m_chosenDevice = 0;
  int32_t m_incAddressFlash = 0;
  int32_t m_incAddress = 0;
};

// The Project Settings command (menu 32795, a click on the status line): runs the dialog and,
// after OK, shows the chosen part and SCK period in the main window.
void RunOptionsCommand(QWidget* parent, Workbench& bench, COptionsDlg::LockFuseEditor editLockFuse);

}  // namespace torvu

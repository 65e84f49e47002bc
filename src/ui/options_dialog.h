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
#include "app/control_ids.h"

namespace torvu {

class Workbench;

class COptionsDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  // The dialog's controls (app/control_ids.h).
  static constexpr int kDeviceList = ids::options::kDeviceList;
  static constexpr int kSckList = ids::options::kSckList;
  static constexpr int kStrobeSlider = ids::options::kStrobeSlider;
  static constexpr int kStrobeText = ids::options::kStrobeText;
  static constexpr int kLockFuseAuto = ids::options::kLockFuseAuto;
  static constexpr int kConfigure = ids::options::kConfigure;
  static constexpr int kFusesFirst = ids::options::kFusesFirst;
  static constexpr int kIncFlash = ids::options::kIncFlash;
  static constexpr int kIncFlashAddress = ids::options::kIncFlashAddress;
  static constexpr int kIncEeprom = ids::options::kIncEeprom;
  static constexpr int kIncEepromAddress = ids::options::kIncEepromAddress;
  static constexpr int kSerialFormats = ids::options::kSerialFormats;
  // Delay check boxes and their edits: Flash BYTE, Flash PAGE, Eeprom BYTE, Eeprom PAGE.
  static constexpr auto kDelayChecks = ids::options::kDelayChecks;
  static constexpr auto kDelayEdits = ids::options::kDelayEdits;

  // Opens the Lock/Fuse Bits dialog for a part in its auto-program settings mode on `working`;
  // true when it closed with SAVE + CLOSE (then `working` holds the edited bits).
  using LockFuseEditor = std::function<bool(int deviceIndex, LockFuseSettings& working)>;

  COptionsDlg(ProjectSettings& project, LockFuseEditor editLockFuse, QWidget* parent = nullptr);

  // After OK: the part chosen in the list.
  int chosenDevice() const { return m_chosenDevice; }
  const LockFuseSettings& workingLockFuse() const { return m_lockFuse; }

  // "Configure..." and ticking 1144: true when the bits were edited and kept.
  bool RunLockFuseSettings();
  // "Number formats...": the formats of the serial numbers, kept in the dialog until OK.
  // `edit` runs the Serial Number Formats dialog (the window's tests answer it themselves).
  using SerialFormatEditor = std::function<void(class SerialFormatDialog& dialog)>;
  bool RunSerialFormats(const SerialFormatEditor& edit = {});
  const SerialFormatText& workingSerialFormat(bool isFlash) const { return isFlash ? m_serialFormatFlash : m_serialFormat; }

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
  SerialFormatText m_serialFormatFlash;
  SerialFormatText m_serialFormat;
};

// The Project Settings command (menu 32795, a click on the status line): runs the dialog and,
// after OK, shows the chosen part and SCK period in the main window.
void RunOptionsCommand(QWidget* parent, Workbench& bench, COptionsDlg::LockFuseEditor editLockFuse);

}  // namespace torvu

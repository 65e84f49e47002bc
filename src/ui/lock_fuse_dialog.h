// The Lock/Fuse Bits dialog (140): the lock mode, boot lock bits and fuse bits of a part, laid
// out from its fuse model, with Program, Read, Verify and Chip Erase. A pressed fuse button is
// a programmed bit. Opened from the main window on the bits just read (manual mode), or by the
// Project Settings on the auto-program bits (auto-program settings mode).
#pragma once

#include <array>

#include "devices/fuse_model.h"
#include "ui/layout_dialog.h"

namespace torvu {

class Workbench;

class CLockFuseDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr std::array<int, 4> kLockModeButtons = {1086, 1087, 1088, 1089};
  static constexpr std::array<int, 4> kBootLockBoxes = {1092, 1103, 1093, 1094};
  // Columns of eight: fuse bits 0-7, 8-15, 16-23.
  static constexpr std::array<int, 24> kFuseButtons = {1091, 1095, 1096, 1097, 1098, 1099, 1100, 1101,
                                                       1110, 1111, 1112, 1113, 1117, 1118, 1119, 1120,
                                                       1102, 1121, 1104, 1122, 1107, 1108, 1109, 1116};
  static constexpr int kProgram = 1132;
  static constexpr int kRead = 3;
  static constexpr int kVerify = 4;
  static constexpr int kChipErase = 5;
  static constexpr int kSaveAndClose = 1160;  // also the dialog's result for it

  CLockFuseDlg(Workbench& owner, int deviceIndex, const LockFuseSettings& settings, QWidget* parent = nullptr);

  // Set before the dialog is shown.
  void SetAutoProgramMode(bool on) { m_autoProgramMode = on; }

  const LockFuseSettings& current() const { return m_current; }
  const LockFuseSettings& edited() const { return m_edited; }

  // Fills the controls from m_current.
  void Fill();
  // Takes the controls into m_edited; committing first runs the dangerous-fuse warning, and
  // false means the person declined it.
  bool Collect(bool commit);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnProgram();
  void OnRead();
  void OnVerify();
  void OnChipErase();
  void OnSaveAndClose();
  bool protocolIsAvr() const;

  Workbench& m_owner;
  int m_deviceIndex;
  LockFuseSettings m_current;
  LockFuseSettings m_edited;
  bool m_autoProgramMode = false;
  bool m_opened = false;
};

// The main window's Lock&Fuse Bits command: reads the part and opens the dialog on what was
// read; nothing opens when the read failed (it has said why).
void RunLockFuseCommand(QWidget* parent, Workbench& bench);

}  // namespace torvu

// The Lock/Fuse Bits dialog (140): the lock mode, boot lock bits and fuse bits of a part, laid
// out from its fuse model, with Program, Read, Verify and Chip Erase, and From file, which
// takes the bits of a compiler's ELF file. A pressed fuse button is a programmed bit. Opened from the main window on the bits just read (manual mode), or by the
// Project Settings on the auto-program bits (auto-program settings mode).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "devices/fuse_model.h"
#include "ui/layout_dialog.h"
#include "app/control_ids.h"

namespace torvu {

class Workbench;

class CLockFuseDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  // The dialog's controls (app/control_ids.h).
  static constexpr auto kLockModeButtons = ids::lock_fuse::kLockModeButtons;
  static constexpr auto kBootLockBoxes = ids::lock_fuse::kBootLockBoxes;
  static constexpr auto kFuseButtons = ids::lock_fuse::kFuseButtons;
  static constexpr auto kFuseFieldBoxes = ids::lock_fuse::kFuseFieldBoxes;
  static constexpr int kProgram = ids::lock_fuse::kProgram;
  static constexpr int kRead = ids::lock_fuse::kRead;
  static constexpr int kVerify = ids::lock_fuse::kVerify;
  static constexpr int kChipErase = ids::lock_fuse::kChipErase;
  static constexpr int kSaveAndClose = ids::lock_fuse::kSaveAndClose;  // also the dialog's result for it
  static constexpr int kFromFile = ids::lock_fuse::kFromFile;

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
  // Fills the dialog from the fuse and lock bytes of an ELF file; nothing is written.
  void OnFromFile();
  // The part's lock modes are the AVR's (0 to 2, their names), not the 8051 parts' (0 to 3).
  bool avrLockModes() const;
  // The fields of several bits in the place of their bits' buttons, each showing the value its
  // buttons hold. The buttons stay what is collected: a field's list only presses them.
  void FillFields();
  void ShowFieldValues();
  void OnFieldChosen(size_t field, int value);

  Workbench& m_owner;
  int m_deviceIndex;
  LockFuseSettings m_current;
  LockFuseSettings m_edited;
  std::vector<FuseField> m_fields;
  bool m_autoProgramMode = false;
  bool m_opened = false;
  std::string m_fromFileName = "Untitled";  // the file prompt offers the last ELF file again
};

// The main window's Lock&Fuse Bits command: reads the part and opens the dialog on what was
// read; nothing opens when the read failed (it has said why).
void RunLockFuseCommand(QWidget* parent, Workbench& bench);

}  // namespace torvu

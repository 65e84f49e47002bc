// Everything the main window owns and every command it offers, without a window: the two
// images, the project, the board connection settings, the signature bytes and the device
// lists. The Qt window and torvu-cli both drive this object; it speaks to the person only
// through the user-interface port. It owns and dispatches: each command's body lives in an
// operation unit of its own (device_check, program_read_verify, blank_check, device_info,
// auto_program),
// which gets what it needs through the OperationContext (the board part and the job part).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/settings_store.h"
#include "devices/device_catalogue.h"
#include "devices/device_selector.h"
#include "images/memory_image.h"
#include "images/project.h"
#include "link/board_connection.h"
#include "link/board_context.h"
#include "link/serial_link.h"
#include "operations/lock_fuse_ops.h"
#include "operations/auto_program.h"
#include "operations/command_rules.h"
#include "operations/operation_context.h"
#include "operations/operation_runner.h"

namespace torvu {

class UserInterface;

class Workbench {
 public:
  Workbench(UserInterface& ui, SettingsStore& settings);
  // The link runs on `transport` instead of the system's serial ports (a scripted board).
  Workbench(UserInterface& ui, SettingsStore& settings, std::unique_ptr<LinkTransport> transport);
  ~Workbench();
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  UserInterface& ui() { return m_ui; }
  SerialLink& link() { return m_boardContext.link; }
  BoardContext& boardContext() { return m_boardContext; }
  // What the last operation came to.
  const OperationOutcome& outcome() const { return m_boardContext.outcome; }
  SettingsStore& settings() { return m_settings; }
  MemoryImage& flashImage() { return m_flash; }
  MemoryImage& eepromImage() { return m_eeprom; }
  ProjectSettings& project() { return m_project; }
  DeviceSelector& selector() { return m_selector; }
  BoardConnectionSettings& board() { return m_board; }
  const std::array<int, 3>& signature() const { return m_boardContext.signature; }
  int deviceIndex() const { return m_project.options().deviceIndex; }
  const DeviceRecord& device() const { return DeviceAt(deviceIndex()); }

  // The board is reached at this device path whatever port number is chosen (torvu-cli
  // --port PATH); empty: port numbers go through the settings' port table.
  void SetPortPath(std::string path) { m_portPath = std::move(path); }
  const std::string& portPath() const { return m_portPath; }

  // Called after a change the main window shows (device, enable state, title).
  void SetRefreshListener(std::function<void()> listener) { m_refresh = std::move(listener); }

  // Device lists.
  void ShowDevice(int index);
  // Makes a catalogue part the project's device, as picking it in the lists does.
  void ChooseDevice(int index);
  void SelectFamily(int familyPos);
  void SelectDevice(int devicePos);
  void ApplySelection();
  bool calibrationEnabled() const { return m_calibrationEnabled; }
  bool readSignatureEnabled() const { return m_readSignatureEnabled; }

  // The commands. Each reports to the person as the window does and returns whether it ended
  // in the outcome the window reports as success.
  // Memory commands.
  bool ProgramFlash();
  bool ReadFlash();
  bool VerifyFlash();
  bool ProgramEeprom();
  bool ReadEeprom();
  bool VerifyEeprom();
  bool ChipErase();
  bool BlankCheck();
  // Advanced > Backup... and Restore... (operations/backup.h): the whole part to or from the
  // file at `path`.
  bool Backup(const std::string& path);
  bool Restore(const std::string& path);
  // The window's Advanced > Backup... and Restore...: the file is asked for through the port
  // (Restore then asks whether to go on, No the default); false when the person chose none.
  bool BackupCommand();
  bool RestoreCommand();
  // Before every chip erase the part is backed up into `folder` (empty: no backup), the newest
  // `kept` backups staying there. Starts as the settings' [Backup] section says.
  void SetBackupBeforeErase(std::string folder, int kept);

  // Identification and the board.
  bool ReadSignatureCommand();
  bool SignatureButton();
  bool ReadCalibration();
  bool ShowBoardInfo();
  bool SearchBoard();
  // A board an interrupted run left at a higher speed answers at 19200 baud again.
  bool RecoverBoard();
  // Advanced > Update firmware version...
  bool UpdateFirmware();

  // Lock, fuse and boot lock bits (lock_fuse_ops). Reading checks the port first.
  bool ReadLockFuse(LockFuseSettings& settings, BoxOwner owner = BoxOwner::MainWindow);
  LockFuseWrite ProgramLockFuse(const LockFuseSettings& settings, bool quiet, BoxOwner owner = BoxOwner::MainWindow);
  bool VerifyLockFuse(const LockFuseSettings& expected, BoxOwner owner = BoxOwner::MainWindow);

  // What the main window and torvu-cli may offer for the shown part and the images as they are.
  MainWindowEnables Enables() const;

  // The auto-program sequence (auto_program); sets m_autoProgramOk when it ended with a DONE
  // text and leaves it alone otherwise. `quiet` only for the unattended command-line run.
  bool AutoProgram(bool quiet, const GivenSerials& given = {});
  // What the last auto-program run did.
  const AutoProgramOutcome& lastAutoProgram() const { return m_lastAutoProgram; }

  // The log of a quiet unattended run: the lock and fuse step writes its missing-port report
  // there. Empty: no log.
  void SetQuietLog(std::function<void(const std::string&)> log) { m_quietLog = std::move(log); }
  const std::function<void(const std::string&)>& quietLog() const { return m_quietLog; }


  // What the operation units get of this Workbench.
  OperationContext& context() { return m_context; }

 private:
  void Refresh();
  // The lock and fuse step of the auto-program sequence: true when every write was
  // acknowledged.
  // `sent` gets the part's bytes of each instruction that went out.
  bool ProgramAutoLockFuse(const LockFuseSettings& settings, bool quiet, std::vector<uint8_t>& sent);
  // Stores the project's device after a change of the lists and takes the enable states.
  void TakeSelection(const SelectionOutcome& outcome);

  UserInterface& m_ui;
  SettingsStore& m_settings;
  MemoryImage m_flash{false};
  MemoryImage m_eeprom{true};
  ProjectSettings m_project;
  DeviceSelector m_selector;
  BoardConnectionSettings m_board;
  bool m_calibrationEnabled = false;
  bool m_readSignatureEnabled = false;
  std::string m_portPath;
  // The one board the window and torvu-cli talk to.
  BoardContext m_boardContext;
  std::function<void()> m_refresh;
  std::function<void(const std::string&)> m_quietLog;
  AutoProgramOutcome m_lastAutoProgram;
  OperationContext m_context;

 public:
  bool m_autoProgramOk = false;
};

}  // namespace torvu

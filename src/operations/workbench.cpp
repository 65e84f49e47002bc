/*
 * Builds the objects a main window owns and turns each window command into a call into an
 * operation unit. The constructor wires the images to the project, the board context to the
 * transport and port lookup, and the OperationContext to both, then shows the project's device.
 * List changes go through the DeviceSelector, and TakeSelection stores its outcome in the project
 * before the refresh listener runs. Most commands pass m_context to a free function and map its
 * outcome to a bool, while lock and fuse commands pass a LockFuseBench built from it.
 */
#include "operations/workbench.h"

#include <utility>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/user_interface.h"
#include "link/link_transport.h"
#include "app/system_files.h"
#include "operations/auto_program.h"
#include "operations/backup.h"
#include "operations/blank_check.h"
#include "operations/device_check.h"
#include "operations/device_info.h"
#include "operations/firmware_update.h"
#include "operations/program_read_verify.h"

namespace torvu {

// Without a given transport, the system's serial ports are used.
Workbench::Workbench(UserInterface& ui, SettingsStore& settings) : Workbench(ui, settings, MakeSystemTransport()) {}

// Members are built in declaration order, so m_portPath, the images and the project already exist
// when m_boardContext and m_context take references and callbacks to them. The port lambda returns
// m_portPath when it is set and otherwise looks the port number up in the settings' table.
Workbench::Workbench(UserInterface& ui, SettingsStore& settings, std::unique_ptr<LinkTransport> transport)
    : m_ui(ui),
      m_settings(settings),
      m_board(settings.ReadConnect()),
      m_boardContext(
          std::move(transport), [this](int port) { return m_portPath.empty() ? m_settings.PortPath(port) : m_portPath; },
          ui),
      m_context(BoardAccess(ui, m_boardContext, m_board, m_portPath), Job(m_project, m_flash, m_eeprom),
                [this](int index) { ChooseDevice(index); }, [this] { Refresh(); }) {
  // The images and the project are bound to each other before anything reads the device.
  m_flash.InitImage(ui, &m_project);
  m_eeprom.InitImage(ui, &m_project);
  m_project.Bind(ui, m_flash, m_eeprom);
  // The backup-before-erase folder and count start from the settings, and SetBackupBeforeErase can
  // replace them later.
  const BackupSettings backup = settings.ReadBackup();
  m_context.backupFolder = backup.beforeEraseFolder;
  m_context.backupsKept = backup.kept;
  m_selector.InitSelectors();
  // The stored device is shown in the lists first and its selection then taken, so the enable
  // states match it from the start.
  ShowDevice(deviceIndex());
  ApplySelection();
}

Workbench::~Workbench() = default;

void Workbench::Refresh() {
  // Without a listener, a refresh does nothing.
  if (m_refresh) m_refresh();
}

// ---------------------------------------------------------------------------------------------
// Device lists

void Workbench::ShowDevice(int index) { m_selector.ShowDevice(index); }

void Workbench::ChooseDevice(int index) {
  ShowDevice(index);
  ApplySelection();
}

namespace {
void StoreDevice(ProjectSettings& project, const SelectionOutcome& outcome) {
  // An unchanged device leaves the project untouched, so the project is not marked modified.
  if (outcome.deviceIndex == project.options().deviceIndex) return;
  ProjectOptions options = project.options();
  options.deviceIndex = outcome.deviceIndex;
  if (outcome.projectModified) {
    project.SetOptions(options);
  } else {
    // A change of family takes its first part without marking the project modified.
    project.SetOptionsUnmarked(options);
  }
}
}  // namespace

// Order matters: the device is stored and the enable flags set before the listener reads them.
void Workbench::TakeSelection(const SelectionOutcome& outcome) {
  StoreDevice(m_project, outcome);
  m_calibrationEnabled = outcome.calibrationEnabled;
  m_readSignatureEnabled = outcome.readSignatureEnabled;
  Refresh();
}

void Workbench::SelectFamily(int familyPos) { TakeSelection(m_selector.OnFamilyChanged(familyPos, deviceIndex())); }

void Workbench::SelectDevice(int devicePos) { TakeSelection(m_selector.OnDeviceChanged(devicePos, deviceIndex())); }

void Workbench::ApplySelection() { TakeSelection(m_selector.ApplySelection(deviceIndex())); }

// ---------------------------------------------------------------------------------------------
// Commands: each is the body of an operation unit.

MainWindowEnables Workbench::Enables() const {
  // The lists may show a part other than the project's; when they resolve to none, the project's
  // device is used.
  const int shownIndex = IndexFromSelection(m_selector.familySelection(), m_selector.deviceSelection());
  const DeviceRecord& shown = shownIndex >= 0 ? DeviceAt(shownIndex) : device();
  return ComputeEnables(shown, device(), m_flash.HasData(), m_eeprom.HasData());
}


// Program, verify and erase map an outcome through Succeeded, while the reads return their unit's
// bool as it is.
bool Workbench::ProgramFlash() { return Succeeded(ProgramImage(m_context, true)); }
bool Workbench::ProgramEeprom() { return Succeeded(ProgramImage(m_context, false)); }
bool Workbench::ReadFlash() { return ReadImage(m_context, true); }
bool Workbench::ReadEeprom() { return ReadImage(m_context, false); }
bool Workbench::VerifyFlash() { return Succeeded(VerifyImage(m_context, true)); }
bool Workbench::VerifyEeprom() { return Succeeded(VerifyImage(m_context, false)); }
bool Workbench::ChipErase() { return Succeeded(torvu::ChipErase(m_context)); }

bool Workbench::Backup(const std::string& path) { return BackupPart(m_context, PathFromUtf8(path)); }

bool Workbench::Restore(const std::string& path) { return RestorePart(m_context, PathFromUtf8(path)); }

namespace {
std::optional<std::string> AskBackupName(UserInterface& ui, FileDialogKind kind) {
  FileDialogRequest request;
  request.kind = kind;
  // The filters come from the message text, and both save and open default to zip. Choosing no
  // file gives nullopt.
  request.filters = ParseFilterList(LookupMessage(msg::kBackupFileFilter));
  request.defaultExtension = "zip";
  return ui.AskFileName(request);
}
}  // namespace

bool Workbench::BackupCommand() {
  const std::optional<std::string> path = AskBackupName(m_ui, FileDialogKind::Save);
  return path && Backup(*path);
}

bool Workbench::RestoreCommand() {
  const std::optional<std::string> path = AskBackupName(m_ui, FileDialogKind::Open);
  if (!path) return false;
  const std::string question = FormatMessage(msg::kRestoreQuestion, *path);
  // No is the preselected answer; only a Yes goes on to Restore.
  if (!AskYesNo(m_ui, BoxOwner::MainWindow, question, LookupMessage(msg::kProgramTitle), BoxIcon::Question, BoxAnswer::No)) {
    return false;
  }
  return Restore(*path);
}

void Workbench::SetBackupBeforeErase(std::string folder, int kept) {
  m_context.backupFolder = std::move(folder);
  m_context.backupsKept = kept;
}
bool Workbench::BlankCheck() { return Succeeded(torvu::BlankCheck(m_context)); }
bool Workbench::ReadSignatureCommand() { return torvu::ReadSignatureCommand(m_context); }
bool Workbench::SignatureButton() { return torvu::SignatureButton(m_context); }
bool Workbench::ReadCalibration() { return torvu::ReadCalibration(m_context); }
bool Workbench::ShowBoardInfo() { return torvu::ShowBoardInfo(m_context); }

bool Workbench::ReadLockFuse(LockFuseSettings& settings, BoxOwner owner) {
  LockFuseBench bench = LockFuseBenchOf(m_context, owner);
  return torvu::ReadLockFuse(bench, settings);
}

LockFuseWrite Workbench::ProgramLockFuse(const LockFuseSettings& settings, bool quiet, BoxOwner owner) {
  LockFuseBench bench = LockFuseBenchOf(m_context, owner);
  // Only the program step gets the quiet log; read and verify do not.
  bench.log = m_quietLog;
  return torvu::ProgramLockFuse(bench, settings, quiet);
}

bool Workbench::VerifyLockFuse(const LockFuseSettings& expected, BoxOwner owner) {
  LockFuseBench bench = LockFuseBenchOf(m_context, owner);
  return torvu::VerifyLockFuse(bench, expected);
}

bool Workbench::AutoProgram(bool quiet, const GivenSerials& given) {
  m_lastAutoProgram = torvu::AutoProgram(
      m_context, quiet, [this](const LockFuseSettings& settings, bool q, std::vector<uint8_t>& sent) {
        return ProgramAutoLockFuse(settings, q, sent);
      },
      given);
  // A successful run sets the flag, and a failed one leaves an earlier true as it is. The window
  // refreshes either way.
  if (m_lastAutoProgram.done) m_autoProgramOk = true;
  Refresh();
  return m_lastAutoProgram.done;
}

bool Workbench::ProgramAutoLockFuse(const LockFuseSettings& settings, bool quiet, std::vector<uint8_t>& sent) {
  // The auto-program step always reports under the main window and records each instruction's
  // bytes into `sent`. Only a Written result counts as success.
  LockFuseBench bench = LockFuseBenchOf(m_context, BoxOwner::MainWindow);
  bench.log = m_quietLog;
  bench.sent = &sent;
  return torvu::ProgramLockFuse(bench, settings, quiet) == LockFuseWrite::Written;
}

bool Workbench::SearchBoard() {
  // The search walks the port table, whatever path was given for this run.
  const std::string path = std::exchange(m_portPath, std::string());
  const bool found = torvu::SearchBoard(m_context);
  m_portPath = path;
  return found;
}

bool Workbench::RecoverBoard() { return torvu::RecoverBoard(m_context); }

bool Workbench::UpdateFirmware() { return torvu::UpdateFirmware(m_context); }

}  // namespace torvu

// What an operation gets of the Workbench, in two parts: the board part (the person, the
// board's conversation and how the board is reached) and the job part (the project with the
// chosen part, and the two images). An operation that only talks to the board takes the board
// part; one that works on a part takes the OperationContext, which is both. The Workbench
// owns all of it; an operation unit borrows it for the length of one command.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device_catalogue.h"
#include "images/memory_image.h"
#include "images/project.h"
#include "link/board_connection.h"
#include "link/board_context.h"
#include "link/serial_link.h"
#include "app/user_interface.h"
#include "operations/operation_runner.h"

namespace torvu {

struct BoardConnectionSettings;

// A memory transfer's reports, gathered so that a failure ends in one box instead of one for
// each layer that noticed it (the link's "Connection error", the operation's own error, the
// disconnection warning). The boxes without a question that the transfer and the
// disconnection after it show are held back; questions and everything else pass through.
class FailureReport final : public UserInterface {
 public:
  explicit FailureReport(UserInterface& ui) : m_ui(ui) {}

  // Holds a text as if a box had shown it.
  void Hold(const std::string& text);
  // The run succeeded or was cancelled: the held boxes are shown as they came.
  void ShowHeld();
  // The run failed with `failure` (a catalogue text: "Error programming Flash"): one box says
  // what failed, the first cause held, and what to check; `status` goes to the status line
  // with every held text after it.
  void Fail(const std::string& failure, const std::string& status);

  void SetStatus(const std::string& text) override { m_ui.SetStatus(text); }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  void SetWaitCursor(bool on) override { m_ui.SetWaitCursor(on); }
  int RunModal(ProgressRunner& runner) override { return m_ui.RunModal(runner); }
  void ProgressBegin(const std::string& caption, const std::string& action) override { m_ui.ProgressBegin(caption, action); }
  void ProgressPercent(int percent, const std::string& text) override { m_ui.ProgressPercent(percent, text); }
  void KeepLiveWhile(const std::function<void()>& wait) override { m_ui.KeepLiveWhile(wait); }
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override { return m_ui.AskFileName(request); }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) override {
    return m_ui.AskLoadAddress(proposed);
  }
  std::string RecoverBoardCommand() const override { return m_ui.RecoverBoardCommand(); }
  std::optional<bool> AskSelfProgramSettings(const std::string& currentVersion, const std::string& newVersion) override {
    return m_ui.AskSelfProgramSettings(currentVersion, newVersion);
  }

 private:
  UserInterface& m_ui;
  // The worker of the transfer holds its boxes from its own thread.
  std::mutex m_mutex;
  std::vector<MessageBoxRequest> m_held;        // boxes of the transfer: the causes
  std::vector<MessageBoxRequest> m_afterwards;  // held by Hold: what followed
};

// The board part: the person, the board's conversation (its link, the connection, what its part
// last answered and what the last operations came to) and how the board is reached.
class BoardAccess {
 public:
  // `portPath`: the device path given for this run (torvu-cli --port), empty for none.
  BoardAccess(UserInterface& ui, BoardContext& boardContext, BoardConnectionSettings& board,
              const std::string& portPath);

  UserInterface& ui;
  SerialLink& link;
  BoardConnection& connection;
  std::array<int, 3>& signature;
  OperationOutcome& outcome;
  // The port number, the speed and the board's delays.
  BoardConnectionSettings& board;

  // The common start of a device operation: a port must be chosen (else reported, false).
  bool CheckPort();
  // The port number the board is reached through, for the commands that take one.
  int portNumber() const;
  // Connects with `options` at the speed code's rate (0 is the board's base rate); disconnects
  // on failure.
  bool Connect(const ConnectOptions& options, int speedCode);
  // Disconnects; says so when the board did not leave programming mode in order.
  void DisconnectAndWarn();
  // The same, the warning held in `report`.
  void DisconnectAndWarn(FailureReport& report);
  // Disconnects, shows "Connection error" and puts it into the status line; false.
  bool ConnectionError();

 private:
  const std::string& m_portPath;
};

// The job part: the project (with the chosen part and its options) and the two images.
class Job {
 public:
  Job(ProjectSettings& project, MemoryImage& flash, MemoryImage& eeprom)
      : project(project), flash(flash), eeprom(eeprom) {}

  ProjectSettings& project;
  MemoryImage& flash;
  MemoryImage& eeprom;

  int deviceIndex() const { return project.options().deviceIndex; }
  const DeviceRecord& device() const { return DeviceAt(deviceIndex()); }
  MemoryImage& image(bool isFlash) { return isFlash ? flash : eeprom; }
  // What connecting reads of the project.
  ConnectOptions connectOptions() const;
};

// What an operation on a part gets: both parts, what needs both, and the two ways back into
// the Workbench (the part found becomes the chosen one; the window shows the state again).
class OperationContext : public BoardAccess, public Job {
 public:
  OperationContext(const BoardAccess& board, const Job& job, std::function<void(int deviceIndex)> chooseDevice,
                   std::function<void()> refresh);

  using BoardAccess::Connect;
  // Connects with the project's options at the speed code's rate; disconnects on failure.
  bool Connect(int speedCode) { return Connect(connectOptions(), speedCode); }
  // What a memory transfer needs: the link, the image and the project's and board's delays.
  TransferSetup MakeSetup(MemoryImage& image, bool isFlash) const;

  // Before every chip erase the part is backed up into this folder (empty: no backup), and of
  // the backups there only the newest `backupsKept` stay (operations/backup.h).
  std::string backupFolder;
  int backupsKept = 10;

  // Makes the part at `deviceIndex` the chosen one, as picking it in the lists does.
  void ChooseDevice(int index) { m_chooseDevice(index); }
  // The main window shows the current state again.
  void Refresh() {
    if (m_refresh) m_refresh();
  }

 private:
  std::function<void(int)> m_chooseDevice;
  std::function<void()> m_refresh;
};

}  // namespace torvu

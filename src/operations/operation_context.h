// What an operation gets of the Workbench: the person, the board's context (link, connection,
// the outcome of the last operation), the
// project and the board settings, the two images, the signature bytes, and a way to make a
// part found on the board the chosen one. The Workbench owns all of it; an operation unit
// borrows it for the length of one command.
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

class OperationContext {
 public:
  OperationContext(UserInterface& ui, BoardContext& boardContext, ProjectSettings& project,
                   BoardConnectionSettings& board, MemoryImage& flash, MemoryImage& eeprom,
                   std::array<int, 3>& signature, const std::string& portPath,
                   std::function<void(int deviceIndex)> chooseDevice, std::function<void()> refresh);

  UserInterface& ui;
  // The board the operation talks to, and its parts.
  BoardContext& boardContext;
  SerialLink& link;
  BoardConnection& connection;
  OperationOutcome& outcome;
  ProjectSettings& project;
  BoardConnectionSettings& board;
  MemoryImage& flash;
  MemoryImage& eeprom;
  std::array<int, 3>& signature;

  int deviceIndex() const { return project.options().deviceIndex; }
  const DeviceRecord& device() const { return DeviceAt(deviceIndex()); }
  MemoryImage& image(bool isFlash) { return isFlash ? flash : eeprom; }

  // The common start of a device operation: a port must be chosen (else reported, false).
  bool CheckPort();
  // Connects at the speed code's rate (0 is the board's base rate); disconnects on failure.
  bool Connect(int speedCode);
  // What connecting reads of the project.
  ConnectOptions connectOptions() const;
  // Disconnects; says so when the board did not leave programming mode in order.
  void DisconnectAndWarn();
  // The same, the warning held in `report`.
  void DisconnectAndWarn(FailureReport& report);
  // Disconnects, shows "Connection error" and puts it into the status line; false.
  bool ConnectionError();
  // The port number the board is reached through, for the commands that take one.
  int portNumber() const;
  // What a memory transfer needs: the link, the image and the project's and board's delays.
  TransferSetup MakeSetup(MemoryImage& image, bool isFlash) const;

  // Makes the part at `deviceIndex` the chosen one, as picking it in the lists does.
  void ChooseDevice(int index) { m_chooseDevice(index); }
  // The main window shows the current state again.
  void Refresh() {
    if (m_refresh) m_refresh();
  }

 private:
  const std::string& m_portPath;
  std::function<void(int)> m_chooseDevice;
  std::function<void()> m_refresh;
};

}  // namespace torvu

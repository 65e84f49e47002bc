/*
 * Implements the two parts of an operation's context: the board part (port check, connecting,
 * disconnecting with a warning, the connection error) and the job part (connect options, transfer
 * setup). FailureReport sits between a transfer and the person. It holds back boxes that only have
 * OK, under a mutex, because the transfer's worker thread reports too. Afterwards ShowHeld replays
 * them, or Fail folds them into one box and one status line.
 */
#include "operations/operation_context.h"

#include <algorithm>
#include <utility>

#include "app/messages.h"
#include "app/settings_store.h"
#include "app/user_interface.h"
#include "app/message_ids.h"

namespace torvu {

// Every member binds to the Workbench's objects; m_portPath keeps a reference, so the string
// passed in must outlive this object.
BoardAccess::BoardAccess(UserInterface& ui, BoardContext& boardContext, BoardConnectionSettings& board,
                         const std::string& portPath)
    : ui(ui),
      link(boardContext.link),
      connection(boardContext.connection),
      signature(boardContext.signature),
      outcome(boardContext.outcome),
      board(board),
      m_portPath(portPath) {}

// Copying the BoardAccess and the Job copies their references, so the context works on the same
// Workbench objects.
OperationContext::OperationContext(const BoardAccess& board, const Job& job, std::function<void(int)> chooseDevice,
                                   std::function<void()> refresh)
    : BoardAccess(board), Job(job), m_chooseDevice(std::move(chooseDevice)), m_refresh(std::move(refresh)) {}

bool BoardAccess::CheckPort() {
  // A port counts as chosen when a COM number is set or a device path was given for the run.
  if (board.com == 0 && m_portPath.empty()) {
    ui.SetStatus(LookupMessage(msg::kSelectPortOrSearch));
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kNoBoardSpecified));
    return false;
  }
  return true;
}

// Example: a path with com 0 gives 1; a path with com 3 gives 3; no path gives com as it stands, 0
// included.
int BoardAccess::portNumber() const {
  // With a path given directly, the port number only has to be non-zero.
  return m_portPath.empty() ? board.com : std::max(board.com, 1);
}

ConnectOptions Job::connectOptions() const {
  const ProjectOptions& o = project.options();
  ConnectOptions options;
  options.polling = o.polling;
  options.resetStrobeLength = o.resetStrobeLength;
  options.noSynchronization = o.noSynchronization;
  options.spiPeriod = o.spiPeriod;
  options.deviceIndex = o.deviceIndex;
  return options;
}

bool BoardAccess::Connect(const ConnectOptions& options, int speedCode) {
  // After a failed greeting too: the board may be in programming mode at 19200 baud, and the
  // LeaveProgramming of the Disconnect is what takes it out.
  if (connection.Connect(options, board.com != 0 ? board.com : 1, speedCode)) return true;
  connection.Disconnect();
  return false;
}

void BoardAccess::DisconnectAndWarn() {
  if (!connection.Disconnect()) InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kIncorrectDisconnection));
}

void BoardAccess::DisconnectAndWarn(FailureReport& report) {
  // The warning goes to the held texts that follow the causes, so it can never become the first
  // cause Fail names.
  if (!connection.Disconnect()) report.Hold(LookupMessage(msg::kIncorrectDisconnection));
}

void FailureReport::Hold(const std::string& text) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = LookupMessage(msg::kProgrammerTitle);
  request.icon = BoxIcon::Information;
  // The lock is taken only for the push; building the request needs no shared state.
  std::lock_guard lock(m_mutex);
  m_afterwards.push_back(std::move(request));
}

BoxAnswer FailureReport::ShowMessageBox(const MessageBoxRequest& request) {
  // Questions are answered now through the real interface; boxes with only OK are held and
  // answered Ok at once, so the worker goes on as if the person had closed them.
  if (request.buttons != BoxButtons::Ok) return m_ui.ShowMessageBox(request);
  std::lock_guard lock(m_mutex);
  m_held.push_back(request);
  return BoxAnswer::Ok;
}

void FailureReport::ShowHeld() {
  std::vector<MessageBoxRequest> held;
  {
    std::lock_guard lock(m_mutex);
    // Takes the held boxes out under the lock and shows them after releasing it, causes first and
    // then the Hold texts, so no box is shown while the mutex is held.
    held.swap(m_held);
    held.insert(held.end(), m_afterwards.begin(), m_afterwards.end());
    m_afterwards.clear();
  }
  for (const MessageBoxRequest& request : held) m_ui.ShowMessageBox(request);
}

void FailureReport::Fail(const std::string& failure, const std::string& status) {
  std::vector<MessageBoxRequest> held;
  size_t causes = 0;
  {
    std::lock_guard lock(m_mutex);
    held.swap(m_held);
    // `causes` is counted before the Hold texts are appended, so only boxes held through
    // ShowMessageBox can supply the first cause.
    causes = held.size();
    held.insert(held.end(), m_afterwards.begin(), m_afterwards.end());
    m_afterwards.clear();
  }
  // "Error programming Flash: Connection error." and what to check, in one box; every text
  // held ("Connection error; Warning: incorrect disconnection.") after the status text.
  const auto trimmed = [](std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
    // Example: "Connection error.\n" becomes "Connection error", so joined texts get no doubled
    // stops.
    return text;
  };
  std::string what = failure;
  // When only Hold texts exist, the box names the failure alone and those texts appear only in the
  // status line.
  if (causes > 0) what += ": " + trimmed(held.front().text);
  std::string rest;
  for (const MessageBoxRequest& request : held) rest += (rest.empty() ? "" : "; ") + trimmed(request.text);
  InfoBox(m_ui, BoxOwner::MainWindow, FormatMessage(msg::kBoardFailureHint, what, m_ui.RecoverBoardCommand()));
  // With nothing held, the status line shows `status` alone.
  m_ui.SetStatus(rest.empty() ? status : status + " - " + rest);
}

bool BoardAccess::ConnectionError() {
  // Disconnects before the box, so the port is closed while the person reads it; the false return
  // lets callers write return ConnectionError().
  connection.Disconnect();
  InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionError));
  ui.SetStatus(LookupMessage(msg::kConnectionError));
  return false;
}

TransferSetup OperationContext::MakeSetup(MemoryImage& image, bool isFlash) const {
  const ProjectOptions& o = project.options();
  // firstMismatch points into the shared outcome, so a verify's first difference outlives the
  // transfer object; `held` starts empty, so a program run skips no pages unless the caller fills
  // it.
  TransferSetup setup{link, connection.device(), image, isFlash, {}, {}, &outcome.firstMismatch, {}};
  setup.delays.flashByte = o.delayByte;
  setup.delays.flashByteValue = o.delayByteValue;
  setup.delays.eepromByte = o.delayByte2;
  setup.delays.eepromByteValue = o.delayByteValue2;
  setup.delays.page = o.delayPage;
  setup.delays.pageValue = o.delayPageValue;
  setup.boardDelays.pageRead = board.special[1];
  setup.boardDelays.pageWrite = board.special[2];
  return setup;
}

}  // namespace torvu

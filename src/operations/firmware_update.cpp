#include "operations/firmware_update.h"

#include "app/messages.h"
#include "app/user_interface.h"
#include "link/board_connection.h"
#include "link/firmware_image.h"
#include "operations/operation_runner.h"
#include "app/message_ids.h"

namespace torvu {

std::string NewFirmwareVersionText() { return FirmwareVersionText(FirmwareTag()); }

bool UpdateFirmware(BoardAccess& board) {
  UserInterface& ui = board.ui;
  BoardConnection& connection = board.connection;
  const int port = board.portNumber();

  // The person switches the board off and on first, so that its loader answers; what the
  // dialog shows as the current version is read after that, when the dialog opens (read
  // before, it would be the version the firmware gave, not what the board runs now). The board
  // is asked as its loader would be: no greeting, no version check.
  InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kPowerCycleForBootloader));
  std::string current;
  if (!connection.ReadBoardInfo(port, nullptr, &current, true)) {
    if (connection.bootloaderSeen()) {
      current = LookupMessage(msg::kNotProgrammed);
    } else if (connection.versionConflict()) {
      current = connection.versionText();
    } else {
      current.clear();
    }
  }
  const std::optional<bool> normalSpeed = ui.AskSelfProgramSettings(current, NewFirmwareVersionText());
  if (!normalSpeed) return false;

  // The loader is spoken to straight away: the link is opened at 19200 baud and nothing sent.
  if (!connection.OpenForVersion(port, true, false, false, false)) {
    connection.CloseConnection();
    return false;
  }
  QX1SelfProgram run(ui, board.link, connection);
  run.m_normalSpeed = *normalSpeed;
  const int result = run.DoModal();
  connection.CloseConnection();

  if (result != ResultOk) {
    ui.SetStatus(LookupMessage(msg::kErrorUpdatingFirmware));
    return false;
  }
  ui.SetStatus(LookupMessage(msg::kFirmwareUpdated));
  // Reading the board back is the proof; its own status text (the version read) gives way to
  // the outcome of the command.
  if (!connection.ReadBoardInfo(port, nullptr, nullptr, true)) {
    ui.SetStatus(LookupMessage(msg::kErrorUpdatingFirmware));
    return false;
  }
  ui.SetStatus(LookupMessage(msg::kFirmwareUpdated));
  return true;
}

}  // namespace torvu

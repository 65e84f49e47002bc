/*
 * Runs the chip erase of an AT45 DataFlash behind the progress display and of an AT26 serial
 * flash, switches an AT45 to its binary ("power of 2") page size, and formats the page length an
 * AT45 status implies. Each operation is handed a connected BoardConnection and disconnects it on
 * every path before returning. Results go to the status line and boxes. A successful erase still
 * returns ErasedUnconfirmed. Only a cancel or a failed run changes that result.
 */
#include "operations/memory_chips.h"


#include "app/messages.h"
#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "link/board_connection.h"
#include "link/board_protocol.h"
#include "link/parts/at45.h"
#include "link/serial_link.h"
#include "link/parts/at26.h"
#include "operations/operation_runner.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

// Reports without disconnecting, so each caller disconnects itself, before or after this call.
void ConnectionError(UserInterface& ui) {
  InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionError));
  ui.SetStatus(LookupMessage(msg::kConnectionError));
}

// Warns only when Disconnect returns false, that is, when the board did not leave programming mode
// in order.
void DisconnectAndWarn(UserInterface& ui, BoardConnection& connection) {
  if (!connection.Disconnect()) InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kIncorrectDisconnection));
}

// A box of the "power of 2" operation: fixed caption, modal for the whole program.
void FixedBox(UserInterface& ui, const char* text, const char* caption, BoxIcon icon) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.icon = icon;
  request.owner = BoxOwner::None;
  ui.ShowMessageBox(request);
}

}  // namespace

// The progress run does the erase block by block on its worker thread; DoModal returns only after
// that worker has ended.
EraseResult EraseDataFlash(UserInterface& ui, BoardConnection& connection, const DeviceRecord& part) {
  QX1ChipErase45 run(ui, connection.link(), part.flashSize, part.pageSize, part.pageAddressShift);
  const int code = run.DoModal();
  EraseResult result = EraseResult::ErasedUnconfirmed;
  // A non-OK code counts as a cancel only when the person asked for it through the host, or the
  // run set userCancelled itself; any other non-OK code is reported as a connection error.
  if (code != ResultOk && run.userCancelled()) {
    result = EraseResult::Cancelled;
    ui.SetStatus(LookupMessage(msg::kEraseTerminated));
  } else if (code != ResultOk) {
    result = EraseResult::Failed;
    ConnectionError(ui);
  } else {
    ui.SetStatus(LookupMessage(msg::kDeviceErased));
  }
  // The result of this Disconnect is ignored, so no incorrect-disconnection warning follows an
  // AT45 erase.
  connection.Disconnect();
  return result;
}

EraseResult EraseSerialFlash(UserInterface& ui, BoardConnection& connection) {
  SerialLink& link = connection.link();
  // When the start fails, the link is closed before the box appears.
  if (!StartAt26ChipErase(link)) {
    connection.Disconnect();
    ConnectionError(ui);
    return EraseResult::Failed;
  }
  // The wait is a fixed pause rather than a poll, and the result of EndAt26ChipErase is not
  // checked, so a finished call always reports "Device erased".
  link.Pause(at26::kChipEraseWaitMs);
  EndAt26ChipErase(link);
  connection.Disconnect();
  ui.SetStatus(LookupMessage(msg::kDeviceErased));
  return EraseResult::ErasedUnconfirmed;
}

ProgramResult SetPowerOf2PageSize(UserInterface& ui, BoardConnection& connection) {
  using namespace power_of_2;
  // The change cannot be undone: Enter alone does not make it.
  if (!AskOkCancel(ui, BoxOwner::None, kQuestion, kQuestionCaption, BoxIcon::Stop, BoxAnswer::Cancel)) {
    // A refusal still disconnects, with the warning, because the caller connected before asking.
    ui.SetStatus(kCancelled);
    DisconnectAndWarn(ui, connection);
    return ProgramResult::Cancelled;
  }
  ui.SetStatus(kSetting);
  bool complete = true;
  switch (SetBinaryPageSize(connection.link())) {
    // This path shows no box and sets no status here; it only disconnects, without the warning.
    case BinaryPageOutcome::FirstReleaseFailed:
      connection.Disconnect();
      return ProgramResult::Failed;
    case BinaryPageOutcome::CommandFailed:
      FixedBox(ui, kFailBox, kFailCaption, BoxIcon::Stop);
      ui.SetStatus(kFailed);
      connection.Disconnect();
      return ProgramResult::Failed;
    // The release failed after the command went out, so the run goes on to the power-cycle box
    // like Done. `complete` turns the result into Failed.
    case BinaryPageOutcome::FinalReleaseFailed:
      FixedBox(ui, kUncertainBox, kFailCaption, BoxIcon::Stop);
      ui.SetStatus(kUncertain);
      complete = false;
      break;
    case BinaryPageOutcome::Done: break;
  }
  FixedBox(ui, kPowerCycleBox, kDoneCaption, BoxIcon::Information);
  ui.SetStatus(kDone);
  DisconnectAndWarn(ui, connection);
  // The chip may or may not have taken it: no success to report.
  return complete ? ProgramResult::PageSizeSet : ProgramResult::Failed;
}

// Example: pageSize 264 with the binary-page bit set gives 264 - 8*(264/256) = 256. Likewise 528
// gives 528 - 8*2 = 512. Without that bit, the page size is used as it stands.
std::string WithPageLength(const std::string& name, const DeviceRecord& record, int status) {
  int pageLength = record.pageSize;
  if ((status & dataflash::kStatusBinaryPages) != 0) pageLength -= 8 * (record.pageSize / 256);
  return FormatText("%s, PAGE_LEN=%d bytes.", name.c_str(), pageLength);
}

}  // namespace torvu

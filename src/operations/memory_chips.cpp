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

void ConnectionError(UserInterface& ui) {
  InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionError));
  ui.SetStatus(LookupMessage(msg::kConnectionError));
}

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

bool EraseDataFlash(UserInterface& ui, BoardConnection& connection, const DeviceRecord& part) {
  QX1ChipErase45 run(ui, connection.link(), part.flashSize, part.pageSize, part.pageAddressShift);
  const int result = run.DoModal();
  if (result != ResultOk && run.userCancelled()) {
    ui.SetStatus(LookupMessage(msg::kEraseTerminated));
  } else if (result != ResultOk) {
    ConnectionError(ui);
  } else {
    ui.SetStatus(LookupMessage(msg::kDeviceErased));
  }
  connection.Disconnect();
  return result == ResultOk;
}

bool EraseSerialFlash(UserInterface& ui, BoardConnection& connection) {
  SerialLink& link = connection.link();
  if (!StartAt26ChipErase(link)) {
    connection.Disconnect();
    ConnectionError(ui);
    return false;
  }
  link.Pause(at26::kChipEraseWaitMs);
  EndAt26ChipErase(link);
  connection.Disconnect();
  ui.SetStatus(LookupMessage(msg::kDeviceErased));
  return true;
}

bool SetPowerOf2PageSize(UserInterface& ui, BoardConnection& connection) {
  using namespace power_of_2;
  // The change cannot be undone: Enter alone does not make it.
  if (!AskOkCancel(ui, BoxOwner::None, kQuestion, kQuestionCaption, BoxIcon::Stop, BoxAnswer::Cancel)) {
    ui.SetStatus(kCancelled);
    DisconnectAndWarn(ui, connection);
    return false;
  }
  ui.SetStatus(kSetting);
  bool complete = true;
  switch (SetBinaryPageSize(connection.link())) {
    case BinaryPageOutcome::FirstReleaseFailed:
      connection.Disconnect();
      return false;
    case BinaryPageOutcome::CommandFailed:
      FixedBox(ui, kFailBox, kFailCaption, BoxIcon::Stop);
      ui.SetStatus(kFailed);
      connection.Disconnect();
      return false;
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
  return complete;
}

std::string WithPageLength(const std::string& name, const DeviceRecord& record, int status) {
  int pageLength = record.pageSize;
  if ((status & dataflash::kStatusBinaryPages) != 0) pageLength -= 8 * (record.pageSize / 256);
  return FormatText("%s, PAGE_LEN=%d bytes.", name.c_str(), pageLength);
}

}  // namespace torvu

/*
 * Identification commands for the part and the board. ReadSignatureCommand connects, asks the
 * driver to identify the part and names the signature; a known part becomes the chosen one.
 * SignatureButton gates it by the command rules. ReadCalibration reads the calibration bytes,
 * ShowBoardInfo the board's version and serial, and RecoverBoard and SearchBoard handle a board
 * that is stuck or not found. Each command that reads the part checks the port, connects, and
 * disconnects on every exit.
 */
#include "operations/device_info.h"

#include <string>

#include "app/messages.h"
#include "app/settings_store.h"
#include "app/user_interface.h"
#include "link/instructions.h"
#include "operations/command_rules.h"
#include "operations/device_check.h"
#include "operations/memory_chips.h"
#include "operations/part_driver.h"
#include "app/message_ids.h"

namespace torvu {

bool ReadSignatureCommand(OperationContext& context) {
  UserInterface& ui = context.ui;
  ui.SetStatus(LookupMessage(msg::kReadingSignature));
  WaitCursor wait(ui);
  if (!context.CheckPort()) return false;
  // Unlike calibration and erase, which connect with 0, this read connects at the board's chosen
  // speed.
  if (!context.Connect(context.board.highSpeed)) return false;
  context.signature = {0xFF, 0xFF, 0xFF};
  // The driver's identify fills this value; it is used only when pageLengthInName puts the page
  // size beside the name.
  int dataFlashStatus = 0;  // a DataFlash's status byte, for the page length it names
  if (!DriverOf(context.device()).identify(context, dataFlashStatus)) {
    context.connection.Disconnect();
    return false;
  }
  context.DisconnectAndWarn();
  // A locked answer still counts as success: the status says so, and the chosen part is not
  // changed.
  if (IsLockedSignature(context.signature)) {
    ui.SetStatus(LookupMessage(msg::kDeviceLocked));
    return true;
  }
  const int found = FindSignature(context.signature);
  std::string name;
  if (found >= 0) {
    const DeviceRecord& record = DeviceAt(found);
    name = record.name;
    if (DriverOf(record).pageLengthInName) name = WithPageLength(name, record, dataFlashStatus);
    // Reading a known part's signature switches the chosen part to it.
    if (found != context.deviceIndex()) context.ChooseDevice(found);
  } else {
    const int first = context.signature[0];
    // For an unknown signature, only the first byte picks the message: 0x1E or 0x1F gets the
    // unknown-maker-part text, any other byte the plain unknown-device text.
    name = LookupMessage(first == 0x1E || first == 0x1F ? msg::kUnknownAtmelDevice : msg::kUnknownDevice);
  }
  ui.SetStatus(
      FormatMessage(msg::kSignatureAndName, context.signature[0], context.signature[1], context.signature[2], name));
  return true;
}

bool SignatureButton(OperationContext& context) {
  // When the rules do not offer the button, it returns false without touching the port.
  if (!SignatureButtonEnabled(context.device())) return false;
  return ReadSignatureCommand(context);
}

bool ReadCalibration(OperationContext& context) {
  UserInterface& ui = context.ui;
  WaitCursor wait(ui);
  if (!context.CheckPort()) return false;
  if (!context.Connect(0)) return false;
  ui.SetStatus(LookupMessage(msg::kReadingCalibration));
  context.link.Pause(40);
  const int count = context.device().calibrationCount;
  // Only a count of exactly 1 takes the singular texts. A count of 0 takes the plural ones and
  // adds no lines.
  std::string box = LookupMessage(count == 1 ? msg::kCalibrationByteBox : msg::kCalibrationBytesBox);
  std::string status = LookupMessage(count == 1 ? msg::kCalibrationByteStatus : msg::kCalibrationBytesStatus);
  for (int i = 0; i < count; ++i) {
    const int reply = Exchange(context.link, avr::ReadCalibrationByte(i));
    // One missing reply drops the whole result: bytes already read are not shown.
    if (reply < 0) {
      ui.SetStatus(LookupMessage(msg::kErrorReadingCalibration));
      context.connection.Disconnect();
      InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionError));
      return false;
    }
    // Byte i is labelled with 1 << i MHz, so four bytes read as 1, 2, 4 and 8 MHz.
    box += FormatText("\n    %d MHz: 0x%02X", 1 << i, reply);
    status += FormatText(" %02X", reply);
  }
  ui.SetStatus(status);
  InfoBox(ui, BoxOwner::MainWindow, box);
  context.connection.Disconnect();
  return true;
}

bool ShowBoardInfo(BoardAccess& board) {
  std::array<uint8_t, 5> serial{};
  std::string version;
  if (!board.connection.ReadBoardInfo(board.portNumber(), &serial, &version, false)) return false;
  if (!board.connection.serialRead()) {
    // Bytes that never came are not shown as a serial number: the box says it was not read.
    const std::string format = LookupMessage(msg::kBoardInformation);
    // Keeps the format up to its last newline, which drops the serial line of a two-line format.
    // With no newline, rfind gives npos and the whole format stays.
    const std::string head = format.substr(0, format.rfind('\n'));
    PlainBox(board.ui, BoxOwner::MainWindow, FormatText(head.c_str(), version) + "\n" + LookupMessage(msg::kErrorReadingSerialNumber));
    return true;
  }
  PlainBox(board.ui, BoxOwner::MainWindow,
           FormatMessage(msg::kBoardInformation, version, serial[0], serial[1], serial[2], serial[3], serial[4]));
  return true;
}

bool RecoverBoard(OperationContext& context) {
  WaitCursor wait(context.ui);
  if (!context.CheckPort()) return false;
  return context.connection.Recover(context.connectOptions(), context.portNumber());
}

bool SearchBoard(OperationContext& context) {
  WaitCursor wait(context.ui);
  context.board.com = 0;
  // SearchBoard's result becomes the port; 0 means no board answered, and the return value below
  // reports that.
  context.board.com = context.connection.SearchBoard();
  context.Refresh();
  return context.board.com != 0;
}

}  // namespace torvu

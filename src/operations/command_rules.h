// Which commands may run for the chosen part and the images as they are: the main window
// enables its buttons and menu items by these rules, and torvu-cli refuses what the window
// would not offer before it touches the board.
#pragma once

#include <optional>
#include <string>

#include "devices/device_catalogue.h"

namespace torvu {

// The caption of Program EEPROM (1011) for an AT45 DataFlash, the same in both languages.
inline constexpr const char* kPowerOf2Caption = "Set \"power of 2\" bit";

struct MainWindowEnables {
  bool readCalibration = false;  // menu item 32904
  bool readFlash = false;        // 1013
  bool readEeprom = false;       // 1014
  bool programEeprom = false;    // 1011
  bool verifyEeprom = false;     // 1012
  bool programFlash = false;     // 1009
  bool verifyFlash = false;      // 1010
  bool chipErase = false;        // 1008
  bool blankCheck = false;       // 32779
  bool autoProgram = false;      // 1015
};

// `shown` is the part shown in the device lists, `project` the project's part (normally the
// same); `flashHasData` / `eepromHasData` whether the images hold bytes.
MainWindowEnables ComputeEnables(const DeviceRecord& shown, const DeviceRecord& project, bool flashHasData,
                                 bool eepromHasData);

// "Read signature" (1103) is offered for the parts that answer with a signature.
bool SignatureButtonEnabled(const DeviceRecord& device);

// Whether a part has an EEPROM of its own (or, for a serial EEPROM, its one memory).
bool HasOwnEeprom(const DeviceRecord& device);

// The commands whose enable state the rules decide.
enum class Command {
  ProgramFlash,
  VerifyFlash,
  ReadFlash,
  ProgramEeprom,
  VerifyEeprom,
  ReadEeprom,
  ChipErase,
  BlankCheck,
  ReadCalibration,
  AutoProgram,
  PowerOf2,  // the AT45 "power of 2" page size, the window's Program EEPROM for such a part
};

// Why `command` may not run for `device`, in one line; nothing when it may.
// The images are judged before they are loaded from a file, so a command that would only be
// disabled for an empty image is not refused here.
std::optional<std::string> CommandRefusal(Command command, const DeviceRecord& device);

}  // namespace torvu

// The main window's refresh rules without any toolkit: its title, which buttons are enabled,
// and the caption of the Program EEPROM button.
#pragma once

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

// Program EEPROM's caption: kPowerOf2Caption for an AT45 project part, otherwise the
// translated caption of control 1011 in the current language.
std::string ProgramEepromCaption(const DeviceRecord& project);

// The project file ("[Unspecified]" when empty), "*" when modified, " - " and the program
// title (message 1016) in the current language.
std::string MainWindowTitle(const std::string& projectPath, bool modified);

}  // namespace torvu

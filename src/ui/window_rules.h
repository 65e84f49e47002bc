// The main window's refresh rules without any toolkit: its title and the caption of the
// Program EEPROM button. Which commands are enabled is decided in the core.
#pragma once

#include <string>

#include "devices/device_catalogue.h"
#include "operations/command_rules.h"

namespace torvu {

// Program EEPROM's caption: kPowerOf2Caption for an AT45 project part, otherwise the
// translated caption of control 1011 in the current language.
std::string ProgramEepromCaption(const DeviceRecord& project);

// The project file ("[Unspecified]" when empty), "*" when modified, " - " and the program
// title (message 1016) in the current language.
std::string MainWindowTitle(const std::string& projectPath, bool modified);

}  // namespace torvu

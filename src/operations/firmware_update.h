// Advanced > Update firmware version...: reads what the board runs now, asks the person to
// power the board off and on and to choose the transfer speed, then sends the firmware image
// the program carries to the board's loader behind the progress display.
#pragma once

#include <string>

#include "operations/operation_context.h"

namespace torvu {

// The version the program carries as the person reads it ("1.0c").
std::string NewFirmwareVersionText();

// Runs the whole command. True when the new firmware answered and the board could then be
// read again (the status line says "Version successfully updated"); false for every other
// outcome, a cancel included, after telling the person.
bool UpdateFirmware(BoardAccess& board);

}  // namespace torvu

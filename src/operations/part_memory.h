// The memories of the part read into and written from plain bytes, apart from the window's two
// images: what the keeping through an erase and the comparison before programming work on.
// Each call connects at the board's high speed, runs its transfer behind the progress display
// and disconnects; a failure is reported as the transfer reports it.
#pragma once

#include <cstdint>
#include <vector>

namespace torvu {

class OperationContext;

// The first `length` bytes of Flash or EEPROM.
bool ReadPartMemory(OperationContext& context, bool isFlash, int length, std::vector<uint8_t>& bytes);
// Programs `bytes` from address 0 as Program Flash or Program EEPROM does.
bool WritePartMemory(OperationContext& context, bool isFlash, const std::vector<uint8_t>& bytes);

}  // namespace torvu

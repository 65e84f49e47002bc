// Programming only what differs: the part is read first and compared with the image; a memory
// that already holds its image is not written again, and of the EEPROM only the bytes that
// differ are written, one instruction each.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace torvu {

class OperationContext;

struct MemoryComparison {
  int compared = 0;            // bytes compared: the image up to the part's size
  std::vector<int> differing;  // the addresses whose bytes differ, ascending
  std::vector<uint8_t> held;   // what the part holds under the image
  bool same() const { return differing.empty(); }
};

// Reads the part's bytes under the image of one memory and compares them with it; nothing
// when the read failed (reported as the read reports it).
std::optional<MemoryComparison> CompareWithPart(OperationContext& context, bool isFlash);

// Whether the chosen part can have single EEPROM bytes written.
bool WritesSingleEepromBytes(OperationContext& context);
// Writes the image's EEPROM bytes at `addresses` one instruction each, then reads them back;
// false (reported) when one was not acknowledged or reads back different.
bool WriteEepromBytes(OperationContext& context, const std::vector<int>& addresses);

}  // namespace torvu

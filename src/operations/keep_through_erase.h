// What a chip erase keeps when the project asks: the whole EEPROM ("keep EEPROM"), and ranges
// of Flash or EEPROM addresses (calibration bytes, a serial number). A part whose fuse model
// has EESAVE keeps its EEPROM by that fuse: it is programmed for the erase and put back to its
// former value afterwards, read back to be sure. Everything else is read before the erase,
// written back after it and read again to compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "images/project.h"
#include "link/operation_outcome.h"

namespace torvu {

class OperationContext;
struct DeviceRecord;

struct KeepRange {
  bool flash = false;
  int first = 0;
  int last = 0;  // inclusive
  bool operator==(const KeepRange&) const = default;
};

// Reads "eeprom:0x00-0x0F,flash:0x1F00-0x1FFF" (a memory, then one address or first-last, in
// hex with 0x or in decimal; several separated by commas, blanks allowed). An error text for
// a malformed list.
std::optional<std::string> ParseKeepRanges(const std::string& text, std::vector<KeepRange>& ranges);
// Ranges as ParseKeepRanges reads them: "flash 0x1F00-0x1FFF".
std::string KeepRangeText(const KeepRange& range);

// What the project asks to keep of the chosen part, checked against it.
struct KeepRequest {
  bool eeprom = false;
  std::vector<KeepRange> ranges;
  bool empty() const { return !eeprom && ranges.empty(); }
};
// The request of the project's options; an error text for a malformed range list, a range
// beyond the part, or EEPROM asked of a part without one.
std::optional<std::string> KeepRequestOf(const ProjectOptions& options, const DeviceRecord& part, KeepRequest& request);

// The fuse bit that keeps the EEPROM through a chip erase in this part's model, and the fuse
// group (1 to 3) it is written and read in; nothing for a part without one.
struct EesavePlace {
  int bit = -1;
  int group = 0;
};
std::optional<EesavePlace> EesaveOf(int deviceIndex);

// What the erase keeps, as its status names it: "EEPROM (EESAVE programmed for the erase, then
// restored), Flash 0x1F00-0x1FFF".
std::string KeptText(const KeepRequest& request, int deviceIndex);

// The Chip Erase with what the project keeps: kept before, erased, put back and checked after.
// Its status says what was kept; a keeping that cannot be prepared leaves the part unerased.
EraseResult EraseKeeping(OperationContext& context, const KeepRequest& request,
                         EraseResult (*erase)(OperationContext& context));

// The bytes the part holds in each of `ranges`, in their order: one read a memory, from address
// 0 up to its last byte asked for. False (reported as the read reports it) when the part could
// not be read.
bool ReadPartRanges(OperationContext& context, const std::vector<KeepRange>& ranges,
                    std::vector<std::vector<uint8_t>>& bytes);

// Before a memory is programmed: its kept ranges are read from the part and put into the
// image, so that programming writes them as they are. False (reported) when they could not be
// read; true with nothing to do.
bool TakeKeptRangesIntoImage(OperationContext& context, bool isFlash);

}  // namespace torvu

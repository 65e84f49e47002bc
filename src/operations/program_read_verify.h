// Program, read and verify of the Flash and EEPROM images.
#pragma once

#include <cstdint>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "images/serial_format.h"
#include "operations/operation_context.h"

namespace torvu {

// Program Flash or Program EEPROM; keeps its result as the board's outcome.program. With the
// project's "only if different" (and `compareFirst`: the auto-program compares on its own) the
// part is read first: a memory that holds the image is not written, of the EEPROM only the
// bytes that differ are.
ProgramResult ProgramImage(OperationContext& context, bool isFlash, bool compareFirst = true);

// Why programming the image of one memory would end as a success that is none, before the
// board is touched: data beyond the part's memory (when `wholeImage`: the auto-program's DONE
// stands for the whole image, while the Program command asks the person whether the first
// bytes will do), or a counted serial number (the project's counter, when `counts` or the
// project's increment is on; `given` when the production store gave it) whose address lies
// outside the image or the part, or that does not fit its bytes; the project's own counter
// must also have room for the number after it, which the image keeps for the next part.
// Nothing when programming may go ahead.
std::optional<std::string> ImageProblemForPart(OperationContext& context, bool isFlash, bool wholeImage, bool counts,
                                               std::optional<int64_t> given = std::nullopt);
bool ReadImage(OperationContext& context, bool isFlash);
// Verify Flash or Verify EEPROM; keeps its result as the board's outcome.verify, with the verify
// flag of its memory and the first difference.
VerifyResult VerifyImage(OperationContext& context, bool isFlash);

// What an unfinished read appends to its status: " (4096 of 8192 bytes read)".
std::string BytesReadText(const MemoryImage& image);

// The counted serial number of one memory: where the project puts it and the format it names
// (none: the big-endian counter of up to four bytes that ends at the address, fewer when the
// address is below 3).
struct SerialCounter {
  SerialFormatText format;
  int address = 0;
};
SerialCounter SerialCounterOf(const ProjectOptions& options, bool isFlash);

// Why `number` cannot be the counter's: its format is none ("unknown serial number format
// 'dec0'"), or the number does not fit ("serial number 256 does not fit in 1 byte at 0x10").
// Nothing when it fits.
std::optional<std::string> SerialFitProblem(int64_t number, const SerialCounter& counter);

// Why the counter cannot be read from the image: the project's format is none, or its bytes
// hold no number in it.
std::string SerialUnreadableProblem(const SerialCounter& counter);

// Adds one to the counter in the image. A counter that holds its largest number, or bytes that
// hold no number in its format, cannot count on: they are left as they are and false is
// returned (ImageProblemForPart refuses a part before it would come to that).
bool IncrementSerial(MemoryImage& image, const SerialCounter& counter);
// The number the counter holds; nothing when its bytes hold none in its format (an erased
// text). An empty image holds 0.
std::optional<int64_t> ReadSerial(const MemoryImage& image, const SerialCounter& counter);
// Sets the counter to `number` as its format writes it (the bytes IncrementSerial would leave
// after counting up to it); false, and the image as it was, when the number does not fit.
bool WriteSerial(MemoryImage& image, const SerialCounter& counter, int64_t number);

// Where a counter puts `number`: the address of its first byte and its bytes; nothing when the
// number does not fit or the project's format is none.
struct SerialPlacement {
  int first = 0;
  std::vector<uint8_t> bytes;
};
std::optional<SerialPlacement> SerialPlacementOf(const SerialCounter& counter, int64_t number);
// Puts `bytes` at `address` of the image, marking those that change; false, and the image as it
// was, when they do not lie inside it.
bool WriteImageBytes(MemoryImage& image, int64_t address, const std::vector<uint8_t>& bytes);

// The first and the last byte of the image beyond `limit` that hold data (not 0xFF); nothing
// when every byte from `limit` on is 0xFF, or the image ends before it.
std::optional<std::pair<int, int>> DataBeyond(const MemoryImage& image, int limit);

// Why a counted serial number cannot live at `address` of an image of `imageLength` bytes:
// before its start, or beyond its end (the counter would count nothing a saved image keeps,
// and every part would get the same number). An empty image (not loaded yet) refuses only an
// address before the start. Nothing when the address is fine.
std::optional<std::string> SerialAddressProblem(const SerialCounter& counter, int imageLength, bool isFlash);
// Why a counted serial number cannot live at `address` of a part with `partSize` bytes of that
// memory: the image may reach beyond the part, the number would then go into no chip.
std::optional<std::string> SerialBeyondPartProblem(const SerialCounter& counter, int partSize, bool isFlash);

}  // namespace torvu

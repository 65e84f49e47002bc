// Program, read and verify of the Flash and EEPROM images.
#pragma once

#include <cstdint>

#include <optional>
#include <string>
#include <utility>

#include "operations/operation_context.h"

namespace torvu {

bool ProgramImage(OperationContext& context, bool isFlash);
bool ReadImage(OperationContext& context, bool isFlash);
bool VerifyImage(OperationContext& context, bool isFlash);

// What an unfinished read appends to its status: " (4096 of 8192 bytes read)".
std::string BytesReadText(const MemoryImage& image);

// Adds one to the big-endian counter of up to four bytes that ends at `address`.
void IncrementSerial(MemoryImage& image, int address);
// The serial number the counter of up to four bytes ending at `address` holds (big-endian;
// fewer bytes when the address is below 3), and the same counter set to `number` as that many
// bytes hold it: the bytes IncrementSerial would leave after counting up to it.
int64_t ReadSerial(const MemoryImage& image, int address);
void WriteSerial(MemoryImage& image, int address, int64_t number);

// The first and the last byte of the image beyond `limit` that hold data (not 0xFF); nothing
// when every byte from `limit` on is 0xFF, or the image ends before it.
std::optional<std::pair<int, int>> DataBeyond(const MemoryImage& image, int limit);

// Why a counted serial number cannot live at `address` of an image of `imageLength` bytes:
// before its start, or beyond its end (the counter would count nothing a saved image keeps,
// and every part would get the same number). An empty image (not loaded yet) refuses only an
// address before the start. Nothing when the address is fine.
std::optional<std::string> SerialAddressProblem(int address, int imageLength, bool isFlash);

}  // namespace torvu

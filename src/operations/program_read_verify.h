// Program, read and verify of the Flash and EEPROM images.
#pragma once

#include <string>

#include "operations/operation_context.h"

namespace torvu {

bool ProgramImage(OperationContext& context, bool isFlash);
bool ReadImage(OperationContext& context, bool isFlash);
bool VerifyImage(OperationContext& context, bool isFlash);

// What an unfinished read appends to its status: " (4096 of 8192 bytes read)".
std::string BytesReadText(const MemoryImage& image);

// Adds one to the big-endian counter of up to four bytes that ends at `address`.
void IncrementSerial(MemoryImage& image, int address);

}  // namespace torvu

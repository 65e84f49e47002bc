// Program, read and verify of the Flash and EEPROM images.
#pragma once

#include "operations/operation_context.h"

namespace torvu {

bool ProgramImage(OperationContext& context, bool isFlash);
bool ReadImage(OperationContext& context, bool isFlash);
bool VerifyImage(OperationContext& context, bool isFlash);

// Adds one to the big-endian counter of up to four bytes that ends at `address`.
void IncrementSerial(MemoryImage& image, int address);

}  // namespace torvu

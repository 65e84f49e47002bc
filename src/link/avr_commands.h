// Memory transfers of AVR-type parts through the board's block commands: every ATtiny, ATmega,
// AT90 and ATA part, the AT86RF401 and the AT89S8253. Each runs between connecting and
// disconnecting, on the operation's worker, and returns a transfer result.
#pragma once

#include <cstdint>

#include "link/transfer.h"

namespace torvu {

struct DeviceRecord;

// The SetByteDelay code for a memory and direction.
uint8_t ByteDelayCode(const DeviceRecord& device, const DelayOverrides& delays, bool isFlash, bool writing);

// The wait after each Flash page write, in ms.
int PageWriteWait(const DeviceRecord& device, const DelayOverrides& delays);

int ProgramAvr(TransferJob& job);
int ReadAvr(TransferJob& job);
int VerifyAvr(TransferJob& job);
int BlankCheckAvr(TransferJob& job);

}  // namespace torvu

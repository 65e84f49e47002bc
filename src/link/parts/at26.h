// The AT26 serial flash: programmed page by page and read with one fast read, with the chip's
// own commands through the board's raw SPI; identified by its JEDEC identification; erased
// whole. Each routine runs between connecting and disconnecting, on the operation's worker,
// and returns ResultLinkError (or false) without a word; the operation reports.
#pragma once

#include <array>

#include "link/transfer.h"

namespace torvu {

class SerialLink;

// The AT26 serial flash (its opcodes are in link/instructions.h).
namespace at26 {
inline constexpr int kReadChunk = 512;   // bytes a read-block command asks for
inline constexpr int kWriteChunk = 256;  // bytes a send carries
// A page whose write had to wait for more status polls than this is written once more.
inline constexpr int kBusyPollsBeforeRewrite = 10;
// How long a program waits for the chip to come ready before it gives up. The chip is busy
// for milliseconds after a page, but the first page may follow a chip erase, which takes tens
// of seconds on the largest parts; a chip that is still busy after a minute is not answering.
inline constexpr int kBusyLimitMs = 60000;
// The chip erase is given this long before the chip is released.
inline constexpr int kChipEraseWaitMs = 10000;
// ReadAt26Status when the status byte did not come.
inline constexpr int kNoStatus = -1;
}  // namespace at26

int ProgramAt26(TransferJob& job);
int ReadAt26(TransferJob& job);
int VerifyAt26(TransferJob& job);

// The AT26 status register, or at26::kNoStatus when its byte did not come.
int ReadAt26Status(SerialLink& link);

// The three JEDEC identification bytes (0xFF where one did not come); true when all came.
bool ReadAt26Id(SerialLink& link, std::array<int, 3>& id);

// Unprotects the chip and starts a chip erase; false when the write enable or the erase
// command was not acknowledged. The chip is busy for seconds afterwards; EndAt26ChipErase
// releases it once at26::kChipEraseWaitMs have passed.
bool StartAt26ChipErase(SerialLink& link);
void EndAt26ChipErase(SerialLink& link);

}  // namespace torvu

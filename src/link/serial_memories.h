// Memory transfers of the parts the AVR block commands do not program: the AT89S 8051 parts
// (one pass-through instruction per byte), the AT25 serial EEPROMs and AT25DF serial flash, and
// the AT26 serial flash (the memory chip's own SPI commands through the board's raw SPI).
// Each runs between connecting and disconnecting, on the operation's worker.
//
// Failures: the AT89S routines show "Connection error" and return ResultLinkError; the AT25 and
// AT26 routines return ResultLinkError without a word, and the operation reports.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "link/board_protocol.h"
#include "link/instructions.h"
#include "link/serial_link.h"
#include "link/transfer.h"

namespace torvu {

class SerialLink;

// The AT89S, AT25, AT26 instructions themselves are in link/instructions.h.
namespace at89s {
// The pause after each byte written or read when the project sets none, in ms.
inline constexpr int kWriteWaitMs = 12;
inline constexpr int kReadWaitMs = 5;
}  // namespace at89s

// The AT26 serial flash (its opcodes are in link/instructions.h).
namespace at26 {
inline constexpr int kReadChunk = 512;   // bytes a SpiReadBlock asks for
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

// The exchanges the serial-memory and DataFlash routines share.
namespace spi {
// Sends the bytes in one write, then reads one byte whatever the send gave: true when CR.
bool SendThenCr(SerialLink& link, std::initializer_list<uint8_t> bytes);
// Sends the bytes as one block and, only when that went out, reads one reply byte. True when
// the block went out and the reply came; `reply` gets it (-1 when none).
bool BlockThenAny(SerialLink& link, std::initializer_list<uint8_t> bytes, int* reply = nullptr);
// The board's read-block command for `count` bytes (1 to 65535) from the selected chip, in
// one write; each byte that comes goes to `take(index, value)` in order. A byte that does
// not come in time ends the block: the bytes after it keep what they had. The board's
// closing reply is left to the caller.
template <typename Take>
void ReadBlock(SerialLink& link, int count, Take take) {
  const uint8_t request[3] = {board::kSpiReadBlock, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  link.SendBlock(request, sizeof request);
  std::size_t got = 0;
  const uint8_t* bytes = link.ReceiveUpTo(static_cast<std::size_t>(count), got);
  for (std::size_t i = 0; i < got; ++i) take(static_cast<int>(i), bytes[i]);
}
}  // namespace spi

int ProgramAt89(TransferJob& job);
int ReadAt89(TransferJob& job);
int VerifyAt89(TransferJob& job);
int BlankCheckAt89(TransferJob& job);

int ProgramAt25(TransferJob& job);
int ReadAt25(TransferJob& job);
int VerifyAt25(TransferJob& job);

int ProgramAt26(TransferJob& job);
int ReadAt26(TransferJob& job);
int VerifyAt26(TransferJob& job);

// The AT26 status register, or at26::kNoStatus when its byte did not come.
int ReadAt26Status(SerialLink& link);

// The three JEDEC identification bytes (0xFF where one did not come); true when all came.
bool ReadAt26Id(SerialLink& link, std::array<int, 3>& id);

// Unprotects the chip and starts a chip erase; false when the write enable or the erase
// command was not acknowledged. The chip is busy for seconds afterwards.
bool StartAt26ChipErase(SerialLink& link);

}  // namespace torvu

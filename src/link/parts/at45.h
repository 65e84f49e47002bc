// The AT45 DataFlash: programmed page by page through its buffer 1, read and verified with one
// continuous array read, blank-checked, erased in blocks of eight pages, switched to the binary
// ("power of 2") page size, and identified. Every routine reads the status register first:
// its bit 0 tells the page size, on which page sizes and page addresses depend, and the chip
// keeps its mode until it is power-cycled after the switch, so the mode is never cached.
//
// Failures: every routine returns ResultLinkError (or false) without a word; the operation
// reports.
#pragma once

#include <array>
#include <cstdint>

#include "link/instructions.h"
#include "link/transfer.h"

namespace torvu {

class SerialLink;
struct DeviceRecord;

namespace dataflash {
// Its opcodes are in link/instructions.h.
inline constexpr uint8_t kStatusBinaryPages = 0x01;
inline constexpr int kPagesPerBlock = 8;
inline constexpr int kSectorLockdownBytes = 64;
// The first byte of a release's answer after which the board sends one more byte.
inline constexpr uint8_t kReleaseExtra = 0x9C;
}  // namespace dataflash

// Page size and page-address shift of a part in the mode its status byte tells.
struct DataFlashGeometry {
  bool binaryPages = false;
  int pageSize = 0;   // 264/528/1056, or 256/512/1024 in binary page mode
  int shift = 0;      // page k is at the 24-bit address k << (8 + shift)
  int pages = 0;      // pages of the array
  int arrayBytes() const { return pages * pageSize; }
};
DataFlashGeometry GeometryOf(const DeviceRecord& device, int status);

// The three address bytes of page `page`.
std::array<uint8_t, 3> PageAddress(int page, int shift);

// The ways the status register is read; each keeps its own waits and its own judging of the
// board's answers.
enum class At45StatusRead {
  Plain,     // read and erase: every answer must be CR
  Settled,   // program, verify and blank check: 15 ms more around the final release
  Identify,  // before the identification: only the status byte must come
  Connect,   // at the end of connecting, with the other select and release commands
};
// The status byte, or -1 when an exchange the way judges failed.
int ReadAt45Status(SerialLink& link, At45StatusRead way);

int ProgramAt45(TransferJob& job);
int ReadAt45(TransferJob& job);
int VerifyAt45(TransferJob& job);
int BlankCheckAt45(TransferJob& job);

// Erases the whole chip in blocks of eight pages; 0, 1 (cancelled) or -1.
int EraseAt45(SerialLink& link, TransferProgress& progress, int totalBytes, int pageSize, int addressShift);

// Where switching to the binary page size stopped.
enum class BinaryPageOutcome {
  Done,
  FirstReleaseFailed,  // nothing reached the chip
  CommandFailed,       // the select or one of the four command bytes was not acknowledged
  FinalReleaseFailed,  // the command went out but its end was not acknowledged
};
// Sends the "power of 2" page-size command. It takes effect once the chip is power-cycled.
BinaryPageOutcome SetBinaryPageSize(SerialLink& link);

// Reads the status byte into `status` and the three identification bytes into `id` (0xFF where
// one did not come), then the sector lockdown register. False only when the status byte did not
// come; the other replies are not checked.
bool ReadAt45Id(SerialLink& link, int& status, std::array<int, 3>& id);

}  // namespace torvu

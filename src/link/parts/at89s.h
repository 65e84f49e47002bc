// The AT89S 8051 parts whose memories move one pass-through instruction per byte. Each routine
// runs between connecting and disconnecting, on the operation's worker; a byte that does not
// come shows "Connection error" and returns ResultLinkError.
#pragma once

#include "link/instructions.h"
#include "link/transfer.h"

namespace torvu {

// The AT89S instructions themselves are in link/instructions.h.
namespace at89s {
// The pause after each byte written or read when the project sets none, in ms.
inline constexpr int kWriteWaitMs = 12;
inline constexpr int kReadWaitMs = 5;
}  // namespace at89s

int ProgramAt89(TransferJob& job);
int ReadAt89(TransferJob& job);
int VerifyAt89(TransferJob& job);
int BlankCheckAt89(TransferJob& job);

}  // namespace torvu

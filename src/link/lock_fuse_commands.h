// The serial programming instructions that read and write lock and fuse bits, and the
// pass-through exchanges that carry them. The bytes of the lock and fuse instructions come
// from the part's fuse model; what is built here is how each family turns a lock mode into
// instructions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "devices/fuse_model.h"

namespace torvu {

using Instruction3 = std::array<uint8_t, 3>;
using Instruction4 = std::array<uint8_t, 4>;

// AT89S51/52/2051/4051: the lock mode is written as one instruction per level, 1 up to the
// mode, each sent with Instr4. Lock mode 0 gives none.
std::vector<Instruction4> At89sLockSequence(const FuseModel& model, int lockMode);

// AT25 parts: the lock mode as one three-byte instruction (Instr3).
Instruction3 At25LockInstr(const FuseModel& model, int lockMode);

}  // namespace torvu

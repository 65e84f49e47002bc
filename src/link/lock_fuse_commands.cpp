#include "link/lock_fuse_commands.h"

#include "link/instructions.h"

namespace torvu {

namespace {
void SetBit(uint8_t& byte, int bit, bool value) {
  if (value) {
    byte = static_cast<uint8_t>(byte | (1u << bit));
  } else {
    byte = static_cast<uint8_t>(byte & ~(1u << bit));
  }
}
}  // namespace

std::vector<Instruction4> At89sLockSequence(const FuseModel& model, int lockMode) {
  std::vector<Instruction4> sequence;
  for (int level = 1; level <= lockMode && level <= 3; ++level) {
    Instruction4 instr{model.lockWrite[0], model.lockWrite[1], model.lockWrite[2], 0xFF};
    switch (model.lockLevels) {
      case LockLevelCode::LevelInByte1:
        instr[1] = static_cast<uint8_t>(instr[1] | level);
        break;
      case LockLevelCode::LevelInLockWrite:
        // ORing the level into a byte of ones would send the same instruction at every level
        // and lock nothing.
        instr[1] = static_cast<uint8_t>(at89s::kWriteLock | level);
        break;
    }
    sequence.push_back(instr);
  }
  return sequence;
}

Instruction3 At25LockInstr(const FuseModel& model, int lockMode) {
  Instruction3 instr{model.lockWrite[0], model.lockWrite[1], model.lockWrite[2]};
  // The places run from the highest level down: the first is cleared from mode 3 on, the
  // second from mode 2, the third from mode 1. A place the model does not have is skipped;
  // byte 0 is the opcode and is never touched.
  for (int k = 0; k < 3; ++k) {
    const BitPos pos = model.lockWritePos[k];
    if (!pos.present() || pos.byte < 1 || pos.byte > 2) continue;
    SetBit(instr[pos.byte], pos.bit, lockMode < 3 - k);
  }
  return instr;
}

}  // namespace torvu

// The 8051 parts. The AT89S51/52/2051/4051 move every byte through an instruction of its own;
// the AT89S8253 takes the 8051 enable sequence and then the AVR block commands. Both erase with
// the chip erase instruction, keep their signature where the 8051 signature read finds it,
// unlock a locked part with the 8051 erase and have lock modes 0 to 3. The AT89S51/52/2051/4051
// are locked one level at a time; the AT89S8253 takes its lock byte and then its fuse byte.
#include "app/message_ids.h"
#include "app/messages.h"
#include "link/avr_commands.h"
#include "link/instructions.h"
#include "link/lock_fuse_commands.h"
#include "link/parts/at89s.h"
#include "link/serial_link.h"
#include "operations/device_check.h"
#include "operations/operation_context.h"
#include "operations/part_driver.h"

namespace torvu {

namespace {

// Between the level instructions of an AT89S part.
constexpr int kLockLevelWait = 250;

// The three signature bytes; true when all arrived.
bool ReadAt89sSignature(OperationContext& context, bool at89s8253Layout) {
  for (int i = 0; i < 3; ++i) {
    const int reply = Exchange(context.link, at89s::ReadSignatureByte(i, at89s8253Layout));
    if (reply < 0) return false;
    context.signature[i] = reply;
  }
  return true;
}

EraseResult Erase(OperationContext& context) { return EraseByInstruction(context, false); }

// The AT89S8253: LB1..LB3 in the low three bits, 0 when programmed.
bool DecodeAt89s8253(const FuseModel&, uint8_t lockByte, LockFuseSettings& settings) {
  switch (lockByte & 0x07) {
    case 0: settings.lockMode = 3; break;
    case 4: settings.lockMode = 2; break;
    case 6: settings.lockMode = 1; break;
    default: settings.lockMode = 0; break;
  }
  return true;
}

// One instruction per level, 1 up to the mode; the part is disconnected before the outcome is
// told.
void WriteLevels(LockFuseWriting& writing) {
  SerialLink& link = writing.bench.link;
  bool runFailed = false;
  for (const Instruction4& instr : At89sLockSequence(writing.model, writing.settings.lockMode)) {
    if (!writing.Send(Instr4(instr))) {
      // The sequence goes on with the next level; this level did not reach the part.
      writing.Report(msg::kConnectionError);
      runFailed = true;
    } else if (!writing.Acknowledged()) {
      runFailed = true;
    }
    link.Pause(kLockLevelWait);
  }
  writing.Disconnect();
  if (runFailed) {
    writing.Report(msg::kErrorProgrammingLockFuse);
  } else {
    writing.bench.ui.SetStatus(LookupMessage(msg::kLockFuseProgrammed));
  }
}

// Its lock byte, then its fuse byte.
void WriteAt89s8253(LockFuseWriting& writing) {
  if (writing.WriteConfirmed(EncodeLockByte(writing.model, false, writing.settings))) {
    writing.WriteConfirmed(EncodeFuseGroup(writing.model, 1, writing.settings));
  }
}

}  // namespace

const PartDriver kAt89sDriver{
    .wire = kAt89sWire,
    .program = ProgramAt89,
    .read = ReadAt89,
    .verify = VerifyAt89,
    .blankCheck = BlankCheckAt89,
    .erase = Erase,
    .identify = [](OperationContext& context, int&) { return ReadAt89sSignature(context, false); },
    .checkIdentity = ReadSignature,
    .lockedErase = at89s::ChipEraseLocked(),
    .asksBeforeOtherPart = false,
    .lockFuse = {.avrLockModes = false,
                 .checksSignature = false,
                 .decodeLock = DecodeLockLevels,
                 .fuseGroupsRead = 1,
                 .write = WriteLevels,
                 .takesLockInstruction = true,
                 .fromFile = false},
    .pageLengthInName = false,
    .lockWriteFromLb3 = false,
    .eepromByteWrite = nullptr,
    .backupWholeArray = false,
};

const PartDriver kAt89s8253Driver{
    .wire = kAt89s8253Wire,
    .program = ProgramAvr,
    .read = ReadAvr,
    .verify = VerifyAvr,
    .blankCheck = BlankCheckAvr,
    .erase = Erase,
    .identify = [](OperationContext& context, int&) { return ReadAt89sSignature(context, true); },
    .checkIdentity = ReadSignature,
    .lockedErase = at89s::ChipEraseLocked(),
    .asksBeforeOtherPart = false,
    .lockFuse = {.avrLockModes = false,
                 .checksSignature = false,
                 .decodeLock = DecodeAt89s8253,
                 .fuseGroupsRead = 1,
                 .write = WriteAt89s8253,
                 .takesLockInstruction = true,
                 .fromFile = false},
    .pageLengthInName = false,
    .lockWriteFromLb3 = true,
    .eepromByteWrite = [](int address, uint8_t value) { return at89s::WriteMemoryByte(false, address, value); },
    .backupWholeArray = false,
};

}  // namespace torvu

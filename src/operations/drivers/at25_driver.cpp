// The AT25 serial EEPROMs and AT25DF serial flash: written and read through the board's raw
// SPI commands. They are not erased as a whole (the window offers no Chip Erase); the blank
// check, where it is reached, takes the board's block read. The lock mode is written as one
// three-byte instruction; the lock modes are the 8051 parts' 0 to 3.
#include "app/message_ids.h"
#include "app/messages.h"
#include "link/avr_commands.h"
#include "link/lock_fuse_commands.h"
#include "link/parts/at25.h"
#include "link/serial_link.h"
#include "operations/device_check.h"
#include "operations/part_driver.h"

namespace torvu {

namespace {

// After the lock instruction of an AT25 part.
constexpr int kLockWait = 150;

// The lock instruction; the part is disconnected before the outcome is told.
void WriteLock(LockFuseWriting& writing) {
  SerialLink& link = writing.bench.link;
  const bool sent = writing.Send(Instr3(At25LockInstr(writing.model, writing.settings.lockMode)));
  if (!sent) writing.Report(msg::kConnectionError);
  const bool cr = sent && writing.Acknowledged();
  if (!sent || cr) link.Pause(kLockWait);
  writing.Disconnect();
  if (cr) {
    writing.bench.ui.SetStatus(LookupMessage(msg::kLockFuseProgrammed));
  } else {
    writing.Report(msg::kErrorProgrammingLockFuse);
  }
}

}  // namespace

const PartDriver kAt25Driver{
    .wire = kAt25Wire,
    .program = ProgramAt25,
    .read = ReadAt25,
    .verify = VerifyAt25,
    .blankCheck = BlankCheckAvr,
    .erase = [](OperationContext& context) { return EraseByInstruction(context, false); },
    .identify = [](OperationContext& context, int&) { return ReadSignature(context); },
    .checkIdentity = ReadSignature,
    .lockedErase = at89s::ChipEraseLocked(),
    .asksBeforeOtherPart = false,
    .lockFuse = {.avrLockModes = false,
                 .checksSignature = false,
                 .decodeLock = DecodeLockLevels,
                 .fuseGroupsRead = 1,
                 .write = WriteLock,
                 .takesLockInstruction = true,
                 .fromFile = false},
    .pageLengthInName = false,
    .lockWriteFromLb3 = false,
    .eepromByteWrite = nullptr,
    .backupWholeArray = true,
};

}  // namespace torvu

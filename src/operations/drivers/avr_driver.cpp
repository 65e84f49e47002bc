// The AVR parts (and the AT86RF401): the board's block commands move the memories, the chip
// erase instruction erases, the AVR signature instruction identifies. The fuse bytes are
// written before the lock byte, which carries the boot lock bits.
#include <algorithm>

#include "app/message_ids.h"
#include "app/messages.h"
#include "link/avr_commands.h"
#include "link/serial_link.h"
#include "operations/device_check.h"
#include "operations/part_driver.h"

namespace torvu {

namespace {

bool Identify(OperationContext& context, int& dataFlashStatus) {
  (void)dataFlashStatus;
  return ReadSignature(context);
}

// Every fuse group the model has, then the lock byte when there is something to lock.
void WriteLockFuse(LockFuseWriting& writing) {
  const FuseModel& model = writing.model;
  LockFuseBench& bench = writing.bench;
  bool fusesDone = true;
  if (model.fuseCount != 0) {
    fusesDone = false;
    int last = 1;
    for (int g = 2; g <= 3; ++g) {
      if (model.fuseGroups[static_cast<size_t>(g - 1)].present) last = g;
    }
    for (int g = 1; g <= 3; ++g) {
      if (g > 1 && !model.fuseGroups[static_cast<size_t>(g - 1)].present) continue;
      if (!writing.Send(Instr4(EncodeFuseGroup(model, g, writing.settings)))) {
        writing.Report(msg::kConnectionError);
        break;
      }
      if (!writing.Acknowledged()) {
        writing.Report(msg::kErrorProgrammingLockFuse);
        break;
      }
      if (g == 1 || g == last) bench.ui.SetStatus(LookupMessage(msg::kLockFuseProgrammed));
      if (g == last) fusesDone = true;
    }
  }
  const auto& bootLock = writing.settings.bootLock;
  const bool anyBootLock = std::any_of(bootLock.begin(), bootLock.end(), [](bool b) { return b; });
  if (!fusesDone || (writing.settings.lockMode == 0 && !anyBootLock)) return;
  writing.WriteConfirmed(EncodeLockByte(model, true, writing.settings));
}

}  // namespace

const PartDriver kAvrDriver{
    .wire = kAvrWire,
    .program = ProgramAvr,
    .read = ReadAvr,
    .verify = VerifyAvr,
    .blankCheck = BlankCheckAvr,
    .erase = [](OperationContext& context) { return EraseByInstruction(context, true); },
    .identify = Identify,
    .checkIdentity = ReadSignature,
    .lockedErase = avr::ChipErase(),
    .asksBeforeOtherPart = true,
    .lockFuse = {.avrLockModes = true,
                 .checksSignature = true,
                 .decodeLock = DecodeLockByte,
                 .fuseGroupsRead = 3,
                 .write = WriteLockFuse,
                 .takesLockInstruction = true,
                 .fromFile = true},
    .pageLengthInName = false,
    .lockWriteFromLb3 = false,
    .eepromByteWrite = avr::WriteEepromByte,
    .backupWholeArray = false,
};

}  // namespace torvu

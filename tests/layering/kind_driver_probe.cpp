// Built only by its test, with the flags of the driver files, which expects it to fail: a
// driver that leaves out a member (here lockWriteFromLb3) does not compile.
#include "link/avr_commands.h"
#include "operations/device_check.h"
#include "operations/part_driver.h"

namespace torvu {

extern const PartDriver kProbeDriver;
const PartDriver kProbeDriver{
    .wire = kAvrWire,
    .program = ProgramAvr,
    .read = ReadAvr,
    .verify = VerifyAvr,
    .blankCheck = BlankCheckAvr,
    .erase = [](OperationContext& context) { return EraseByInstruction(context, true); },
    .identify = [](OperationContext& context, int&) { return ReadSignature(context); },
    .checkIdentity = ReadSignature,
    .lockedErase = avr::ChipErase(),
    .asksBeforeOtherPart = true,
    .lockFuse = {.avrLockModes = true,
                 .checksSignature = true,
                 .decodeLock = DecodeLockByte,
                 .fuseGroupsRead = 3,
                 .write = WriteWithoutLockInstruction,
                 .takesLockInstruction = true,
                 .fromFile = true},
    .pageLengthInName = false,
};

}  // namespace torvu

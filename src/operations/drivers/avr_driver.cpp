// The AVR parts (and the AT86RF401): the board's block commands move the memories, the chip
// erase instruction erases, the AVR signature instruction identifies.
#include "link/avr_commands.h"
#include "operations/device_check.h"
#include "operations/part_driver.h"

namespace torvu {

namespace {
bool Identify(OperationContext& context, int& dataFlashStatus) {
  (void)dataFlashStatus;
  return ReadSignature(context);
}
}  // namespace

const PartDriver kAvrDriver{
    .program = ProgramAvr,
    .read = ReadAvr,
    .verify = VerifyAvr,
    .blankCheck = BlankCheckAvr,
    .erase = [](OperationContext& context) { return EraseByInstruction(context, true); },
    .identify = Identify,
    .checkIdentity = ReadSignature,
    .lockFuse = LockFusePath::Avr,
    .pageLengthInName = false,
};

}  // namespace torvu

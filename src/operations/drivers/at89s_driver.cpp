// The 8051 parts. The AT89S51/52/2051/4051 move every byte through an instruction of its own;
// the AT89S8253 takes the 8051 enable sequence and then the AVR block commands. Both erase with
// the chip erase instruction and keep their signature where the 8051 signature read finds it.
#include "link/avr_commands.h"
#include "link/instructions.h"
#include "link/parts/at89s.h"
#include "operations/device_check.h"
#include "operations/operation_context.h"
#include "operations/part_driver.h"

namespace torvu {

namespace {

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

}  // namespace

const PartDriver kAt89sDriver{
    .program = ProgramAt89,
    .read = ReadAt89,
    .verify = VerifyAt89,
    .blankCheck = BlankCheckAt89,
    .erase = Erase,
    .identify = [](OperationContext& context, int&) { return ReadAt89sSignature(context, false); },
    .checkIdentity = ReadSignature,
    .lockFuse = LockFusePath::At89sSequence,
    .pageLengthInName = false,
};

const PartDriver kAt89s8253Driver{
    .program = ProgramAvr,
    .read = ReadAvr,
    .verify = VerifyAvr,
    .blankCheck = BlankCheckAvr,
    .erase = Erase,
    .identify = [](OperationContext& context, int&) { return ReadAt89sSignature(context, true); },
    .checkIdentity = ReadSignature,
    .lockFuse = LockFusePath::At89s8253,
    .pageLengthInName = false,
};

}  // namespace torvu

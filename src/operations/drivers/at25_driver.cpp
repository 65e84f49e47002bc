// The AT25 serial EEPROMs and AT25DF serial flash: written and read through the board's raw
// SPI commands. They are not erased as a whole (the window offers no Chip Erase); the blank
// check, where it is reached, takes the board's block read.
#include "link/avr_commands.h"
#include "link/parts/at25.h"
#include "operations/device_check.h"
#include "operations/part_driver.h"

namespace torvu {

const PartDriver kAt25Driver{
    .program = ProgramAt25,
    .read = ReadAt25,
    .verify = VerifyAt25,
    .blankCheck = BlankCheckAvr,
    .erase = [](OperationContext& context) { return EraseByInstruction(context, false); },
    .identify = [](OperationContext& context, int&) { return ReadSignature(context); },
    .checkIdentity = ReadSignature,
    .lockFuse = LockFusePath::At25,
    .pageLengthInName = false,
};

}  // namespace torvu

// The AT26 serial flash: programmed and read with its own commands through the board's raw
// SPI; the blank check takes the board's block read. It answers the AVR signature instruction
// with nothing that means anything: its JEDEC identification is what the catalogue holds.
#include "link/avr_commands.h"
#include "link/parts/at26.h"
#include "operations/memory_chips.h"
#include "operations/operation_context.h"
#include "operations/part_driver.h"

namespace torvu {

namespace {
bool CheckIdentity(OperationContext& context) { return ReadAt26Id(context.link, context.signature); }
}  // namespace

const PartDriver kAt26Driver{
    .wire = kAt26Wire,
    .program = ProgramAt26,
    .read = ReadAt26,
    .verify = VerifyAt26,
    .blankCheck = BlankCheckAvr,
    // An erased part is ErasedUnconfirmed: not an erase to go on from.
    .erase = [](OperationContext& context) { return EraseSerialFlash(context.ui, context.connection); },
    // Read signature shows what came: a byte that does not come stays FF.
    .identify =
        [](OperationContext& context, int&) {
          ReadAt26Id(context.link, context.signature);
          return true;
        },
    .checkIdentity = CheckIdentity,
    // An identification of 00 01 02 reads as locked: the AVR chip erase then, as for the AVR parts.
    .lockedErase = avr::ChipErase(),
    .asksBeforeOtherPart = true,
    .lockFuse = kLockFuseWithoutLockInstruction,
    .pageLengthInName = false,
    .lockWriteFromLb3 = false,
    .eepromByteWrite = nullptr,
    .backupWholeArray = true,
};

}  // namespace torvu

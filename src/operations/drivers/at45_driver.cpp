// The AT45 DataFlash: programmed page by page through its buffer, read with one continuous
// array read, erased block by block, identified by its JEDEC identification and status byte
// (whose page size is named beside the part).
#include "app/messages.h"
#include "app/user_interface.h"
#include "link/parts/at45.h"
#include "operations/device_check.h"
#include "operations/memory_chips.h"
#include "operations/operation_context.h"
#include "operations/part_driver.h"
#include "app/message_ids.h"

namespace torvu {

namespace {
bool Identify(OperationContext& context, int& dataFlashStatus) {
  std::array<int, 3> id{};
  if (!ReadAt45Id(context.link, dataFlashStatus, id)) {
    InfoBox(context.ui, BoxOwner::MainWindow, LookupMessage(msg::kIncorrectDisconnection));
    return false;
  }
  context.signature = id;
  return true;
}
}  // namespace

const PartDriver kAt45Driver{
    .wire = kAt45Wire,
    .program = ProgramAt45,
    .read = ReadAt45,
    .verify = VerifyAt45,
    .blankCheck = BlankCheckAt45,
    // An erased part is ErasedUnconfirmed: not an erase to go on from.
    .erase = [](OperationContext& context) { return EraseDataFlash(context.ui, context.connection, context.device()); },
    .identify = Identify,
    .checkIdentity = ReadSignature,
    // An identification of 00 01 02 reads as locked: the AVR chip erase then, as for the AVR parts.
    .lockedErase = avr::ChipErase(),
    .asksBeforeOtherPart = true,
    .lockFuse = kLockFuseWithoutLockInstruction,
    .pageLengthInName = true,
    .lockWriteFromLb3 = false,
    .eepromByteWrite = nullptr,
    .backupWholeArray = true,
};

}  // namespace torvu

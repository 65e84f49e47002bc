/*
 * Reads or writes a part's Flash or EEPROM as plain bytes. Each call wraps the bytes in a
 * temporary MemoryImage and runs the modal read or program transfer through RunTransfer.
 */
#include "operations/part_memory.h"

#include <algorithm>

#include "images/memory_image.h"
#include "operations/operation_context.h"
#include "operations/operation_runner.h"

namespace torvu {

namespace {

// Runs one transfer on a connected board; the link is closed afterwards.
template <typename Transfer, typename... Extra>
bool RunTransfer(OperationContext& context, MemoryImage& image, bool isFlash, Extra... extra) {
  if (!context.Connect(context.board.highSpeed)) return false;
  Transfer run(context.ui, context.MakeSetup(image, isFlash), extra...);
  const int result = run.DoModal();
  // Disconnect runs even when the transfer failed, and a failed disconnect fails the whole call.
  const bool disconnected = context.connection.Disconnect();
  return result == ResultOk && disconnected;
}

}  // namespace

bool ReadPartMemory(OperationContext& context, bool isFlash, int length, std::vector<uint8_t>& bytes) {
  MemoryImage image(!isFlash);
  image.PrepareForRead(length);
  // On failure `bytes` is left as it was; it is filled only after the transfer succeeds.
  if (!RunTransfer<QX1ReadData>(context, image, isFlash)) return false;
  bytes.assign(image.data().begin(), image.data().end());
  return true;
}

bool WritePartMemory(OperationContext& context, bool isFlash, const std::vector<uint8_t>& bytes) {
  MemoryImage image(!isFlash);
  // PrepareForRead sizes the image to bytes.size() so that the copy below fits.
  image.PrepareForRead(static_cast<int32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), image.MutableData().begin());
  const DeviceRecord& part = context.device();
  // The part's full Flash or EEPROM size goes to the program transfer as its extra argument.
  return RunTransfer<QX1ProgramData>(context, image, isFlash, isFlash ? part.flashSize : part.eepromSize);
}

}  // namespace torvu

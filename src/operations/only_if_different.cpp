/*
 * Compares one memory of the part with its image by reading the part's bytes under the image. It
 * also writes chosen EEPROM bytes one instruction each, through the part driver's eepromByteWrite.
 * All the writes go out first and are then read back, all in one connection.
 */
#include "operations/only_if_different.h"

#include <algorithm>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/user_interface.h"
#include "link/board_protocol.h"
#include "link/instructions.h"
#include "operations/operation_context.h"
#include "operations/part_driver.h"
#include "operations/part_memory.h"

namespace torvu {

namespace {

// The slowest AVR EEPROM cell the catalogue holds needs 9 ms to be written; the board answers
// the instruction at once, so the wait is ours.
constexpr int kEepromByteWriteWait = 10;

}  // namespace

std::optional<MemoryComparison> CompareWithPart(OperationContext& context, bool isFlash) {
  const MemoryImage& image = context.image(isFlash);
  const DeviceRecord& part = context.device();
  MemoryComparison comparison;
  // Example: a 600-byte EEPROM image on a 512-byte part compares 512 bytes. A length of zero or
  // less returns an empty comparison, with same() true, and nothing is read.
  comparison.compared = std::min(image.length(), isFlash ? part.flashSize : part.eepromSize);
  if (comparison.compared <= 0) return comparison;
  std::vector<uint8_t>& held = comparison.held;
  // On a failed read the caller gets nullopt and not a partial comparison.
  if (!ReadPartMemory(context, isFlash, comparison.compared, held)) return std::nullopt;
  const std::span<const uint8_t> wanted = image.data();
  // Addresses are pushed in rising order, so `differing` stays ascending.
  for (int i = 0; i < comparison.compared; ++i) {
    if (held[static_cast<size_t>(i)] != wanted[static_cast<size_t>(i)]) comparison.differing.push_back(i);
  }
  return comparison;
}

bool WritesSingleEepromBytes(OperationContext& context) {
  return DriverOf(context.device()).eepromByteWrite != nullptr;
}

bool WriteEepromBytes(OperationContext& context, const std::vector<int>& addresses) {
  const auto write = DriverOf(context.device()).eepromByteWrite;
  // Returns before connecting, so a part without a byte writer never touches the board here.
  if (write == nullptr) return false;
  const std::span<const uint8_t> wanted = context.eeprom.data();
  if (!context.Connect(0)) return false;
  // Each address must lie inside the EEPROM image, since it indexes `wanted` unchecked; the
  // addresses from CompareWithPart are all below its `compared` length.
  for (const int address : addresses) {
    // Any answer other than CR stops the run at that byte; the bytes written before it stay
    // written.
    if (Exchange(context.link, write(address, wanted[static_cast<size_t>(address)])) != board::kCr) {
      context.ConnectionError();
      return false;
    }
    context.link.Pause(kEepromByteWriteWait);
  }
  // The read-back starts only after every write has been acknowledged, and it always uses the AVR
  // read instruction, whichever driver wrote the bytes.
  for (const int address : addresses) {
    const int back = Exchange(context.link, avr::ReadEepromByte(address));
    if (back != wanted[static_cast<size_t>(address)]) {
      // Disconnects before reporting, and only the first address that reads back wrong is named.
      context.DisconnectAndWarn();
      const std::string text = FormatMessage(msg::kEepromVerifyErrorAt, address, address);
      context.ui.SetStatus(text);
      InfoBox(context.ui, BoxOwner::MainWindow, text);
      return false;
    }
  }
  context.DisconnectAndWarn();
  return true;
}

}  // namespace torvu

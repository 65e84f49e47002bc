// The board firmware the program carries: three version characters and the 12288-byte image
// stored right after them. The image is enciphered for the board's loader; the program sends
// it as stored and never looks inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace torvu {

inline constexpr std::size_t kFirmwareImageSize = 12288;
inline constexpr std::size_t kFirmwareChunkSize = 4;
inline constexpr std::size_t kFirmwareChunkCount = kFirmwareImageSize / kFirmwareChunkSize;  // 3072

// Built from data/board_firmware_10c.bin.
extern const uint8_t kFirmwareData[3 + kFirmwareImageSize];

// The three version characters ("10c").
inline std::span<const uint8_t, 3> FirmwareTag() { return std::span<const uint8_t, 3>(kFirmwareData, 3); }

inline std::span<const uint8_t, kFirmwareImageSize> FirmwareImage() {
  return std::span<const uint8_t, kFirmwareImageSize>(kFirmwareData + 3, kFirmwareImageSize);
}

// A version tag as the person reads it: "%c.%c%c" (1.0c), or "10.%c%c" from the second and
// third characters when the first is 'M'.
std::string FirmwareVersionText(std::span<const uint8_t, 3> tag);

}  // namespace torvu

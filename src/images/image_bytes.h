// What every image file reader and writer shares: the image's bytes, how large an image and a
// file read may be, the formats and the memories.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/huge_pages.h"

namespace torvu {

// An image never holds more than 16 MiB, room for the largest part (8.25 MiB of DataFlash) with
// some to spare; a HEX data record must end below this address, and a longer binary file is
// refused, never cut.
inline constexpr size_t kMaxImageSize = 0x1000000;

// How much of a file is read at most. A HEX text is nearly three times as long as the bytes it
// carries, so the text of a full image must be read whole to reach its end record.
inline constexpr size_t kMaxFileRead = 16 * kMaxImageSize;

// Intel HEX and binary are read and written; S-records too; ELF files are only read.
enum class ImageFileFormat { IntelHex, Binary, SRecord, Elf };

// The image a file is read for: an ELF file holds both and gives the one asked for.
enum class ImageMemory { Flash, Eeprom };

// The bytes of an image, in huge pages from 512 KiB on.
using ImageBytes = std::vector<uint8_t, detail::HugePageAllocator<uint8_t>>;

namespace detail {
// Same contents, whichever container holds them.
inline bool operator==(const ImageBytes& image, const std::vector<uint8_t>& bytes) {
  return std::equal(image.begin(), image.end(), bytes.begin(), bytes.end());
}
}  // namespace detail

}  // namespace torvu

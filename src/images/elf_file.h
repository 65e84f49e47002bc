// ELF files as avr-gcc links them, read through libelf: the loadable segments by physical
// address, with the Flash below 0x800000 and the other memories in windows of 64 KiB above.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "images/image_bytes.h"

namespace torvu {

class UserInterface;

// Where avr-gcc puts each memory; each window above the Flash is 64 KiB long. The data memory
// (0x800000) is not loaded: its initial values follow the code in the Flash.
inline constexpr uint64_t kElfFlashEnd = 0x800000;
inline constexpr uint64_t kElfEepromBase = 0x810000;
inline constexpr uint64_t kElfFuseBase = 0x820000;
inline constexpr uint64_t kElfLockBase = 0x830000;
inline constexpr uint64_t kElfSignatureBase = 0x840000;
inline constexpr uint64_t kElfWindowSize = 0x10000;

struct ElfContents {
  // The Flash and EEPROM images from address 0 to their last byte, gaps 0xFF; `has...` when
  // any segment carries bytes for that memory.
  bool hasFlash = false;
  ImageBytes flash;
  bool hasEeprom = false;
  ImageBytes eeprom;
  // The fuse bytes, low first; unset bytes between set ones are 0xFF.
  std::vector<uint8_t> fuses;
  std::optional<uint8_t> lock;
  // The signature in the order the part answers it (avr-libc stores it the other way round).
  std::optional<std::array<uint8_t, 3>> signature;
};

// True for a name that ends in ".elf" (any case).
bool HasElfName(const std::string& path);
// True when the bytes start as an ELF file does.
bool StartsAsElf(std::span<const uint8_t> bytes);

// The memories of an ELF file held in `file`. Empty, with `problem` saying why, when it is
// no ELF file, is damaged, or puts bytes where no memory is.
// False in a build without an ELF reader (the Windows build): every ELF file is refused there.
bool ElfFilesSupported();

std::optional<ElfContents> ParseElf(std::span<const uint8_t> file, std::string& problem);

// Reads and parses the ELF file at `path` for its fuse, lock and signature bytes; empty after
// a box that names the file and the reason.
std::optional<ElfContents> ReadElfFile(const std::string& path, UserInterface& ui);

}  // namespace torvu

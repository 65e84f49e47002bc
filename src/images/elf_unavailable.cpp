// A build without libelf (the Windows build: Debian carries no libelf for it) reads no ELF
// file and says so.
#include "images/elf_file.h"

namespace torvu {

bool ElfFilesSupported() { return false; }

std::optional<ElfContents> ParseElf(std::span<const uint8_t>, std::string& problem) {
  problem = "this build of the program reads no ELF files";
  return std::nullopt;
}

}  // namespace torvu

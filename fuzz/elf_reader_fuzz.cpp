// The ELF reader fed any bytes, through libelf: it reads nothing beyond the bytes it was given
// (the address sanitizer watches), and every image it gives stays within what a memory holds.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_ui.h"
#include "images/elf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem;
  const std::optional<torvu::ElfContents> elf = torvu::ParseElf(std::span<const uint8_t>(data, size), problem);
  if (!elf) {
    FUZZ_CHECK(!problem.empty());
    return 0;
  }
  FUZZ_CHECK(elf->flash.size() <= torvu::kElfFlashEnd);
  FUZZ_CHECK(elf->eeprom.size() <= torvu::kElfWindowSize);
  FUZZ_CHECK(elf->fuses.size() <= torvu::kElfWindowSize);
  FUZZ_CHECK(elf->hasFlash == !elf->flash.empty());
  FUZZ_CHECK(elf->hasEeprom == !elf->eeprom.empty());
  return 0;
}

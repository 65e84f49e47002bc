// An ELF file's loadable segments through libelf.
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "app/message_ids.h"
#include "app/messages.h"
#include "images/elf_file.h"

namespace torvu {

namespace {

// libelf wants to be told the version the program was written for, once.
bool LibelfReady() {
  static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
  return ready;
}

// Closes an ELF descriptor when it goes.
struct ElfCloser {
  Elf* elf;
  ~ElfCloser() { elf_end(elf); }
};

// Copies a segment's bytes into `image` at `offset`, growing it with 0xFF.
template <typename Bytes>
void Place(Bytes& image, uint64_t offset, const uint8_t* bytes, uint64_t count) {
  const size_t end = static_cast<size_t>(offset + count);
  if (image.size() < end) image.resize(end, 0xFF);
  std::memcpy(image.data() + offset, bytes, static_cast<size_t>(count));
}

}  // namespace

bool ElfFilesSupported() { return true; }

std::optional<ElfContents> ParseElf(std::span<const uint8_t> file, std::string& problem) {
  if (!StartsAsElf(file) || !LibelfReady()) {
    problem = LookupMessage(msg::kNotAnElfFile);
    return std::nullopt;
  }
  // libelf takes the bytes as they are; it only reads them.
  Elf* elf = elf_memory(const_cast<char*>(reinterpret_cast<const char*>(file.data())), file.size());
  if (elf == nullptr) {
    problem = FormatMessage(msg::kDamagedElf, elf_errmsg(-1));
    return std::nullopt;
  }
  const ElfCloser closer{elf};
  if (elf_kind(elf) != ELF_K_ELF) {
    problem = LookupMessage(msg::kNotAnElfFile);
    return std::nullopt;
  }
  size_t segments = 0;
  if (elf_getphdrnum(elf, &segments) != 0) {
    problem = FormatMessage(msg::kDamagedElf, elf_errmsg(-1));
    return std::nullopt;
  }
  // libelf gives no segments at all for a table it cannot reach: a cut file would pass as
  // one without any.
  GElf_Ehdr header{};
  if (gelf_getehdr(elf, &header) == nullptr) {
    problem = FormatMessage(msg::kDamagedElf, elf_errmsg(-1));
    return std::nullopt;
  }
  const size_t declared = header.e_phnum == PN_XNUM ? segments : header.e_phnum;
  if (declared != segments || header.e_phoff > file.size() ||
      declared * header.e_phentsize > file.size() - header.e_phoff) {
    problem = LookupMessage(msg::kElfHeadersPastEnd);
    return std::nullopt;
  }
  // The segments are laid out as avr-gcc lays them out; a program for another processor has
  // no business in a part's memory, whatever its addresses.
  if (header.e_machine != EM_AVR) {
    problem = FormatMessage(msg::kElfNotForAvr, static_cast<unsigned>(header.e_machine));
    return std::nullopt;
  }
  ElfContents contents;
  try {
    for (size_t i = 0; i < segments; ++i) {
      GElf_Phdr header{};
      if (gelf_getphdr(elf, static_cast<int>(i), &header) == nullptr) {
        problem = FormatMessage(msg::kDamagedElf, elf_errmsg(-1));
        return std::nullopt;
      }
      // Only what the file carries is loaded; the rest of a segment (memsz) is zeroed at run time.
      if (header.p_type != PT_LOAD || header.p_filesz == 0) continue;
      const uint64_t size = header.p_filesz;
      if (header.p_offset > file.size() || size > file.size() - header.p_offset) {
        problem = FormatMessage(msg::kElfSegmentPastEnd, static_cast<int>(i));
        return std::nullopt;
      }
      const uint8_t* bytes = file.data() + header.p_offset;
      const uint64_t address = header.p_paddr;
      // The window a segment starts in must hold all of it.
      const auto fits = [&](uint64_t base, uint64_t end) {
        return address >= base && address < end && size <= end - address;
      };
      const auto beyond = [&] {
        problem = FormatMessage(msg::kElfBeyondWindow, static_cast<int>(i), static_cast<unsigned>(address));
        return std::nullopt;
      };
      if (address < kElfFlashEnd) {
        if (!fits(0, kElfFlashEnd)) return beyond();
        Place(contents.flash, address, bytes, size);
        contents.hasFlash = true;
      } else if (address >= kElfEepromBase && address < kElfEepromBase + kElfWindowSize) {
        if (!fits(kElfEepromBase, kElfEepromBase + kElfWindowSize)) return beyond();
        Place(contents.eeprom, address - kElfEepromBase, bytes, size);
        contents.hasEeprom = true;
      } else if (address >= kElfFuseBase && address < kElfFuseBase + kElfWindowSize) {
        if (!fits(kElfFuseBase, kElfFuseBase + kElfWindowSize)) return beyond();
        Place(contents.fuses, address - kElfFuseBase, bytes, size);
      } else if (address >= kElfLockBase && address < kElfLockBase + kElfWindowSize) {
        if (address == kElfLockBase) contents.lock = bytes[0];
      } else if (address == kElfSignatureBase && size == 3) {
        contents.signature = std::array<uint8_t, 3>{bytes[2], bytes[1], bytes[0]};
      }
      // The data memory's initial values (their copy in the Flash is what counts) and what
      // lies above the signature (user signatures of other families) carry nothing here.
    }
  } catch (const std::bad_alloc&) {
    problem = LookupMessage(msg::kNotEnoughMemory);
    return std::nullopt;
  }
  return contents;
}

}  // namespace torvu

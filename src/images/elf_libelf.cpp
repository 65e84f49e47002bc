// An ELF file's loadable segments through libelf, which is loaded when the first ELF file is
// read rather than with the program, whose every start would otherwise pay for it.
#include <dlfcn.h>
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "app/message_ids.h"
#include "app/messages.h"
#include "images/elf_file.h"

namespace torvu {

namespace {

#define TORVU_LIBELF_FUNCTIONS(X) \
  X(elf_end) X(elf_errmsg) X(elf_getphdrnum) X(elf_kind) X(elf_memory) X(elf_version) X(gelf_getehdr) X(gelf_getphdr)

// The library's functions that the reader calls, by their own names, or why they cannot be had.
struct LibElf {
#define TORVU_LIBELF_POINTER(name) decltype(&::name) name = nullptr;
  TORVU_LIBELF_FUNCTIONS(TORVU_LIBELF_POINTER)
#undef TORVU_LIBELF_POINTER
  std::string error;  // empty once the library is loaded and told its version
};

// The library (by the name its package installs), loaded on the first call and kept for the life
// of the process. libelf wants to be told the version the program was written for, once.
const LibElf& LoadedLibElf() {
  static const LibElf library = [] {
    constexpr const char* kLibrary = "libelf.so.1";
    LibElf loaded;
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      loaded.error = std::string("the ELF library cannot be loaded (") + (reason != nullptr ? reason : kLibrary) + ")";
      return loaded;
    }
#define TORVU_LIBELF_FIND(name)                                                                  \
  loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                       \
  if (loaded.name == nullptr && loaded.error.empty()) {                                          \
    loaded.error = std::string("the ELF library ") + kLibrary + " lacks " + #name;               \
  }
    TORVU_LIBELF_FUNCTIONS(TORVU_LIBELF_FIND)
#undef TORVU_LIBELF_FIND
    if (loaded.error.empty() && loaded.elf_version(EV_CURRENT) == EV_NONE) {
      loaded.error = std::string("the ELF library ") + kLibrary + " does not take this program's ELF version";
    }
    return loaded;
  }();
  return library;
}

// Closes an ELF descriptor when it goes.
struct ElfCloser {
  Elf* elf;
  ~ElfCloser() { LoadedLibElf().elf_end(elf); }
};

// Copies a segment's bytes into `image` at `offset`, growing it with 0xFF.
template <typename Bytes>
void Place(Bytes& image, uint64_t offset, const uint8_t* bytes, uint64_t count) {
  const size_t end = static_cast<size_t>(offset + count);
  if (image.size() < end) image.resize(end, 0xFF);
  std::memcpy(image.data() + offset, bytes, static_cast<size_t>(count));
}

}  // namespace

bool ElfFilesSupported() { return LoadedLibElf().error.empty(); }

std::optional<ElfContents> ParseElf(std::span<const uint8_t> file, std::string& problem) {
  if (!StartsAsElf(file)) {
    problem = LookupMessage(msg::kNotAnElfFile);
    return std::nullopt;
  }
  const LibElf& lib = LoadedLibElf();
  if (!lib.error.empty()) {
    problem = lib.error;
    return std::nullopt;
  }
  // libelf takes the bytes as they are; it only reads them.
  Elf* elf = lib.elf_memory(const_cast<char*>(reinterpret_cast<const char*>(file.data())), file.size());
  if (elf == nullptr) {
    problem = FormatMessage(msg::kDamagedElf, lib.elf_errmsg(-1));
    return std::nullopt;
  }
  const ElfCloser closer{elf};
  if (lib.elf_kind(elf) != ELF_K_ELF) {
    problem = LookupMessage(msg::kNotAnElfFile);
    return std::nullopt;
  }
  size_t segments = 0;
  if (lib.elf_getphdrnum(elf, &segments) != 0) {
    problem = FormatMessage(msg::kDamagedElf, lib.elf_errmsg(-1));
    return std::nullopt;
  }
  // libelf gives no segments at all for a table it cannot reach: a cut file would pass as
  // one without any.
  GElf_Ehdr header{};
  if (lib.gelf_getehdr(elf, &header) == nullptr) {
    problem = FormatMessage(msg::kDamagedElf, lib.elf_errmsg(-1));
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
      if (lib.gelf_getphdr(elf, static_cast<int>(i), &header) == nullptr) {
        problem = FormatMessage(msg::kDamagedElf, lib.elf_errmsg(-1));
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

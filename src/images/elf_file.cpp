/*
 * Recognises ELF files by name or by their first four bytes, and reads one from disk whole before
 * handing it to ParseElf; failing to open, read, allocate or parse each ends in an error box and
 * an empty result.
 */
#include "images/elf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/system_files.h"
#include "images/boxes.h"
#include "images/file_reading.h"

namespace torvu {


bool HasElfName(const std::string& path) {
  // A name shorter than four characters cannot hold the extension, while a name that is just
  // ".elf" passes.
  if (path.size() < 4) return false;
  const std::string_view tail(path.data() + path.size() - 4, 4);
  return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'e' &&
         std::tolower(static_cast<unsigned char>(tail[2])) == 'l' &&
         std::tolower(static_cast<unsigned char>(tail[3])) == 'f';
}

bool StartsAsElf(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "\x7F" "ELF", 4) == 0;
}

std::optional<ElfContents> ReadElfFile(const std::string& path, UserInterface& ui) {
  const int fd = OpenForReading(path);
  if (fd < 0) {
    detail::FileErrorBox(ui, FormatMessage(msg::kCannotReadFile, path), std::string("(") + std::strerror(errno) + ")");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  bool read = false;
  try {
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      // Reserving the file's size plus one byte, capped at kMaxFileRead, lets ReadWholeFile see
      // the end without growing; other files start with its default room.
      bytes.reserve(std::min(static_cast<size_t>(info.st_size), kMaxFileRead) + 1);
    }
    read = detail::ReadWholeFile(fd, kMaxFileRead, bytes);
  } catch (const std::bad_alloc&) {
    close(fd);
    detail::FileErrorBox(ui, LookupMessage(msg::kNotEnoughMemory));
    return std::nullopt;
  }
  // errno is saved before close, which may change it, so the box names the read's own failure.
  const int error = errno;
  close(fd);
  if (!read) {
    detail::FileErrorBox(ui, FormatMessage(msg::kCannotReadFile, path), std::string("(") + std::strerror(error) + ")");
    return std::nullopt;
  }
  std::string problem;
  std::optional<ElfContents> contents = ParseElf(bytes, problem);
  if (!contents) detail::FileErrorBox(ui, FormatMessage(msg::kCannotLoadFileBecause, path, problem));
  return contents;
}

}  // namespace torvu

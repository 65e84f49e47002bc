#include "images/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/atomic_file.h"
#include "app/message_ids.h"
#include "app/messages.h"
#include "app/system_files.h"
#include "images/binary_file.h"
#include "images/boxes.h"
#include "images/elf_file.h"
#include "images/file_reading.h"
#include "images/hex_digits.h"
#include "images/hex_file.h"
#include "images/srec_file.h"
#include "images/text_stretches.h"

namespace torvu {

namespace {

using detail::EndsWithNoCase;
using detail::FileErrorBox;
using detail::FileQuestion;

// The first bytes of a pipe or a device, which cannot be read twice, up to a limit, in a buffer
// that is not cleared first.
class FileContents {
 public:
  // Reads on until the end of the file or until `limit` bytes are held; may be called again
  // with a higher limit. The first call takes room for the whole file, up to `room` bytes.
  // False when the file cannot be read (a folder, a device that refuses).
  bool Read(int fd, size_t limit, size_t room) {
    if (m_buffer.size() == 0) {
      struct stat info {};
      size_t capacity = 64 * 1024;
      if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) capacity = static_cast<size_t>(info.st_size) + 1;
      Reserve(std::min(capacity, room));
    }
    while (m_size < limit) {
      if (m_size == m_buffer.size()) Reserve(std::min(limit, m_buffer.size() * 2));
      const ssize_t n = read(fd, m_buffer.data() + m_size, std::min(m_buffer.size(), limit) - m_size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      m_size += static_cast<size_t>(n);
    }
    return true;
  }

  std::string_view view() const { return {m_buffer.data(), m_size}; }

 private:
  void Reserve(size_t capacity) {
    detail::RawBuffer bigger(std::max<size_t>(capacity, 1));
    if (m_size != 0) std::memcpy(bigger.data(), m_buffer.data(), m_size);
    m_buffer = std::move(bigger);
  }

  detail::RawBuffer m_buffer;
  size_t m_size = 0;
};

// A HEX file is read this much at a time and parsed as it comes, so that its text (some 24 MB
// for a full image) is never held whole. With the start of a record carried over, 1 MiB.
constexpr size_t kTextStretch = 1024 * 1024 - (kMaxRecordChars + 1);

// Closes a file when it goes.
struct FileCloser {
  int fd;
  ~FileCloser() { close(fd); }
};

}  // namespace

ImageFileData ReadImageFile(const std::string& path, UserInterface& ui, ImageMemory memory) {
  return detail::ReadImageFileInStretches(path, ui, kTextStretch, memory);
}

namespace {

// The image of `memory` in an S-record or ELF file. An S-record file is read a stretch at a
// time as an Intel HEX file is; an ELF file is read whole. A file that cannot be taken is
// refused with a box that names it and says why.
void ReadRecordFile(int fd, size_t sizeHint, const std::string& path, bool elf, ImageMemory memory, UserInterface& ui,
                    ImageFileData& result) {
  const auto cannotRead = [&](int error) {
    FileErrorBox(ui, FormatMessage(msg::kCannotReadFile, path), std::string("(") + std::strerror(error != 0 ? error : EIO) + ")");
    result.outcome = ReadOutcome::CannotOpen;
  };
  std::string problem;
  if (elf) {
    result.format = ImageFileFormat::Elf;
    std::vector<uint8_t> file;
    file.reserve(std::min(sizeHint, kMaxFileRead) + 1);
    if (!detail::ReadWholeFile(fd, kMaxFileRead, file)) return cannotRead(errno);
    if (std::optional<ElfContents> contents = ParseElf(file, problem)) {
      file = {};
      result.signature = contents->signature;
      if (memory == ImageMemory::Flash && contents->hasFlash) {
        result.bytes = std::move(contents->flash);
      } else if (memory == ImageMemory::Eeprom && contents->hasEeprom) {
        result.bytes = std::move(contents->eeprom);
      } else {
        problem = LookupMessage(memory == ImageMemory::Flash ? msg::kElfNoFlash : msg::kElfNoEeprom);
      }
    }
  } else {
    result.format = ImageFileFormat::SRecord;
    bool readError = false;
    std::optional<ImageBytes> image = detail::ReadSRecordFile(fd, sizeHint, problem, readError);
    if (readError) return cannotRead(errno);
    if (image) result.bytes = std::move(*image);
  }
  if (!problem.empty()) {
    result.bytes = {};
    result.signature.reset();
    FileErrorBox(ui, FormatMessage(msg::kCannotLoadFileBecause, path, problem));
    result.outcome = ReadOutcome::Refused;
    return;
  }
  result.outcome = ReadOutcome::Read;
}

// True when the regular file behind `fd` starts as an ELF file; the file offset is left at 0.
bool FileStartsAsElf(int fd) {
  uint8_t magic[4] = {};
  const bool elf = read(fd, magic, sizeof magic) == static_cast<ssize_t>(sizeof magic) && StartsAsElf(magic);
  return lseek(fd, 0, SEEK_SET) == 0 && elf;
}

}  // namespace

ImageFileData detail::ReadImageFileInStretches(const std::string& path, UserInterface& ui, size_t textStretch,
                                               ImageMemory memory) {
  ImageFileData result;
  // The system's reason goes with message 1144, for a terminal.
  const auto because = [](int error) { return std::string("(") + std::strerror(error) + ")"; };
  const int fd = OpenForReading(path);
  if (fd < 0) {
    FileErrorBox(ui, FormatMessage(msg::kCannotReadFile, path), because(errno));
    result.outcome = ReadOutcome::CannotOpen;
    return result;
  }
  const FileCloser closer{fd};
  const auto cannotRead = [&] {  // a folder, or a device that refuses to be read
    const int error = errno;
    result.bytes = {};
    FileErrorBox(ui, FormatMessage(msg::kCannotReadFile, path), because(error != 0 ? error : EIO));
    result.outcome = ReadOutcome::CannotOpen;
    return std::move(result);
  };
  const auto noRoom = [&](ReadOutcome outcome) {
    result.bytes = {};
    FileErrorBox(ui, LookupMessage(msg::kNotEnoughMemory));
    result.outcome = outcome;
    return std::move(result);
  };
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);

  // Binary contents longer than an image can be are refused whole: a part programmed with
  // the first 16 MiB of them would report success for bytes it never got.
  const auto tooLong = [&](const std::string& problem) {
    result.bytes = {};
    FileErrorBox(ui, FormatMessage(msg::kCannotLoadFileBecause, path, problem));
    result.outcome = ReadOutcome::Refused;
    return std::move(result);
  };

  if (EndsWithNoCase(path, ".bin")) {
    try {
      if (!detail::ReadBinaryFile(fd, result.bytes)) return cannotRead();
    } catch (const std::bad_alloc&) {
      return noRoom(ReadOutcome::NoReadBuffer);
    }
    if (const std::string problem = detail::BinaryTooLongProblem(result.bytes.size()); !problem.empty()) return tooLong(problem);
    result.outcome = ReadOutcome::Read;
    return result;
  }

  // S-records by their name; ELF files by their name or, unless named as Intel HEX, by their
  // first bytes.
  const bool srec = HasSRecordName(path);
  const bool elf = !srec && (HasElfName(path) || (regular && !HasHexName(path) && FileStartsAsElf(fd)));
  if (srec || elf) {
    try {
      ReadRecordFile(fd, regular ? static_cast<size_t>(info.st_size) : 0, path, elf, memory, ui, result);
    } catch (const std::bad_alloc&) {
      return noRoom(ReadOutcome::NoReadBuffer);
    }
    return result;
  }

  if (regular) {
    // Parsed while it is read; a file that is no HEX file is read again as binary.
    detail::HexTextOutcome outcome = detail::HexTextOutcome::NoHex;
    try {
      outcome = detail::ReadHexText(fd, static_cast<size_t>(info.st_size), textStretch, ui, path, result.bytes,
                                    result.hexProblem);
    } catch (const std::bad_alloc&) {
      return noRoom(ReadOutcome::NoReadBuffer);
    }
    if (outcome == detail::HexTextOutcome::ReadError) return cannotRead();
    if (outcome == detail::HexTextOutcome::Cancelled) {
      result.outcome = ReadOutcome::Refused;
      return result;
    }
    if (outcome == detail::HexTextOutcome::Image) {
      result.outcome = ReadOutcome::Read;
      result.format = ImageFileFormat::IntelHex;
      return result;
    }
    try {
      if (lseek(fd, 0, SEEK_SET) != 0 || !detail::ReadBinaryFile(fd, result.bytes)) return cannotRead();
    } catch (const std::bad_alloc&) {
      return noRoom(ReadOutcome::NoCopyBuffer);
    }
    if (const std::string problem = detail::BinaryTooLongProblem(result.bytes.size()); !problem.empty()) return tooLong(problem);
    result.outcome = ReadOutcome::Read;
    return result;
  }

  // A pipe or a device cannot be read twice: its text is held whole.
  FileContents contents;
  bool readOk = false;
  try {
    // Binary contents end one byte past the limit (they are refused there); only a text that
    // may be HEX is read on from there.
    readOk = contents.Read(fd, kMaxImageSize + 1, kMaxFileRead);
    if (readOk && contents.view().size() > kMaxImageSize && contents.view().front() == ':') {
      readOk = contents.Read(fd, kMaxFileRead, kMaxFileRead);
    }
  } catch (const std::bad_alloc&) {
    return noRoom(ReadOutcome::NoReadBuffer);
  }
  if (!readOk) return cannotRead();

  const std::string_view text = contents.view();
  bool cancelled = false;
  if (std::optional<ImageBytes> parsed = detail::ParseHexFileText(text, ui, path, result.hexProblem, &cancelled)) {
    result.bytes = std::move(*parsed);
    result.outcome = ReadOutcome::Read;
    result.format = ImageFileFormat::IntelHex;
    return result;
  }
  if (cancelled) {
    result.outcome = ReadOutcome::Refused;
    return result;
  }
  if (const std::string problem = detail::BinaryTooLongProblem(text.size()); !problem.empty()) return tooLong(problem);
  try {
    const size_t count = text.size();
    result.bytes.assign(reinterpret_cast<const uint8_t*>(text.data()),
                        reinterpret_cast<const uint8_t*>(text.data()) + count);
  } catch (const std::bad_alloc&) {
    return noRoom(ReadOutcome::NoCopyBuffer);
  }
  result.outcome = ReadOutcome::Read;
  return result;
}

std::optional<ImageFileFormat> FormatFromName(const std::string& path) {
  if (EndsWithNoCase(path, ".bin")) return ImageFileFormat::Binary;
  if (HasHexName(path)) return ImageFileFormat::IntelHex;
  if (HasSRecordName(path)) return ImageFileFormat::SRecord;
  if (HasElfName(path)) return ImageFileFormat::Elf;
  return std::nullopt;
}

bool WriteImageFile(const std::string& path, std::span<const uint8_t> bytes, UserInterface& ui,
                    std::optional<ImageFileFormat> format) {
  if (!format) format = FormatFromName(path);
  if (!format) {
    format = FileQuestion(ui, FormatMessage(msg::kSaveAsIntelHexQuestion, path)) ? ImageFileFormat::IntelHex : ImageFileFormat::Binary;
  }
  std::string error;
  try {
    switch (*format) {
      case ImageFileFormat::IntelHex: error = detail::WriteIntelHexFile(path, bytes); break;
      case ImageFileFormat::SRecord: error = detail::WriteSRecordFile(path, bytes); break;
      case ImageFileFormat::Binary:
        error = WriteFileAtomically(PathFromUtf8(path), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        break;
      case ImageFileFormat::Elf: error = LookupMessage(msg::kElfNotWritten); break;
    }
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  if (!error.empty()) {
    detail::SaveErrorBox(ui, path, error);
    return false;
  }
  return true;
}

long long ParseLoadAddress(const std::string& text, bool hexadecimal) {
  return std::strtoll(text.c_str(), nullptr, hexadecimal ? 16 : 10);
}

}  // namespace torvu

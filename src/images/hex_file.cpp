#include "images/hex_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/atomic_file.h"
#include "app/message_ids.h"
#include "app/messages.h"
#include "app/system_files.h"
#include "images/boxes.h"
#include "images/elf_file.h"
#include "images/hex_digits.h"
#include "images/huge_pages.h"
#include "app/message_ids.h"
#include "images/srec_file.h"
#include "images/text_stretches.h"

namespace torvu {

namespace {

using detail::FileErrorBox;
using detail::FileQuestion;
using detail::ByteAt;
using detail::PutByte;
using detail::Pairs;
using detail::EndsWithNoCase;
#if defined(__SSE2__)
using detail::EncodeSixteen;
#endif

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

// Reads `fd` to its end, or to `limit` bytes, into `bytes`, which comes with the room the
// caller expects (at least one byte); the room doubles each time it fills. `bytes` ends at the
// size read. False when the file cannot be read.
template <typename Bytes>
bool ReadToEnd(int fd, size_t limit, Bytes& bytes) {
  size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      if (size >= limit) break;
      bytes.resize(std::min(limit, 2 * size));
    }
    const ssize_t n = read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  bytes.resize(size);
  return true;
}

// The contents of a binary file straight into the image. A file longer than an image can be
// is read one byte past the limit, so that the caller sees it is too long. False when the file
// cannot be read.
bool ReadBinary(int fd, ImageBytes& bytes) {
  struct stat info {};
  size_t room = 64 * 1024;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) room = static_cast<size_t>(info.st_size) + 1;
  bytes.resize(std::min(room, kMaxImageSize + 1));
  return ReadToEnd(fd, kMaxImageSize + 1, bytes);
}

// Why a file's binary contents cannot be an image, or empty when they can.
std::string TooLongProblem(size_t size) {
  if (size <= kMaxImageSize) return {};
  return FormatMessage(msg::kFileLongerThanImage, static_cast<unsigned>(kMaxImageSize / (1024 * 1024)));
}

enum class RecordType : int { Data = 0, EndOfFile = 1, ExtendedSegment = 2, ExtendedLinear = 4 };

// Reads Intel HEX text into image bytes a stretch of text at a time, so that a file need not be
// held whole: a stretch may end inside a record, which is then read again at the front of the
// next one. The outcome does not depend on where the stretches end.
class HexReader {
 public:
  enum class Outcome {
    NeedMore,  // every whole record is read; the rest of the stretch starts the next one
    Image,     // the end record came
    NoHex,     // not a file the image can take (after message 1020 or 1019 where one is due)
    Cancelled, // the person chose to load nothing at the checksum question
  };

  // `path` names the file in the detail of message 1020 (empty: no file).
  explicit HexReader(UserInterface& ui, std::string path = {}) : m_ui(ui), m_path(std::move(path)) {}

  // Takes room for the image of a text of about `textSize` characters. False after message
  // 1019.
  bool Start(size_t textSize) {
    // The image grows as records reach further, filled with 0xFF. Room is taken at once for
    // what a text of this length holds when its records follow each other (16 bytes in some
    // 45 characters), so a file written in address order is never moved while it is read.
    try {
      m_work.reserve(std::min(kMaxImageSize, textSize / 2 + 256));
    } catch (const std::bad_alloc&) {
      FileErrorBox(m_ui, LookupMessage(msg::kNotEnoughMemory));
      m_problem = LookupMessage(msg::kNotEnoughMemory);
      return false;
    }
    return true;
  }

  // Reads the records of `text`; `last` when the text of the file ends with it. On NeedMore
  // `used` tells how much was taken: the rest is less than a record and must come again.
  Outcome Read(std::string_view text, bool last, size_t& used);

  // The image, once Read gave Image.
  ImageBytes TakeImage() { return std::move(m_work); }

  // Why Read gave NoHex: the line and what is wrong there ("line 3: wrong checksum").
  const std::string& problem() const { return m_problem; }

 private:
  // Message 1020, with the file and the reason for a terminal.
  Outcome Malformed(int message) {
    m_problem = FormatMessage(message, m_linesDone);
    FileErrorBox(m_ui, LookupMessage(msg::kErrorInHexFile), m_path.empty() ? m_problem : "'" + m_path + "': " + m_problem);
    return Outcome::NoHex;
  }
  // No HEX file, without a box.
  Outcome NoHex(std::string problem) {
    m_problem = std::move(problem);
    return Outcome::NoHex;
  }

  UserInterface& m_ui;
  std::string m_path;
  std::string m_problem;
  int m_linesDone = 0;  // records read whole, over every stretch
  ImageBytes m_work;
  int64_t m_base = 0;  // set by the latest type 02 or type 04 record
  size_t m_highest = 0;
  bool m_checksumTest = true;
};

// Where the line of a data record ends (its line feed, from the character after the ':'),
// found without a search when the record is laid out as writers lay it out: a count, an
// address, type 00, the data and the checksum, then CR LF or LF. 0 when it is not so; the
// search then decides. A line feed the search would have found earlier lies among the digits,
// and the record is refused for it either way.
inline size_t LikelyDataLineEnd(const int16_t* pairs, const char* rec, size_t available) {
  if (available < 8 || ByteAt(pairs, rec + 6) != static_cast<int>(RecordType::Data)) return 0;
  const int count = ByteAt(pairs, rec);
  if (count < 0 || count > 34) return 0;  // longer lines leave the search's window
  const size_t end = 10 + 2 * static_cast<size_t>(count);
  if (end < available && rec[end] == '\n') return end;
  if (end + 1 < available && rec[end] == '\r' && rec[end + 1] == '\n') return end + 1;
  return 0;
}

HexReader::Outcome HexReader::Read(std::string_view text, bool last, size_t& used) {
  const int16_t* const pairs = Pairs().value.data();
  const char* const begin = text.data();
  const size_t size = text.size();
  size_t pos = 0;
  for (;;) {
    if (pos >= size) {
      if (!last) {
        used = pos;
        return Outcome::NeedMore;
      }
      return NoHex(LookupMessage(msg::kHexNoEndRecord));
    }
    // Anything but a record here (blank line, leading blanks) is no HEX file.
    if (begin[pos] != ':') return NoHex(FormatMessage(msg::kHexLineNotARecord, m_linesDone + 1));
    const size_t first = pos + 1;
    size_t lineEnd = LikelyDataLineEnd(pairs, begin + first, size - first);
    if (lineEnd != 0) {
      lineEnd += first;
    } else if (const void* lf = std::memchr(begin + first, '\n', std::min(size - first, kMaxRecordChars + 1))) {
      lineEnd = static_cast<size_t>(static_cast<const char*>(lf) - begin);
    } else if (size - first > kMaxRecordChars) {
      // A line too long for a record, wherever the text goes on.
      return NoHex(FormatMessage(msg::kHexLineTooLong, m_linesDone + 1));
    } else if (!last) {
      used = pos;
      return Outcome::NeedMore;
    } else {
      lineEnd = size;  // the last line may end with the file instead of a line feed
    }
    pos = std::min(lineEnd + 1, size);
    ++m_linesDone;
    const char* const rec = begin + first;
    size_t chars = lineEnd - first;
    if (chars > 0 && rec[chars - 1] == '\r') --chars;

    // A record too short for its fields or with other characters than digits in them would
    // be read from beyond its line: refused like a count no file can carry.
    if (chars < 8) return Malformed(msg::kHexLineMalformed);
    const int count = ByteAt(pairs, rec);
    const int addrHi = ByteAt(pairs, rec + 2);
    const int addrLo = ByteAt(pairs, rec + 4);
    const int type = ByteAt(pairs, rec + 6);
    if (count < 0 || addrHi < 0 || addrLo < 0 || type < 0) return Malformed(msg::kHexLineMalformed);

    switch (type) {
      case static_cast<int>(RecordType::EndOfFile): {
        // A small image gives the rest of the work buffer back; a large one keeps it rather
        // than being copied.
        m_work.resize(m_highest);
        if (m_highest < kMaxImageSize / 2) m_work.shrink_to_fit();
        return Outcome::Image;
      }
      case static_cast<int>(RecordType::ExtendedSegment):
      case static_cast<int>(RecordType::ExtendedLinear): {
        // Their checksums are not tested.
        if (chars < 12) return Malformed(msg::kHexLineMalformed);
        const int hi = ByteAt(pairs, rec + 8);
        const int lo = ByteAt(pairs, rec + 10);
        if (hi < 0 || lo < 0) return Malformed(msg::kHexLineMalformed);
        const int64_t value = hi * 256 + lo;
        m_base = type == static_cast<int>(RecordType::ExtendedSegment) ? value * 16 : value << 16;
        break;
      }
      case static_cast<int>(RecordType::Data): {
        if (chars < 10 + 2 * static_cast<size_t>(count)) return Malformed(msg::kHexLineMalformed);
        const int64_t address = (addrHi << 8 | addrLo) + m_base;
        const int64_t end = address + count;
        if (end - 1 >= static_cast<int64_t>(kMaxImageSize)) return Malformed(msg::kHexLineBeyondLimit);
        m_highest = std::max(m_highest, static_cast<size_t>(end));
        if (m_work.size() < m_highest) {
          // Filled with 0xFF ahead of the records: the first time as far as the room taken at
          // the start, later to twice the length, which keeps a file written backwards from
          // being copied once a record. The length is cut back to the image's at the end.
          try {
            m_work.resize(std::min(kMaxImageSize, std::max({m_highest, m_work.capacity(), 2 * m_work.size()})), 0xFF);
          } catch (const std::bad_alloc&) {
            FileErrorBox(m_ui, LookupMessage(msg::kNotEnoughMemory));
            return NoHex(LookupMessage(msg::kNotEnoughMemory));
          }
        }
        unsigned sum = static_cast<unsigned>(count + addrHi + addrLo + type);
        bool valid = true;
        const char* digits = detail::DecodeBytes(pairs, rec + 8, m_work.data() + address, count, sum, valid);
        const int checksum = ByteAt(pairs, digits);
        if (!valid || checksum < 0) return Malformed(msg::kHexLineMalformed);
        if (m_checksumTest && ((sum + static_cast<unsigned>(checksum)) & 0xFF) != 0) {
          // One question per file: after Yes no later record is tested, No takes the text as
          // binary, and Cancel (the default: neither guess is safe to program) loads nothing.
          MessageBoxRequest question;
          question.text = LookupMessage(msg::kHexChecksumLoadAnyway);
          question.caption = LookupMessage(msg::kProgramTitle);
          question.buttons = BoxButtons::YesNoCancel;
          question.icon = BoxIcon::Question;
          question.defaultAnswer = BoxAnswer::Cancel;
          const BoxAnswer answer = m_ui.ShowMessageBox(question);
          if (answer == BoxAnswer::Cancel) {
            m_problem = FormatMessage(msg::kHexLineWrongChecksum, m_linesDone);
            return Outcome::Cancelled;
          }
          if (answer != BoxAnswer::Yes) return NoHex(FormatMessage(msg::kHexLineWrongChecksum, m_linesDone));
          m_checksumTest = false;
        }
        break;
      }
      default:
        break;  // start address records and the like carry nothing for the image
    }
  }
}

}  // namespace

namespace {

// ParseIntelHex for the text of the file at `path`; `problem` gets why it is no HEX file.
std::optional<ImageBytes> ParseFileText(std::string_view text, UserInterface& ui, const std::string& path,
                                        std::string& problem, bool* cancelled = nullptr) {
  HexReader reader(ui, path);
  size_t used = 0;
  if (!reader.Start(text.size())) {
    problem = reader.problem();
    return std::nullopt;
  }
  const HexReader::Outcome outcome = reader.Read(text, true, used);
  if (outcome != HexReader::Outcome::Image) {
    problem = reader.problem();
    if (cancelled != nullptr) *cancelled = outcome == HexReader::Outcome::Cancelled;
    return std::nullopt;
  }
  return reader.TakeImage();
}

}  // namespace

std::optional<ImageBytes> ParseIntelHex(std::string_view text, UserInterface& ui) {
  std::string problem;
  return ParseFileText(text, ui, {}, problem);
}

namespace {

constexpr size_t kAddressRecordChars = 17;  // ":02000002X000CC\r\n"
constexpr size_t kEndRecordChars = 13;      // ":00000001FF\r\n"

size_t IntelHexSize(size_t length) {
  const size_t fullRecords = length / 16;
  const size_t rest = length % 16;
  size_t addressRecords = length >= 0x10000 ? (length - 1) / 0x10000 + 1 : 0;
  if (length > kSegmentAddressLimit) ++addressRecords;  // the segment reset at 1 MiB
  return fullRecords * (13 + 32) + (rest != 0 ? 13 + 2 * rest : 0) + addressRecords * kAddressRecordChars +
         kEndRecordChars;
}

// The records of the image's bytes from `from` to `to`, each after the address records that go
// before it, and the end record when `to` is the image's end. `from` is a multiple of 16, `to`
// one too or the end. Returns the end of the text; the whole image is IntelHexSize characters.
char* WriteRecords(std::span<const uint8_t> bytes, size_t from, size_t to, char* out) {
  const size_t length = bytes.size();
  const uint8_t* data = bytes.data();
  for (size_t i = from; i < to; i += 16) {
    if (i % 0x10000 == 0 && (i != 0 || length >= 0x10000)) {
      if (i < kSegmentAddressLimit) {
        // Segment i / 16: one digit, then "000".
        const unsigned digit = static_cast<unsigned>(i / 0x10000);
        std::memcpy(out, ":02000002", 9);
        out += 9;
        *out++ = "0123456789ABCDEF"[digit];
        std::memcpy(out, "000", 3);
        out += 3;
        out = PutByte(out, static_cast<unsigned>(0x100 - ((4 + i / 0x1000) % 0x100)));
      } else {
        // Readers that add the segment base to the linear base would otherwise put
        // everything from 1 MiB on 0xF0000 too high: the segment goes back to 0 first.
        if (i == kSegmentAddressLimit) {
          std::memcpy(out, ":020000020000FC\r\n", kAddressRecordChars);
          out += kAddressRecordChars;
        }
        const unsigned upper = static_cast<unsigned>(i >> 16);
        std::memcpy(out, ":02000004", 9);
        out += 9;
        out = PutByte(out, upper >> 8);
        out = PutByte(out, upper);
        out = PutByte(out, 0x100 - ((2 + 4 + (upper >> 8) + (upper & 0xFF)) & 0xFF));
      }
      *out++ = '\r';
      *out++ = '\n';
    }
    const unsigned n = static_cast<unsigned>(std::min<size_t>(16, length - i));
    const unsigned offset = static_cast<unsigned>(i & 0xFFFF);
    unsigned sum = n + (offset >> 8) + (offset & 0xFF);
    *out++ = ':';
    out = PutByte(out, n);
    out = PutByte(out, offset >> 8);
    out = PutByte(out, offset);
    *out++ = '0';
    *out++ = '0';
    unsigned k = 0;
#if defined(__SSE2__)
    if (n == 16) {
      sum += EncodeSixteen(data + i, out);
      out += 32;
      k = 16;
    }
#endif
    for (; k < n; ++k) {
      const uint8_t b = data[i + k];
      out = PutByte(out, b);
      sum += b;
    }
    out = PutByte(out, 0x100 - (sum & 0xFF));
    *out++ = '\r';
    *out++ = '\n';
  }
  if (to == length) {
    std::memcpy(out, ":00000001FF\r\n", kEndRecordChars);
    out += kEndRecordChars;
  }
  return out;
}

// A file is written a piece of the image at a time: the text of a piece is made in a buffer
// that stays in the cache, and is on its way to the disk while the next one is made. Pieces
// start at multiples of 64 KiB, so a piece holds at most one address record for every 64 KiB,
// the segment reset at 1 MiB and the end record besides its data records.
constexpr size_t kPieceBytes = 0x40000;
constexpr size_t kPieceChars =
    kPieceBytes / 16 * (13 + 32) + (kPieceBytes / 0x10000 + 1) * kAddressRecordChars + kEndRecordChars;

std::string WriteIntelHexFile(const std::string& path, std::span<const uint8_t> bytes) {
  const detail::RawBuffer text(kPieceChars);
  size_t at = 0;
  bool ended = false;
  return WriteFileAtomically(PathFromUtf8(path), [&]() -> std::string_view {
    if (ended) return {};
    const size_t to = std::min(bytes.size(), at + kPieceBytes);
    const char* end = WriteRecords(bytes, at, to, text.data());
    at = to;
    ended = to == bytes.size();
    return {text.data(), static_cast<size_t>(end - text.data())};
  });
}

}  // namespace

std::string WriteIntelHex(std::span<const uint8_t> bytes) {
  std::string text(IntelHexSize(bytes.size()), '\0');
  WriteRecords(bytes, 0, bytes.size(), text.data());
  return text;
}

namespace {

// A HEX file is read this much at a time and parsed as it comes, so that its text (some 24 MB
// for a full image) is never held whole. With the start of a record carried over, 1 MiB.
constexpr size_t kTextStretch = 1024 * 1024 - (kMaxRecordChars + 1);

enum class TextOutcome { Image, NoHex, Cancelled, ReadError };

// The image of a regular file's HEX text; the text is cut at kMaxFileRead characters. May show
// message 1020 or 1019 and ask question 1021. Throws std::bad_alloc when there is no room to
// read into.
TextOutcome ReadHexText(int fd, size_t fileSize, size_t stretch, UserInterface& ui, const std::string& path,
                        ImageFileData& result) {
  // Room for a stretch after the start of a record that the last one ended in.
  const detail::RawBuffer buffer(stretch + kMaxRecordChars + 1);
  HexReader reader(ui, path);
  const auto noHex = [&] {
    result.hexProblem = reader.problem();
    return TextOutcome::NoHex;
  };
  if (!reader.Start(std::min(fileSize, kMaxFileRead))) return noHex();
  HexReader::Outcome outcome = HexReader::Outcome::NeedMore;
  const bool readOk = detail::ParseInStretches(fd, buffer, kMaxFileRead, [&](std::string_view text, bool last, size_t& used) {
    outcome = reader.Read(text, last, used);
    return outcome != HexReader::Outcome::NeedMore;
  });
  if (!readOk) return TextOutcome::ReadError;
  if (outcome == HexReader::Outcome::NoHex) return noHex();
  if (outcome == HexReader::Outcome::Cancelled) return TextOutcome::Cancelled;
  result.bytes = reader.TakeImage();
  return TextOutcome::Image;
}

// Closes a file when it goes.
struct FileCloser {
  int fd;
  ~FileCloser() { close(fd); }
};

}  // namespace

bool detail::ReadWholeFile(int fd, size_t limit, std::vector<uint8_t>& bytes) {
  // Room as the caller reserved it (the size of a regular file, and one byte to see its end).
  bytes.resize(std::min(limit, std::max<size_t>(bytes.capacity(), 64 * 1024)));
  return ReadToEnd(fd, limit, bytes);
}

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
      if (!ReadBinary(fd, result.bytes)) return cannotRead();
    } catch (const std::bad_alloc&) {
      return noRoom(ReadOutcome::NoReadBuffer);
    }
    if (const std::string problem = TooLongProblem(result.bytes.size()); !problem.empty()) return tooLong(problem);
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
    TextOutcome outcome = TextOutcome::NoHex;
    try {
      outcome = ReadHexText(fd, static_cast<size_t>(info.st_size), textStretch, ui, path, result);
    } catch (const std::bad_alloc&) {
      return noRoom(ReadOutcome::NoReadBuffer);
    }
    if (outcome == TextOutcome::ReadError) return cannotRead();
    if (outcome == TextOutcome::Cancelled) {
      result.outcome = ReadOutcome::Refused;
      return result;
    }
    if (outcome == TextOutcome::Image) {
      result.outcome = ReadOutcome::Read;
      result.format = ImageFileFormat::IntelHex;
      return result;
    }
    try {
      if (lseek(fd, 0, SEEK_SET) != 0 || !ReadBinary(fd, result.bytes)) return cannotRead();
    } catch (const std::bad_alloc&) {
      return noRoom(ReadOutcome::NoCopyBuffer);
    }
    if (const std::string problem = TooLongProblem(result.bytes.size()); !problem.empty()) return tooLong(problem);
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
  if (std::optional<ImageBytes> parsed = ParseFileText(text, ui, path, result.hexProblem, &cancelled)) {
    result.bytes = std::move(*parsed);
    result.outcome = ReadOutcome::Read;
    result.format = ImageFileFormat::IntelHex;
    return result;
  }
  if (cancelled) {
    result.outcome = ReadOutcome::Refused;
    return result;
  }
  if (const std::string problem = TooLongProblem(text.size()); !problem.empty()) return tooLong(problem);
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

bool HasHexName(const std::string& path) { return EndsWithNoCase(path, ".hex") || EndsWithNoCase(path, ".eep"); }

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
      case ImageFileFormat::IntelHex: error = WriteIntelHexFile(path, bytes); break;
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

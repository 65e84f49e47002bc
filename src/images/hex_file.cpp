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
#include "images/hex_digits.h"
#include "images/huge_pages.h"
#include "images/text_stretches.h"

namespace torvu {

namespace {

using detail::FileErrorBox;
using detail::ByteAt;
using detail::PutByte;
using detail::Pairs;
using detail::EndsWithNoCase;
#if defined(__SSE2__)
using detail::EncodeSixteen;
#endif

// How far ahead of the records the image is filled with 0xFF at a time.
constexpr size_t kFillAhead = 256 * 1024;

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
          // Filled with 0xFF ahead of the records: within the room taken at the start a stretch
          // at a time, so that no more of it is touched than the image needs; beyond it to
          // twice the length, which keeps a file written backwards from being copied once a
          // record. The length is cut back to the image's at the end.
          const size_t room = m_work.capacity();
          const size_t ahead = m_highest <= room ? std::min(room, m_work.size() + kFillAhead) : 2 * m_work.size();
          try {
            m_work.resize(std::min(kMaxImageSize, std::max(m_highest, ahead)), 0xFF);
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
          const BoxAnswer answer = m_ui.ShowMessageBox(HexChecksumQuestion());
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

std::optional<ImageBytes> detail::ParseHexFileText(std::string_view text, UserInterface& ui, const std::string& path,
                                                  std::string& problem, bool* cancelled) {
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

MessageBoxRequest HexChecksumQuestion() {
  MessageBoxRequest question;
  question.text = LookupMessage(msg::kHexChecksumLoadAnyway);
  question.caption = LookupMessage(msg::kProgramTitle);
  question.buttons = BoxButtons::YesNoCancel;
  question.icon = BoxIcon::Question;
  question.defaultAnswer = BoxAnswer::Cancel;
  return question;
}

std::optional<ImageBytes> ParseIntelHex(std::string_view text, UserInterface& ui) {
  std::string problem;
  return detail::ParseHexFileText(text, ui, {}, problem);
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

}  // namespace

std::string detail::WriteIntelHexFile(const std::string& path, std::span<const uint8_t> bytes) {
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

std::string WriteIntelHex(std::span<const uint8_t> bytes) {
  std::string text(IntelHexSize(bytes.size()), '\0');
  WriteRecords(bytes, 0, bytes.size(), text.data());
  return text;
}

detail::HexTextOutcome detail::ReadHexText(int fd, size_t fileSize, size_t stretch, UserInterface& ui,
                                           const std::string& path, ImageBytes& bytes, std::string& problem) {
  // Room for a stretch after the start of a record that the last one ended in.
  const detail::RawBuffer buffer(stretch + kMaxRecordChars + 1);
  HexReader reader(ui, path);
  const auto noHex = [&] {
    problem = reader.problem();
    return HexTextOutcome::NoHex;
  };
  if (!reader.Start(std::min(fileSize, kMaxFileRead))) return noHex();
  HexReader::Outcome outcome = HexReader::Outcome::NeedMore;
  const bool readOk = detail::ParseInStretches(fd, buffer, kMaxFileRead, [&](std::string_view text, bool last, size_t& used) {
    outcome = reader.Read(text, last, used);
    return outcome != HexReader::Outcome::NeedMore;
  });
  if (!readOk) return HexTextOutcome::ReadError;
  if (outcome == HexReader::Outcome::NoHex) return noHex();
  if (outcome == HexReader::Outcome::Cancelled) return HexTextOutcome::Cancelled;
  bytes = reader.TakeImage();
  return HexTextOutcome::Image;
}


bool HasHexName(const std::string& path) { return EndsWithNoCase(path, ".hex") || EndsWithNoCase(path, ".eep"); }

}  // namespace torvu

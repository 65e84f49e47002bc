#include "images/srec_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "app/atomic_file.h"
#include "app/message_ids.h"
#include "app/messages.h"
#include "images/hex_digits.h"
#include "images/huge_pages.h"
#include "images/text_stretches.h"

namespace torvu {

namespace {

using detail::ByteAt;
using detail::EndsWithNoCase;
using detail::PutByte;

// The address bytes of each record type S0 to S9; 0 for S4, which is reserved.
constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// Reads S-record text into an image; gaps are 0xFF, as in an Intel HEX image.
// The text may come a stretch at a time: a stretch that ends inside a line leaves that line
// to the next one.
class SRecordReader {
 public:
  enum class Outcome {
    NeedMore,  // every whole line is read; the rest of the stretch starts the next one
    Image,     // the end record came, or the text ended
    Refused,   // `problem` says why
  };

  explicit SRecordReader(std::string& problem) : m_problem(problem) {}

  // Takes room for the image of a text of about `textSize` characters: what it holds when its
  // records follow each other (16 bytes in some 44 characters), so a file written in address
  // order is not moved while it is read.
  void Start(size_t textSize) { m_work.reserve(std::min(kMaxImageSize, textSize / 2 + 256)); }

  // Reads the lines of `text`; `lastStretch` when the text ends with it. On NeedMore `used`
  // tells how much was taken.
  Outcome Read(std::string_view text, bool lastStretch, size_t& used) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const int16_t* pairs = detail::Pairs().value.data();
    while (p < end) {
      const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (eol == nullptr && !lastStretch) {
        used = static_cast<size_t>(p - text.data());
        return Outcome::NeedMore;
      }
      ++m_line;
      if (eol == nullptr) eol = end;
      const char* last = eol;
      while (last > p && (last[-1] == '\r' || last[-1] == ' ' || last[-1] == '\t')) --last;
      const char* rec = p;
      p = eol == end ? end : eol + 1;
      const size_t chars = static_cast<size_t>(last - rec);
      if (chars == 0) continue;  // an empty line
      // Records after the end record belong to no image this file describes (two files put
      // together, a cut and pasted tail): refused, not dropped.
      if (m_ended) return Fail(FormatMessage(msg::kSRecordAfterEnd, m_line));
      if (chars < 4 || rec[0] != 'S' || rec[1] < '0' || rec[1] > '9') return Fail(FormatMessage(msg::kHexLineNotARecord, m_line));
      const int type = rec[1] - '0';
      const int addressBytes = kAddressBytes[type];
      if (addressBytes == 0) return Fail(FormatMessage(msg::kSRecordUnknownType, m_line, type));
      const int count = ByteAt(pairs, rec + 2);
      if (count < 0 || chars != 4 + 2 * static_cast<size_t>(count) || count < addressBytes + 1) {
        return Fail(FormatMessage(msg::kHexLineMalformed, m_line));
      }
      unsigned sum = static_cast<unsigned>(count);
      uint32_t address = 0;
      const char* digits = rec + 4;
      for (int i = 0; i < addressBytes; ++i, digits += 2) {
        const int value = ByteAt(pairs, digits);
        if (value < 0) return Fail(FormatMessage(msg::kHexLineMalformed, m_line));
        address = address << 8 | static_cast<uint32_t>(value);
        sum += static_cast<unsigned>(value);
      }
      const int dataBytes = count - addressBytes - 1;
      switch (type) {
        case 1:
        case 2:
        case 3: {
          if (static_cast<uint64_t>(address) + static_cast<uint64_t>(dataBytes) > kMaxImageSize) {
            return Fail(FormatMessage(msg::kHexLineBeyondLimit, m_line));
          }
          if (!Decode(digits, address, dataBytes, sum)) return Fail(FormatMessage(msg::kHexLineMalformed, m_line));
          ++m_dataRecords;
          break;
        }
        default: {
          // Header, count and end records: their data (a header's text) is checked, not kept.
          for (int i = 0; i < dataBytes; ++i, digits += 2) {
            const int value = ByteAt(pairs, digits);
            if (value < 0) return Fail(FormatMessage(msg::kHexLineMalformed, m_line));
            sum += static_cast<unsigned>(value);
          }
          break;
        }
      }
      digits = rec + 4 + 2 * (count - 1);
      const int checksum = ByteAt(pairs, digits);
      if (checksum < 0) return Fail(FormatMessage(msg::kHexLineMalformed, m_line));
      // The checksum is the ones' complement of the sum of the count, address and data bytes.
      if (((sum + static_cast<unsigned>(checksum)) & 0xFF) != 0xFF) return Fail(FormatMessage(msg::kHexLineWrongChecksum, m_line));
      if ((type == 5 || type == 6) && address != m_dataRecords) {
        return Fail(FormatMessage(msg::kSRecordWrongCount, m_line, static_cast<unsigned>(address),
                                  static_cast<unsigned>(m_dataRecords)));
      }
      if (type >= 7) m_ended = true;
    }
    used = text.size();
    // The end record carries only a start address, and srec_cat leaves it out unless it is
    // given one: a file may end without it. A file cut inside a line still fails its length.
    return lastStretch ? Finish() : Outcome::NeedMore;
  }

  ImageBytes TakeImage() { return std::move(m_work); }
  // The lines read so far.
  int line() const { return m_line; }

 private:
  Outcome Finish() {
    m_work.resize(m_highest);
    if (m_highest < kMaxImageSize / 2) m_work.shrink_to_fit();
    return Outcome::Image;
  }

  Outcome Fail(std::string problem) {
    m_problem = std::move(problem);
    return Outcome::Refused;
  }

  // The data digits of a record into the image at `address`; false when one is no digit.
  bool Decode(const char* digits, uint32_t address, int count, unsigned& sum) {
    const size_t endAddress = static_cast<size_t>(address) + static_cast<size_t>(count);
    m_highest = std::max(m_highest, endAddress);
    if (m_work.size() < m_highest) {
      // Filled with 0xFF ahead of the records, to twice the length at a time, so a file written
      // backwards is not copied once a record; cut back to the image's length at the end.
      m_work.resize(std::min(kMaxImageSize, std::max({m_highest, m_work.capacity(), 2 * m_work.size()})), 0xFF);
    }
    bool valid = true;
    detail::DecodeBytes(detail::Pairs().value.data(), digits, m_work.data() + address, count, sum, valid);
    return valid;
  }

  std::string& m_problem;
  ImageBytes m_work;
  size_t m_highest = 0;
  uint32_t m_dataRecords = 0;
  int m_line = 0;
  bool m_ended = false;  // the end record came: only empty lines may follow
};

constexpr size_t kBytesPerRecord = 16;

// The address bytes of the data records of an image of `length` bytes.
int AddressBytesFor(size_t length) {
  const size_t last = length == 0 ? 0 : length - 1;
  return last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
}

// One record: type, address in `addressBytes` bytes, data, checksum, CR LF.
char* PutRecord(char* out, int type, int addressBytes, uint32_t address, const uint8_t* data, size_t count) {
  const unsigned length = static_cast<unsigned>(addressBytes + count + 1);
  *out++ = 'S';
  *out++ = static_cast<char>('0' + type);
  out = PutByte(out, length);
  unsigned sum = length;
  for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
    const unsigned b = (address >> shift) & 0xFF;
    out = PutByte(out, b);
    sum += b;
  }
  size_t k = 0;
#if defined(__SSE2__)
  if (count == 16) {
    sum += detail::EncodeSixteen(data, out);
    out += 32;
    k = 16;
  }
#endif
  for (; k < count; ++k) {
    out = PutByte(out, data[k]);
    sum += data[k];
  }
  out = PutByte(out, ~sum & 0xFF);
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

constexpr size_t kMaxRecordText = 2 + 2 + 8 + 2 * kBytesPerRecord + 2 + 2;

// The records of bytes `from` to `to` (a multiple of 16, or the end), with the header before
// the first and the count and end records after the last. Returns the end of the text.
char* WriteRecords(std::span<const uint8_t> bytes, size_t from, size_t to, char* out) {
  const int addressBytes = AddressBytesFor(bytes.size());
  const int dataType = addressBytes - 1;  // S1, S2, S3
  if (from == 0) out = PutRecord(out, 0, 2, 0, nullptr, 0);
  for (size_t i = from; i < to; i += kBytesPerRecord) {
    out = PutRecord(out, dataType, addressBytes, static_cast<uint32_t>(i), bytes.data() + i,
                    std::min(kBytesPerRecord, bytes.size() - i));
  }
  if (to == bytes.size()) {
    const size_t records = (bytes.size() + kBytesPerRecord - 1) / kBytesPerRecord;
    if (records <= 0xFFFF) {
      out = PutRecord(out, 5, 2, static_cast<uint32_t>(records), nullptr, 0);
    } else if (records <= 0xFFFFFF) {
      out = PutRecord(out, 6, 3, static_cast<uint32_t>(records), nullptr, 0);
    }
    out = PutRecord(out, 10 - dataType, addressBytes, 0, nullptr, 0);  // S9, S8, S7
  }
  return out;
}

size_t TextSizeFor(size_t length) {
  const size_t records = (length + kBytesPerRecord - 1) / kBytesPerRecord;
  return (records + 3) * kMaxRecordText;
}

}  // namespace

bool HasSRecordName(const std::string& path) {
  for (std::string_view suffix : {".srec", ".s19", ".s28", ".s37", ".mot"}) {
    if (EndsWithNoCase(path, suffix)) return true;
  }
  return false;
}

std::optional<ImageBytes> ParseSRecords(std::string_view text, std::string& problem) {
  SRecordReader reader(problem);
  try {
    reader.Start(text.size());
    size_t used = 0;
    if (reader.Read(text, true, used) != SRecordReader::Outcome::Image) return std::nullopt;
    return reader.TakeImage();
  } catch (const std::bad_alloc&) {
    problem = LookupMessage(msg::kNotEnoughMemory);
    return std::nullopt;
  }
}

std::optional<ImageBytes> detail::ReadSRecordFile(int fd, size_t sizeHint, std::string& problem, bool& readError) {
  // A stretch at a time, into a buffer that stays in the cache, as Intel HEX files are read.
  constexpr size_t kStretch = 1024 * 1024;
  constexpr size_t kLongestLine = 4 + 2 * 255 + 64;  // a record, CR LF and some blanks
  readError = false;
  SRecordReader reader(problem);
  try {
    reader.Start(sizeHint);
    const detail::RawBuffer buffer(kStretch + kLongestLine);
    SRecordReader::Outcome outcome = SRecordReader::Outcome::NeedMore;
    bool tooLong = false;
    readError = !detail::ParseInStretches(fd, buffer, kMaxFileRead, [&](std::string_view text, bool last, size_t& used) {
      outcome = reader.Read(text, last, used);
      // A line longer than any record, with no end in sight.
      tooLong = outcome == SRecordReader::Outcome::NeedMore && text.size() - used == buffer.size();
      return outcome != SRecordReader::Outcome::NeedMore || tooLong;
    });
    if (readError || outcome == SRecordReader::Outcome::Refused) return std::nullopt;
    if (tooLong) {
      problem = FormatMessage(msg::kHexLineTooLong, reader.line() + 1);
      return std::nullopt;
    }
    return reader.TakeImage();
  } catch (const std::bad_alloc&) {
    problem = LookupMessage(msg::kNotEnoughMemory);
    return std::nullopt;
  }
}

std::string WriteSRecords(std::span<const uint8_t> bytes) {
  std::string text(TextSizeFor(bytes.size()), '\0');
  const char* end = WriteRecords(bytes, 0, bytes.size(), text.data());
  text.resize(static_cast<size_t>(end - text.data()));
  return text;
}

std::string detail::WriteSRecordFile(const std::string& path, std::span<const uint8_t> bytes) {
  // A piece of the image at a time, as the Intel HEX writer does.
  constexpr size_t kPieceBytes = 0x40000;
  const detail::RawBuffer text(TextSizeFor(kPieceBytes));
  size_t at = 0;
  bool ended = false;
  return WriteFileAtomically(path, [&]() -> std::string_view {
    if (ended) return {};
    const size_t to = std::min(bytes.size(), at + kPieceBytes);
    const char* end = WriteRecords(bytes, at, to, text.data());
    at = to;
    ended = to == bytes.size();
    return {text.data(), static_cast<size_t>(end - text.data())};
  });
}

}  // namespace torvu

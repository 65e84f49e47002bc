/*
 * Writes and reads zip archives. WriteZip appends each entry's local header, name and raw bytes to
 * the output. At the same time it builds a matching central-directory record that points back at
 * that header's offset, then appends the directory and the end record. ReadZip goes the other way:
 * it finds the end record by scanning backward, walks the central directory, follows each record
 * to its local header, and copies stored bytes or runs deflated ones through Inflater. It then
 * checks every entry's size and CRC-32. Every multi-byte field is little-endian, written by
 * Put16/Put32 and read by Get16/Get32.
 */
#include "images/zip_archive.h"

#include <array>
#include <string>
#include <utility>

namespace torvu {

namespace {

// Record signatures, and the fixed sizes of each record before its variable name, extra and
// comment fields.
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndOfDirectory = 0x06054B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndSize = 22;
// Version 2.0: what a reader needs for stored and deflated entries.
constexpr uint16_t kVersion = 20;
// The zip method codes; the writer only ever emits kStored.
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

// Builds the reflected CRC-32 table at compile time: each byte value is shifted right eight times,
// xoring in the polynomial whenever the dropped bit was 1.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Low byte first; only the low 16 bits of value are written. Example: Put32 of 0x12345678 appends
// 78 56 34 12.
void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// No bounds check: callers must make sure at + 2 (or at + 4 for Get32) lies within `in`.
uint32_t Get16(std::string_view in, size_t at) {
  return static_cast<uint8_t>(in[at]) | static_cast<uint32_t>(static_cast<uint8_t>(in[at + 1])) << 8;
}
uint32_t Get32(std::string_view in, size_t at) { return Get16(in, at) | Get16(in, at + 2) << 16; }

// The MS-DOS date and time of a moment in UTC (zip's own: two-second steps, years from 1980).
std::pair<uint16_t, uint16_t> DosDateTime(std::time_t time) {
  // Floor division into whole days and seconds of the day, so a time before 1970 lands on the
  // previous day with a non-negative remainder.
  const int64_t seconds = static_cast<int64_t>(time);
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
  days += 719468;
  // Counts in 400-year eras of 146097 days, with years starting in March so a leap day is the last
  // day of its year. That is why January and February add one to the year below.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  // Zip cannot express a year before 1980, so such a time becomes month 1, day 1 of 1980 at
  // 00:00:00.
  if (year < 1980) return {static_cast<uint16_t>((0 << 9) | (1 << 5) | 1), 0};
  // The year offset has seven bits, so 2107 (1980 + 127) is the latest year; month and day are
  // kept as computed.
  if (year > 2107) year = 2107;
  const auto date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  // Hours in bits 11–15, minutes in 5–10, seconds halved in 0–4. Example: 01:02:05 gives
  // (1<<11)|(2<<5)|2 = 2114.
  const auto clock = static_cast<uint16_t>(((rest / 3600) << 11) | (((rest / 60) % 60) << 5) | ((rest % 60) / 2));
  return {date, clock};
}

// Raw deflate (RFC 1951), after the way zlib's own small reference decoder reads it: bits
// from the least significant end, Huffman codes by counts of each length.
class Inflater {
 public:
  // Appends to the caller's string, which must outlive the inflater; that string is also the
  // window back-references copy from.
  Inflater(std::string_view in, std::string& out) : m_in(in), m_out(out) {}

  // Each block starts with a final-block bit and a two-bit type. Type 3 leaves ok false, so the
  // whole stream fails.
  bool Run() {
    for (;;) {
      const int last = Bits(1);
      const int type = Bits(2);
      if (m_failed) return false;
      bool ok = false;
      if (type == 0) {
        ok = Stored();
      } else if (type == 1) {
        ok = Fixed();
      } else if (type == 2) {
        ok = Dynamic();
      }
      if (!ok || m_failed) return false;
      if (last) return true;
    }
  }

 private:
  // 15 is the longest code deflate allows. count[len] holds the number of codes of each length,
  // count[0] the unused symbols. symbol lists symbols in canonical code order, and 288 covers the
  // largest alphabet.
  static constexpr int kMaxBits = 15;
  struct Huffman {
    std::array<int16_t, kMaxBits + 1> count{};
    std::array<int16_t, 288> symbol{};
  };

  // Pulls whole bytes in above the bits still held and returns the lowest `need` bits. Example:
  // with three bits held and need 5, one byte is added and five bits are taken, leaving six.
  // Running out of input sets m_failed and returns 0, so callers must check m_failed.
  int Bits(int need) {
    int64_t value = m_bitBuffer;
    while (m_bitCount < need) {
      if (m_pos >= m_in.size()) {
        m_failed = true;
        return 0;
      }
      value |= static_cast<int64_t>(static_cast<uint8_t>(m_in[m_pos++])) << m_bitCount;
      m_bitCount += 8;
    }
    m_bitBuffer = value >> need;
    m_bitCount -= need;
    return static_cast<int>(value & ((int64_t{1} << need) - 1));
  }

  // Dropping the held bits skips to the next byte boundary: Bits only loads whole bytes, so m_pos
  // already points past the partly used byte. LEN must match the one's complement of NLEN.
  bool Stored() {
    m_bitBuffer = 0;
    m_bitCount = 0;
    if (m_pos + 4 > m_in.size()) return false;
    const uint32_t length = Get16(m_in, m_pos);
    const uint32_t complement = Get16(m_in, m_pos + 2);
    m_pos += 4;
    if (length != (~complement & 0xFFFF) || m_pos + length > m_in.size()) return false;
    m_out.append(m_in.substr(m_pos, length));
    m_pos += length;
    return true;
  }

  // Builds the code from the length of each symbol's code; false for an over-subscribed set.
  static bool Build(Huffman& h, const int16_t* lengths, int n) {
    h.count.fill(0);
    for (int s = 0; s < n; ++s) ++h.count[static_cast<size_t>(lengths[s])];
    if (h.count[0] == n) return true;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left <<= 1;
      left -= h.count[static_cast<size_t>(len)];
      if (left < 0) return false;
    }
    std::array<int16_t, kMaxBits + 1> offsets{};
    // offsets[len] is where symbols of that length begin in h.symbol; filling in symbol order
    // yields the canonical order.
    for (int len = 1; len < kMaxBits; ++len) offsets[static_cast<size_t>(len + 1)] = static_cast<int16_t>(offsets[static_cast<size_t>(len)] + h.count[static_cast<size_t>(len)]);
    for (int s = 0; s < n; ++s) {
      if (lengths[s] != 0) h.symbol[static_cast<size_t>(offsets[static_cast<size_t>(lengths[s])]++)] = static_cast<int16_t>(s);
    }
    return true;
  }

  // Reads one bit at a time, most significant first. first is the first code of the current length
  // and index is that code's position in h.symbol. It returns -1 on end of input or when no code
  // of up to 15 bits matches.
  int Decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= Bits(1);
      if (m_failed) return -1;
      const int count = h.count[static_cast<size_t>(len)];
      if (code - count < first) return h.symbol[static_cast<size_t>(index + (code - first))];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return -1;
  }

  // Symbols 0–255 are literal bytes, 256 ends the block, and 257–285 select a length from the
  // tables plus extra bits. Each length is followed by a distance code, 0–29.
  bool Codes(const Huffman& lengthCode, const Huffman& distanceCode) {
    static constexpr std::array<int16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<int16_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr std::array<int16_t, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                              33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr std::array<int16_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int symbol = Decode(lengthCode);
      if (symbol < 0) return false;
      if (symbol < 256) {
        m_out += static_cast<char>(symbol);
        continue;
      }
      if (symbol == 256) return true;
      symbol -= 257;
      if (symbol >= 29) return false;
      const size_t length = static_cast<size_t>(kLengthBase[static_cast<size_t>(symbol)] + Bits(kLengthExtra[static_cast<size_t>(symbol)]));
      const int d = Decode(distanceCode);
      if (d < 0 || d >= 30) return false;
      const size_t distance = static_cast<size_t>(kDistanceBase[static_cast<size_t>(d)] + Bits(kDistanceExtra[static_cast<size_t>(d)]));
      // A distance may reach back to any byte already in the output, even bytes from earlier
      // blocks.
      if (m_failed || distance > m_out.size()) return false;
      const size_t from = m_out.size() - distance;
      // Byte-by-byte copying lets the copy overlap its own output. Example: after "a", distance 1
      // with length 4 appends "aaaa".
      for (size_t i = 0; i < length; ++i) m_out += m_out[from + i];
    }
  }

  // Deflate's fixed code. Build's result is ignored because these sets are never over-subscribed.
  bool Fixed() {
    std::array<int16_t, 288> lengths{};
    for (int s = 0; s < 144; ++s) lengths[static_cast<size_t>(s)] = 8;
    for (int s = 144; s < 256; ++s) lengths[static_cast<size_t>(s)] = 9;
    for (int s = 256; s < 280; ++s) lengths[static_cast<size_t>(s)] = 7;
    for (int s = 280; s < 288; ++s) lengths[static_cast<size_t>(s)] = 8;
    Huffman lengthCode, distanceCode;
    Build(lengthCode, lengths.data(), 288);
    std::array<int16_t, 30> distances{};
    distances.fill(5);
    Build(distanceCode, distances.data(), 30);
    return Codes(lengthCode, distanceCode);
  }

  // Header: literal/length count 257–288, distance count 1–32 and code-length count 4–19, limited
  // to 286 and 30. The code-length code's lengths come 3 bits each in kOrder; the rest stay zero.
  bool Dynamic() {
    static constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlen = Bits(5) + 257;
    const int ndist = Bits(5) + 1;
    const int ncode = Bits(4) + 4;
    if (m_failed || nlen > 286 || ndist > 30) return false;
    // 320 entries hold the largest 286 + 30 lengths in one array, so a repeat may run from the
    // literal lengths on into the distances.
    std::array<int16_t, 320> lengths{};
    for (int i = 0; i < ncode; ++i) lengths[static_cast<size_t>(kOrder[static_cast<size_t>(i)])] = static_cast<int16_t>(Bits(3));
    Huffman codeCode;
    if (!Build(codeCode, lengths.data(), 19)) return false;
    lengths.fill(0);
    int index = 0;
    while (index < nlen + ndist) {
      const int symbol = Decode(codeCode);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[static_cast<size_t>(index++)] = static_cast<int16_t>(symbol);
        continue;
      }
      int16_t repeated = 0;
      int times = 0;
      // Code 16 repeats the previous length 3–6 times. Code 17 writes 3–10 zeros and code 18
      // writes 11–138; for these two, repeated stays 0.
      if (symbol == 16) {
        if (index == 0) return false;
        repeated = lengths[static_cast<size_t>(index - 1)];
        times = 3 + Bits(2);
      } else if (symbol == 17) {
        times = 3 + Bits(3);
      } else {
        times = 11 + Bits(7);
      }
      if (m_failed || index + times > nlen + ndist) return false;
      while (times-- > 0) lengths[static_cast<size_t>(index++)] = repeated;
    }
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0) return false;
    Huffman lengthCode, distanceCode;
    if (!Build(lengthCode, lengths.data(), nlen)) return false;
    if (!Build(distanceCode, lengths.data() + nlen, ndist)) return false;
    return Codes(lengthCode, distanceCode);
  }

  std::string_view m_in;
  std::string& m_out;
  // m_pos is the next unread input byte. m_bitBuffer holds the bits read but unused, lowest first,
  // and m_bitCount counts them. m_failed stays set once input runs short.
  size_t m_pos = 0;
  int64_t m_bitBuffer = 0;
  int m_bitCount = 0;
  bool m_failed = false;
};

}  // namespace

// The inversions allow chaining: passing an earlier result as crc continues over more bytes. Empty
// input returns crc unchanged.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  crc = ~crc;
  for (const uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string WriteZip(const std::vector<ZipEntry>& entries, std::time_t time) {
  const auto [date, clock] = DosDateTime(time);
  std::string out;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    const uint32_t crc = Crc32(entry.data);
    const auto size = static_cast<uint32_t>(entry.data.size());
    // Sizes and offsets are cast to 32 bits, since no zip64 records are written.
    const auto offset = static_cast<uint32_t>(out.size());
    // The fields both headers share, from the version needed on.
    std::string common;
    // 26 bytes that are identical in both headers: 4 + 26 = 30 for the local header, and 4 + 2 +
    // 26 + 14 = 46 for the central one.
    Put16(common, kVersion);
    Put16(common, 0);  // flags
    Put16(common, kStored);
    Put16(common, clock);
    Put16(common, date);
    Put32(common, crc);
    Put32(common, size);  // compressed
    Put32(common, size);  // uncompressed
    Put16(common, static_cast<uint32_t>(entry.name.size()));
    Put16(common, 0);  // extra field

    Put32(out, kLocalHeader);
    out += common;
    out += entry.name;
    out += entry.data;

    Put32(directory, kCentralHeader);
    Put16(directory, kVersion);  // made by: MS-DOS attributes, version 2.0
    directory += common;
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += entry.name;
  }
  // End record (22 bytes): disk numbers 0, entries on this disk and in total, directory size,
  // directory offset and an empty comment.
  const auto directoryOffset = static_cast<uint32_t>(out.size());
  out += directory;
  Put32(out, kEndOfDirectory);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directoryOffset);
  Put16(out, 0);
  return out;
}

// expectedSize only reserves capacity; the result may differ, and bytes after the final block are
// ignored.
std::optional<std::string> Inflate(std::string_view stream, size_t expectedSize) {
  std::string out;
  out.reserve(expectedSize);
  Inflater inflater(stream, out);
  if (!inflater.Run()) return std::nullopt;
  return out;
}

std::optional<std::vector<ZipEntry>> ReadZip(std::string_view archive, std::string& problem) {
  const auto fail = [&problem](std::string why) -> std::optional<std::vector<ZipEntry>> {
    problem = std::move(why);
    return std::nullopt;
  };
  if (archive.size() < kEndSize) return fail("too short for a zip archive");
  // The end record is the last thing in the file, followed by a comment of up to 65535 bytes.
  size_t end = archive.size() - kEndSize;
  // Example: in a 1000-byte archive the search starts at 978 and may go down to 0.
  const size_t lowest = archive.size() > kEndSize + 0xFFFF ? archive.size() - kEndSize - 0xFFFF : 0;
  while (Get32(archive, end) != kEndOfDirectory) {
    if (end == lowest) return fail("no end of central directory: not a zip archive, or a cut one");
    --end;
  }
  // End-record offsets: 4 and 6 are disk numbers, 8 and 10 are the entries on this disk and in
  // total, 12 is the directory size and 16 its offset.
  const uint32_t count = Get16(archive, end + 10);
  const uint32_t directorySize = Get32(archive, end + 12);
  size_t at = Get32(archive, end + 16);
  if (Get16(archive, end + 4) != 0 || Get16(archive, end + 6) != 0 || count != Get16(archive, end + 8)) {
    return fail("a spanned archive");
  }
  // The directory must lie entirely before the end record.
  if (at + directorySize > end) return fail("the central directory lies outside the archive");

  std::vector<ZipEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + kCentralHeaderSize > end || Get32(archive, at) != kCentralHeader) return fail("a damaged central directory");
    // Central-header offsets: 8 flags, 10 method, 16 CRC, 20 and 24 the packed and unpacked sizes,
    // 28–32 the name, extra and comment lengths, 42 the local header.
    const uint32_t flags = Get16(archive, at + 8);
    const uint32_t method = Get16(archive, at + 10);
    const uint32_t crc = Get32(archive, at + 16);
    const uint32_t packedSize = Get32(archive, at + 20);
    const uint32_t size = Get32(archive, at + 24);
    const size_t nameLength = Get16(archive, at + 28);
    const size_t extraLength = Get16(archive, at + 30);
    const size_t commentLength = Get16(archive, at + 32);
    const size_t local = Get32(archive, at + 42);
    // Only the name is bounds-checked here; an extra or comment that runs too far makes the next
    // record's check fail.
    if (at + kCentralHeaderSize + nameLength > end) return fail("a damaged central directory");
    ZipEntry entry;
    entry.name = std::string(archive.substr(at + kCentralHeaderSize, nameLength));
    at += kCentralHeaderSize + nameLength + extraLength + commentLength;

    // Flag bit 0 marks encryption.
    if (flags & 1) return fail(entry.name + ": encrypted");
    if (local + kLocalHeaderSize > archive.size() || Get32(archive, local) != kLocalHeader) {
      return fail(entry.name + ": its local header is missing");
    }
    // The data follows the local header's own name and extra lengths, which can differ from those
    // in the central record.
    const size_t start = local + kLocalHeaderSize + Get16(archive, local + 26) + Get16(archive, local + 28);
    if (start + packedSize > archive.size()) return fail(entry.name + ": cut short");
    const std::string_view packed = archive.substr(start, packedSize);
    if (method == kStored) {
      if (packedSize != size) return fail(entry.name + ": stored sizes disagree");
      entry.data = std::string(packed);
    } else if (method == kDeflated) {
      std::optional<std::string> data = Inflate(packed, size);
      if (!data) return fail(entry.name + ": damaged deflate data");
      entry.data = std::move(*data);
    } else {
      return fail(entry.name + ": compression method " + std::to_string(method) + " (only stored and deflated are read)");
    }
    // Both methods must match the directory's size and CRC. A failure anywhere discards every
    // entry read so far.
    if (entry.data.size() != size) return fail(entry.name + ": its size does not match the directory");
    if (Crc32(entry.data) != crc) return fail(entry.name + ": CRC-32 does not match its bytes");
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace torvu

// A small zip archive of our own: the writer stores its entries as they are (method 0, no
// compression), the reader takes stored and deflated entries (method 8), so an archive a
// person packed again with an ordinary zip tool still reads. Each entry's CRC-32 is checked
// when it is read. No zip64, no encryption, no spanned archives: a backup of a part is far
// below 4 GiB.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvu {

struct ZipEntry {
  std::string name;  // a path inside the archive, '/' between folders
  std::string data;
};

// The CRC-32 of zip (and PNG, gzip): polynomial 0xEDB88320, initial and final inversion.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
inline uint32_t Crc32(std::string_view text) {
  return Crc32(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The archive of `entries` in their order, each stored with the modification time `time`
// (seconds since the epoch, taken as UTC: zip keeps no time zone).
std::string WriteZip(const std::vector<ZipEntry>& entries, std::time_t time);

// The entries of an archive in the order of its central directory; nothing, with `problem`
// saying why, for a text that is no archive this reader takes or an entry whose CRC-32 does
// not match its bytes.
std::optional<std::vector<ZipEntry>> ReadZip(std::string_view archive, std::string& problem);

// The raw deflate stream (RFC 1951) inflated; nothing for a malformed stream.
std::optional<std::string> Inflate(std::string_view stream, size_t expectedSize);

}  // namespace torvu

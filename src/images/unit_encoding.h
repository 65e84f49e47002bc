// How a cell of a unit list becomes the bytes a part gets: hex bytes, text (as it is, or of a
// fixed length padded with 00 bytes), a MAC address, a decimal number written as a big-endian
// binary number or as packed BCD in a fixed number of bytes. One row a kind, in one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvu {

enum class UnitEncodingKind {
  Hex,     // "hex", "hexN": hexadecimal bytes ("53 4E 2D" or "534E2D"), N of them when given
  Text,    // "text", "textN": the cell's characters; N bytes, padded with 00, when given
  Mac,     // "mac": six bytes written aa:bb:cc:dd:ee:ff (or with '-')
  Number,  // "numN": a decimal number as a big-endian binary number of N bytes (1 to 8)
  Bcd,     // "bcdN": a decimal number as packed BCD of N bytes (1 to 9), two digits a byte
};

struct UnitEncoding {
  UnitEncodingKind kind = UnitEncodingKind::Hex;
  int width = 0;  // bytes; 0 for a hex or text cell of any length
  bool operator==(const UnitEncoding&) const = default;
};

// The most bytes one field may hold.
inline constexpr int kMaxUnitFieldBytes = 4096;

// Reads an encoding's name ("mac", "text16", "bcd4"); the reason when it names none.
struct UnitEncodingOrProblem {
  std::optional<UnitEncoding> encoding;
  std::string problem;
};
UnitEncodingOrProblem ParseUnitEncoding(std::string_view name);
// The name ParseUnitEncoding reads back.
std::string UnitEncodingName(const UnitEncoding& encoding);

// The bytes of `cell`; the reason when the cell does not hold a value of the encoding.
struct UnitBytesOrProblem {
  std::optional<std::vector<uint8_t>> bytes;
  std::string problem;
};
UnitBytesOrProblem EncodeUnitCell(const UnitEncoding& encoding, std::string_view cell);

}  // namespace torvu

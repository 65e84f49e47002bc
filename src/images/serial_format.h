// How a counted serial number is written into an image: a binary number (big- or
// little-endian, 1 to 8 bytes), packed BCD (two digits a byte), or text (decimal or
// hexadecimal digits of a fixed width with leading zeros) between an optional prefix and
// suffix ("SN-" + 6 decimal digits gives "SN-000123").
//
// A project that names no format keeps the counter it always had: a big-endian number that
// ends at its address, of up to four bytes (fewer when the address is below 3). A named
// format starts at its address.
#pragma once

#include <cstdint>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvu {

enum class SerialEncoding { BigEndian, LittleEndian, Bcd, Decimal, Hexadecimal };

struct SerialFormat {
  SerialEncoding encoding = SerialEncoding::BigEndian;
  // Bytes of a binary or BCD number; digits of a text.
  int width = 4;
  // Around the digits of a text (printable ASCII); empty for the other encodings.
  std::string prefix;
  std::string suffix;

  bool IsText() const { return encoding == SerialEncoding::Decimal || encoding == SerialEncoding::Hexadecimal; }
  bool operator==(const SerialFormat&) const = default;
};

// A format as a project file keeps it: its name ("dec6", empty for the counter of a project
// without a format) and the text around its digits.
struct SerialFormatText {
  std::string name;
  std::string prefix;
  std::string suffix;
  bool operator==(const SerialFormatText&) const = default;
};

// The limits of a format.
inline constexpr int kMaxBinaryBytes = 8;
inline constexpr int kMaxBcdBytes = 9;        // 18 digits
inline constexpr int kMaxDecimalDigits = 18;  // below 2^63
inline constexpr int kMaxHexDigits = 15;      // below 2^63
inline constexpr size_t kMaxAffixLength = 32;

// The counter of a project without a format: big-endian, ending at `address`.
SerialFormat LegacySerialFormat(int address);
// The first byte of the counter that a project without a format keeps at `address`.
int LegacySerialStart(int address);

// The name a project file keeps: "be4", "le2", "bcd3", "dec6", "hex8". Prefix and suffix are
// kept apart (they may hold any printable character).
std::string SerialFormatName(const SerialFormat& format);
// A format as messages show it: `name` with the text around its digits, '"SN-" dec6 "/A"'.
std::string SerialFormatShown(const std::string& name, const SerialFormatText& text);
// Reads a name and its affixes back; the reason when they make no format ("dec0": "a decimal
// serial number has 1 to 18 digits").
struct SerialFormatOrProblem {
  std::optional<SerialFormat> format;
  std::string problem;
};
SerialFormatOrProblem ParseSerialFormat(std::string_view name, std::string_view prefix = {},
                                        std::string_view suffix = {});
// The format a project names for the counter at `address`: LegacySerialFormat when it names
// none, else its own (or the reason it makes none).
SerialFormatOrProblem SerialFormatFor(const SerialFormatText& text, int address);

// Why a format cannot be used (width out of its range, an affix too long or not printable, an
// affix on a binary number); empty when it can.
std::string SerialFormatProblem(const SerialFormat& format);

// The bytes the number takes in an image.
int SerialLength(const SerialFormat& format);
// The largest number the format holds (at most 2^63 - 1).
int64_t SerialMaximum(const SerialFormat& format);
// How the width is said in a message: "2 bytes", "6 decimal digits", "4 BCD bytes".
std::string SerialWidthText(const SerialFormat& format);

// The bytes of `number` (0 to SerialMaximum); nothing when it does not fit.
std::optional<std::vector<uint8_t>> EncodeSerial(const SerialFormat& format, int64_t number);
// The number that `bytes` (SerialLength of them) hold; nothing when they hold none in this
// format (an erased text, a BCD nibble above 9, a prefix that differs).
std::optional<int64_t> DecodeSerial(const SerialFormat& format, std::span<const uint8_t> bytes);

// What the bytes at a serial number's place of a part hold, read before the part is erased:
// nothing (every byte 0xFF, as an erased part has them), a number in the format whose bytes
// are exactly these (so that writing it again changes no byte), or bytes that are no number of
// the format (a text of another prefix, a BCD nibble above 9, hexadecimal digits written in
// lower case, which the format would write back in upper case).
enum class HeldSerialKind { Blank, Number, NoNumber };
struct HeldSerial {
  HeldSerialKind kind = HeldSerialKind::Blank;
  int64_t number = 0;  // of a Number
};
HeldSerial SerialHeld(const SerialFormat& format, std::span<const uint8_t> bytes);

// "53 4E 2D 30 30 30 31 32 33": bytes as a person reads them in a status line.
std::string SerialBytesText(std::span<const uint8_t> bytes);

}  // namespace torvu

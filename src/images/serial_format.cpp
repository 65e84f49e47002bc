/*
 * Checks, sizes and converts the serial-number formats a project names: an encoding with a width,
 * plus an optional text prefix and suffix. ParseSerialFormat turns a name such as "dec6" into a
 * SerialFormat and refuses it through SerialFormatProblem. SerialFormatFor falls back to the
 * legacy big-endian counter when no name is given. EncodeSerial and DecodeSerial convert between a
 * number and the SerialLength bytes the format takes, and both refuse a format that has a problem.
 * SerialHeld uses the two of them to tell erased, unreadable and well-formed memory contents
 * apart.
 */
#include "images/serial_format.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "app/messages.h"

namespace torvu {
namespace {

struct EncodingName {
  SerialEncoding encoding;
  std::string_view name;
};
constexpr EncodingName kEncodingNames[] = {
    {SerialEncoding::BigEndian, "be"}, {SerialEncoding::LittleEndian, "le"}, {SerialEncoding::Bcd, "bcd"},
    {SerialEncoding::Decimal, "dec"},  {SerialEncoding::Hexadecimal, "hex"},
};

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// The largest width SerialFormatProblem accepts for an encoding; an encoding outside the switch
// gets 0, so every width fails the check.
int MaxWidth(SerialEncoding encoding) {
  switch (encoding) {
    case SerialEncoding::BigEndian:
    case SerialEncoding::LittleEndian: return kMaxBinaryBytes;
    case SerialEncoding::Bcd: return kMaxBcdBytes;
    case SerialEncoding::Decimal: return kMaxDecimalDigits;
    case SerialEncoding::Hexadecimal: return kMaxHexDigits;
  }
  return 0;
}

// True only for characters from space through tilde; an empty prefix or suffix passes.
bool Printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Plain repeated multiplication: exponent 0 gives 1, and Power(10, 3) gives 1000.
int64_t Power(int64_t base, int exponent) {
  int64_t result = 1;
  for (int i = 0; i < exponent; ++i) result *= base;
  return result;
}

// Russian counts take one of three forms: 1 байт, 2 байта, 5 байт.
std::string Counted(int n, const char* one, const char* many, const char* ruOne, const char* ruFew, const char* ruMany) {
  if (!IsRussian()) return std::to_string(n) + " " + (n == 1 ? one : many);
  // Worked cases: 21 gives units 1 and tens 21, so ruOne; 12 has tens 12, so ruMany; 23 gives
  // ruFew; 111 has tens 11, so ruMany.
  const int tens = n % 100;
  const int units = n % 10;
  const char* word = (units == 1 && tens != 11)                              ? ruOne
                     : (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) ? ruFew
                                                                              : ruMany;
  return std::to_string(n) + " " + word;
}

}  // namespace

// The width is the address clamped to 0..3, plus 1. Address 5 gives width 4, and address -2 gives
// width 1.
SerialFormat LegacySerialFormat(int address) {
  return SerialFormat{.encoding = SerialEncoding::BigEndian, .width = std::clamp(address, 0, 3) + 1, .prefix = {}, .suffix = {}};
}

// The legacy counter ends at `address`, so it starts width - 1 bytes below it. Address 2 gives
// width 3 and start 0; address 10 gives width 4 and start 7.
int LegacySerialStart(int address) { return address - LegacySerialFormat(address).width + 1; }

// Gives the encoding's table name followed by the width, so Decimal with width 6 gives "dec6". The
// prefix and suffix are left out, and an encoding missing from the table gives an empty string.
std::string SerialFormatName(const SerialFormat& format) {
  for (const auto& entry : kEncodingNames) {
    if (entry.encoding == format.encoding) return std::string(entry.name) + std::to_string(format.width);
  }
  return {};
}

// The name "dec6" with prefix "SN-" shows as "SN-" dec6, with the prefix in quotes; a suffix
// follows after a space, also quoted.
std::string SerialFormatShown(const std::string& name, const SerialFormatText& text) {
  std::string shown = name;
  if (!text.prefix.empty()) shown = '"' + text.prefix + "\" " + shown;
  if (!text.suffix.empty()) shown += " \"" + text.suffix + '"';
  return shown;
}

// The checks run in order and the first one that fails returns its message in the current
// language; an empty string means the format is usable.
std::string SerialFormatProblem(const SerialFormat& format) {
  const int most = MaxWidth(format.encoding);
  if (format.width < 1 || format.width > most) {
    switch (format.encoding) {
      case SerialEncoding::BigEndian:
      case SerialEncoding::LittleEndian:
        return InLanguage("a binary serial number has 1 to 8 bytes", "двоичный серийный номер занимает от 1 до 8 байт");
      case SerialEncoding::Bcd:
        return InLanguage("a BCD serial number has 1 to 9 bytes", "серийный номер в BCD занимает от 1 до 9 байт");
      case SerialEncoding::Decimal:
        return InLanguage("a decimal serial number has 1 to 18 digits", "десятичный серийный номер имеет от 1 до 18 цифр");
      case SerialEncoding::Hexadecimal:
        return InLanguage("a hexadecimal serial number has 1 to 15 digits",
                          "шестнадцатеричный серийный номер имеет от 1 до 15 цифр");
    }
  }
  // A format whose IsText is false stores raw bytes, so there is no text to put an affix around.
  if (!format.IsText() && (!format.prefix.empty() || !format.suffix.empty())) {
    return InLanguage("only a serial number written as text has a prefix or a suffix",
                      "префикс и суффикс бывают только у серийного номера в виде текста");
  }
  if (format.prefix.size() > kMaxAffixLength || format.suffix.size() > kMaxAffixLength) {
    return InLanguage("a prefix or a suffix has at most 32 characters", "префикс и суффикс содержат не более 32 символов");
  }
  if (!Printable(format.prefix) || !Printable(format.suffix)) {
    return InLanguage("a prefix or a suffix holds printable ASCII characters only",
                      "префикс и суффикс содержат только печатные символы ASCII");
  }
  return {};
}

// The first table entry the name starts with decides the encoding, and the rest of the name must
// be a whole number. "dec" and "dec6x" break out of the loop and get the unknown-format message. A
// parsed width of 0 or below is refused by SerialFormatProblem.
SerialFormatOrProblem ParseSerialFormat(std::string_view name, std::string_view prefix, std::string_view suffix) {
  for (const auto& entry : kEncodingNames) {
    if (!name.starts_with(entry.name)) continue;
    const std::string_view digits = name.substr(entry.name.size());
    int width = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) break;
    SerialFormat format{.encoding = entry.encoding, .width = width, .prefix = std::string(prefix), .suffix = std::string(suffix)};
    if (std::string problem = SerialFormatProblem(format); !problem.empty()) return {std::nullopt, problem};
    return {format, {}};
  }
  return {std::nullopt, FormatText(InLanguage("unknown serial number format '%s' (be1..be8, le1..le8, bcd1..bcd9, dec1..dec18, hex1..hex15)",
                                                 "неизвестный формат серийного номера '%s' (be1..be8, le1..le8, bcd1..bcd9, dec1..dec18, hex1..hex15)"),
                                      std::string(name))};
}

// With no name, the legacy counter is used, and its width depends on `address`.
SerialFormatOrProblem SerialFormatFor(const SerialFormatText& text, int address) {
  if (text.name.empty()) return {LegacySerialFormat(address), {}};
  return ParseSerialFormat(text.name, text.prefix, text.suffix);
}

// Binary and BCD formats take one byte per width unit. Text formats take one character per digit
// plus the affixes, so prefix "SN-" with dec6 takes 9 bytes.
int SerialLength(const SerialFormat& format) {
  switch (format.encoding) {
    case SerialEncoding::BigEndian:
    case SerialEncoding::LittleEndian:
    case SerialEncoding::Bcd: return format.width;
    case SerialEncoding::Decimal:
    case SerialEncoding::Hexadecimal:
      return static_cast<int>(format.prefix.size() + format.suffix.size()) + format.width;
  }
  return 0;
}

// Examples: be2 gives 65535, bcd2 gives 9999 (two digits per byte), and hex3 gives 4095. Width 8
// is capped at the int64 maximum, because shifting by 64 bits is undefined.
int64_t SerialMaximum(const SerialFormat& format) {
  switch (format.encoding) {
    case SerialEncoding::BigEndian:
    case SerialEncoding::LittleEndian:
      return format.width >= 8 ? kInt64Max : (int64_t{1} << (8 * format.width)) - 1;
    case SerialEncoding::Bcd: return Power(10, 2 * format.width) - 1;
    case SerialEncoding::Decimal: return Power(10, format.width) - 1;
    case SerialEncoding::Hexadecimal: return Power(16, format.width) - 1;
  }
  return 0;
}

std::string SerialWidthText(const SerialFormat& format) {
  switch (format.encoding) {
    case SerialEncoding::BigEndian:
    case SerialEncoding::LittleEndian: return Counted(format.width, "byte", "bytes", "байт", "байта", "байт");
    case SerialEncoding::Bcd: return Counted(format.width, "BCD byte", "BCD bytes", "байт BCD", "байта BCD", "байт BCD");
    case SerialEncoding::Decimal:
      return Counted(format.width, "decimal digit", "decimal digits", "десятичную цифру", "десятичные цифры", "десятичных цифр");
    case SerialEncoding::Hexadecimal:
      return Counted(format.width, "hexadecimal digit", "hexadecimal digits", "шестнадцатеричную цифру",
                     "шестнадцатеричные цифры", "шестнадцатеричных цифр");
  }
  return {};
}

// Returns nothing for a format with a problem or for a number below 0 or above SerialMaximum, so
// every digit loop below fits the buffer.
std::optional<std::vector<uint8_t>> EncodeSerial(const SerialFormat& format, int64_t number) {
  if (!SerialFormatProblem(format).empty() || number < 0 || number > SerialMaximum(format)) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(SerialLength(format)));
  auto value = static_cast<uint64_t>(number);
  switch (format.encoding) {
    case SerialEncoding::BigEndian:
      // Fills from the last byte backwards: 0x1234 as be3 gives 00 12 34, and as le3 it gives 34
      // 12 00.
      for (auto it = bytes.rbegin(); it != bytes.rend(); ++it, value >>= 8) *it = static_cast<uint8_t>(value);
      break;
    case SerialEncoding::LittleEndian:
      for (auto it = bytes.begin(); it != bytes.end(); ++it, value >>= 8) *it = static_cast<uint8_t>(value);
      break;
    case SerialEncoding::Bcd:
      // Each byte holds two decimal digits, with the tens in the high nibble: 1234 as bcd3 gives
      // 00 12 34.
      for (auto it = bytes.rbegin(); it != bytes.rend(); ++it, value /= 100) {
        *it = static_cast<uint8_t>(((value / 10 % 10) << 4) | (value % 10));
      }
      break;
    case SerialEncoding::Decimal:
    case SerialEncoding::Hexadecimal: {
      const unsigned base = format.encoding == SerialEncoding::Decimal ? 10 : 16;
      auto out = std::copy(format.prefix.begin(), format.prefix.end(), bytes.begin());
      auto digits = out + format.width;
      // Digits are written right to left after the prefix, padded with leading zeros, so 42 as
      // dec6 gives "000042". Hex digits are written in upper case.
      for (auto it = digits; it != out; value /= base) *--it = static_cast<uint8_t>("0123456789ABCDEF"[value % base]);
      std::copy(format.suffix.begin(), format.suffix.end(), digits);
      break;
    }
  }
  return bytes;
}

std::optional<int64_t> DecodeSerial(const SerialFormat& format, std::span<const uint8_t> bytes) {
  // The byte count must match SerialLength exactly, so a span that is too short or too long is
  // refused.
  if (!SerialFormatProblem(format).empty() || bytes.size() != static_cast<size_t>(SerialLength(format))) return std::nullopt;
  uint64_t value = 0;
  switch (format.encoding) {
    case SerialEncoding::BigEndian:
      for (uint8_t b : bytes) value = (value << 8) | b;
      break;
    case SerialEncoding::LittleEndian:
      for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) value = (value << 8) | *it;
      break;
    case SerialEncoding::Bcd:
      for (uint8_t b : bytes) {
        // A nibble above 9 is not BCD, so the bytes hold no number.
        if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
        value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
      }
      break;
    case SerialEncoding::Decimal:
    case SerialEncoding::Hexadecimal: {
      const auto text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      // The affixes must match exactly. Hex digits are also read in lower case, although
      // EncodeSerial writes only upper case.
      if (!text.starts_with(format.prefix) || !text.ends_with(format.suffix)) return std::nullopt;
      const std::string_view digits = text.substr(format.prefix.size(), static_cast<size_t>(format.width));
      const int base = format.encoding == SerialEncoding::Decimal ? 10 : 16;
      for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      }
      break;
    }
  }
  // An 8-byte binary number above 2^63 - 1 is no counter's.
  if (value > static_cast<uint64_t>(kInt64Max)) return std::nullopt;
  return static_cast<int64_t>(value);
}

// Bytes that are all 0xFF, like an erased part (or an empty span), give the default HeldSerial.
// Bytes that decode are encoded again and must match exactly. So hex "00ff" decodes to 255 but
// comes back as "00FF" and counts as NoNumber.
HeldSerial SerialHeld(const SerialFormat& format, std::span<const uint8_t> bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; })) return {};
  const std::optional<int64_t> number = DecodeSerial(format, bytes);
  if (!number) return {HeldSerialKind::NoNumber, 0};
  const std::optional<std::vector<uint8_t>> again = EncodeSerial(format, *number);
  if (!again || !std::equal(again->begin(), again->end(), bytes.begin(), bytes.end())) return {HeldSerialKind::NoNumber, 0};
  return {HeldSerialKind::Number, *number};
}

// Two upper-case hex digits per byte, separated by spaces: {0x0A, 0xFF} gives "0A FF".
std::string SerialBytesText(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += "0123456789ABCDEF"[b >> 4];
    text += "0123456789ABCDEF"[b & 0x0F];
  }
  return text;
}

}  // namespace torvu

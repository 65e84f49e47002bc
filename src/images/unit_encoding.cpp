/*
 * Turns the name of a unit field's encoding ("hex", "text8", "mac", "num4", "bcd3") into a kind
 * and width and back, and turns one cell of text into that field's bytes. A table gives each kind
 * its name, whether a width must, may or must not follow it, and its largest width.
 * ParseUnitEncoding matches names against the table and UnitEncodingName rebuilds them.
 * EncodeUnitCell passes a cell to its kind's parser, then checks the result's length. Numbers and
 * BCD go through the serial number encoder, so they have the same limits and width wording.
 */
#include "images/unit_encoding.h"

#include <charconv>
#include <cctype>

#include "app/messages.h"
#include "images/serial_format.h"

namespace torvu {
namespace {

// Whether a kind takes a width after its name.
enum class Width { Optional, None, Required };

struct EncodingRow {
  UnitEncodingKind kind;
  std::string_view name;
  Width width;
  int most;  // the largest width
};

// A name is matched by prefix against each row in turn. A Width::None row takes `most` as its
// width, and an Optional row without digits keeps width 0, meaning no fixed length.
constexpr EncodingRow kEncodings[] = {
    {.kind = UnitEncodingKind::Hex, .name = "hex", .width = Width::Optional, .most = kMaxUnitFieldBytes},
    {.kind = UnitEncodingKind::Text, .name = "text", .width = Width::Optional, .most = kMaxUnitFieldBytes},
    {.kind = UnitEncodingKind::Mac, .name = "mac", .width = Width::None, .most = 6},
    {.kind = UnitEncodingKind::Number, .name = "num", .width = Width::Required, .most = kMaxBinaryBytes},
    {.kind = UnitEncodingKind::Bcd, .name = "bcd", .width = Width::Required, .most = kMaxBcdBytes},
};

// A kind missing from the table gets the hex row.
const EncodingRow& RowOf(UnitEncodingKind kind) {
  for (const EncodingRow& row : kEncodings) {
    if (row.kind == kind) return row;
  }
  return kEncodings[0];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

UnitBytesOrProblem Problem(const char* english, const char* russian) { return {std::nullopt, InLanguage(english, russian)}; }

// Blanks may stand between bytes but not inside one: "0A 1b" gives 0A 1B, while "0 A" is refused.
// A cell of blanks alone gives no bytes, which EncodeUnitCell then refuses as empty.
UnitBytesOrProblem HexBytes(std::string_view cell) {
  std::vector<uint8_t> bytes;
  int high = -1;
  for (char c : cell) {
    if (c == ' ' || c == '\t') {
      if (high >= 0) return Problem("a byte of hex digits is cut by a blank", "байт из шестнадцатеричных цифр разорван пробелом");
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) return Problem("not hexadecimal bytes", "это не шестнадцатеричные байты");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) return Problem("an odd number of hex digits", "нечётное число шестнадцатеричных цифр");
  return {bytes, {}};
}

UnitBytesOrProblem MacBytes(std::string_view cell) {
  // Six pairs of digits with the same separator between them: 17 characters.
  const char separator = cell.size() == 17 ? cell[2] : ':';
  std::vector<uint8_t> bytes;
  bool fits = cell.size() == 17 && (separator == ':' || separator == '-');
  for (size_t i = 0; fits && i < 6; ++i) {
    const int high = HexDigit(cell[i * 3]), low = HexDigit(cell[i * 3 + 1]);
    fits = high >= 0 && low >= 0 && (i == 5 || cell[i * 3 + 2] == separator);
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  if (!fits) return Problem("not a MAC address aa:bb:cc:dd:ee:ff", "это не MAC-адрес вида aa:bb:cc:dd:ee:ff");
  return {bytes, {}};
}

UnitBytesOrProblem NumberBytes(const UnitEncoding& encoding, std::string_view cell) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), number);
  // from_chars takes a leading '-', so the first character must be a digit; this refuses negatives
  // and '+'.
  const bool digits = !cell.empty() && std::isdigit(static_cast<unsigned char>(cell[0])) != 0;
  if (!digits || end != cell.data() + cell.size() || error == std::errc::invalid_argument) {
    return Problem("not a decimal number", "это не десятичное число");
  }
  const SerialFormat format{.encoding = encoding.kind == UnitEncodingKind::Bcd ? SerialEncoding::Bcd : SerialEncoding::BigEndian,
                            .width = encoding.width, .prefix = {}, .suffix = {}};
  std::optional<std::vector<uint8_t>> bytes;
  // A number too large for int64_t (result_out_of_range) gets no bytes and is reported as not
  // fitting, not as not a number. For example, 70000 in num2 gives "does not fit in 2 bytes".
  if (error == std::errc{}) bytes = EncodeSerial(format, number);
  if (!bytes) {
    return {std::nullopt, FormatText(InLanguage("the number does not fit in %s", "число не помещается в %s"), SerialWidthText(format))};
  }
  return {bytes, {}};
}

}  // namespace

UnitEncodingOrProblem ParseUnitEncoding(std::string_view name) {
  for (const EncodingRow& row : kEncodings) {
    if (!name.starts_with(row.name)) continue;
    const std::string_view digits = name.substr(row.name.size());
    // A bare name: "num" or "bcd" ends the search and gets the unknown-encoding message, "mac"
    // gets width 6, and "hex" or "text" get width 0.
    if (digits.empty()) {
      if (row.width == Width::Required) break;
      return {UnitEncoding{.kind = row.kind, .width = row.width == Width::None ? row.most : 0}, {}};
    }
    int width = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    // "mac6" and "hex4x" both end the search and get the unknown-encoding message.
    if (row.width == Width::None || error != std::errc{} || end != digits.data() + digits.size()) break;
    // "num9" gives "'num' takes 1 to 8 bytes".
    if (width < 1 || width > row.most) {
      return {std::nullopt, FormatText(InLanguage("'%s' takes 1 to %d bytes", "'%s' занимает от 1 до %d байт"),
                                       std::string(row.name), row.most)};
    }
    return {UnitEncoding{.kind = row.kind, .width = width}, {}};
  }
  return {std::nullopt,
          FormatText(InLanguage("unknown encoding '%s' (hex, hexN, text, textN, mac, numN, bcdN)",
                                "неизвестная кодировка '%s' (hex, hexN, text, textN, mac, numN, bcdN)"),
                     std::string(name))};
}

std::string UnitEncodingName(const UnitEncoding& encoding) {
  const EncodingRow& row = RowOf(encoding.kind);
  // Width 0 and "mac" are written without digits, so that ParseUnitEncoding reads the name back to
  // the same encoding.
  if (row.width == Width::None || encoding.width == 0) return std::string(row.name);
  return std::string(row.name) + std::to_string(encoding.width);
}

UnitBytesOrProblem EncodeUnitCell(const UnitEncoding& encoding, std::string_view cell) {
  if (cell.empty()) return Problem("the cell is empty", "ячейка пуста");
  UnitBytesOrProblem out;
  switch (encoding.kind) {
    case UnitEncodingKind::Hex: out = HexBytes(cell); break;
    case UnitEncodingKind::Text:
      for (char c : cell) {
        // Only control characters are refused; bytes above 0x7F pass, so a UTF-8 letter counts as
        // its bytes against the width.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          return Problem("the text holds a control character", "текст содержит управляющий символ");
        }
      }
      out.bytes = std::vector<uint8_t>(cell.begin(), cell.end());
      if (encoding.width > 0 && out.bytes->size() > static_cast<size_t>(encoding.width)) {
        return {std::nullopt, FormatText(InLanguage("the text is longer than %d bytes", "текст длиннее %d байт"), encoding.width)};
      }
      // A shorter text is padded with zero bytes: "AB" in text4 gives 41 42 00 00.
      if (encoding.width > 0) out.bytes->resize(static_cast<size_t>(encoding.width), 0x00);
      break;
    case UnitEncodingKind::Mac: out = MacBytes(cell); break;
    case UnitEncodingKind::Number:
    case UnitEncodingKind::Bcd: out = NumberBytes(encoding, cell); break;
  }
  if (!out.bytes) return out;
  if (out.bytes->empty()) return Problem("the cell is empty", "ячейка пуста");
  if (out.bytes->size() > static_cast<size_t>(kMaxUnitFieldBytes)) {
    return {std::nullopt, FormatText(InLanguage("more than %d bytes", "больше %d байт"), kMaxUnitFieldBytes)};
  }
  // Unlike a text, a hex cell with a width must give exactly that many bytes; it is never padded.
  if (encoding.kind == UnitEncodingKind::Hex && encoding.width > 0 && out.bytes->size() != static_cast<size_t>(encoding.width)) {
    return {std::nullopt, FormatText(InLanguage("%d bytes where %d are wanted", "%d байт вместо %d"),
                                     static_cast<int>(out.bytes->size()), encoding.width)};
  }
  return out;
}

}  // namespace torvu

/*
 * Writes the production log as CSV and makes text fit to print. LogCsv writes the column names as
 * a header line and then one line per record. Each cell is first marked as text when it starts
 * like a formula, then quoted by CsvLine, and every line ends in CRLF. PrintableText keeps valid
 * multibyte UTF-8 and escapes control bytes, C1 controls, backslashes and bytes that are not valid
 * UTF-8.
 */
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "production/store.h"

namespace torvu::production {

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& text = fields[i];
    // A cell with no comma, quote, CR or LF goes out bare. Any other cell is quoted, with each
    // quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
      line += text;
      continue;
    }
    line += '"';
    for (char c : text) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

namespace {

// A cell a spreadsheet would read as a formula shows as text behind a leading '.
std::string AsText(const std::string& cell) {
  // A leading =, +, -, @, tab or CR gets a quote in front, so -5 becomes '-5.
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos) return "'" + cell;
  return cell;
}

// The length of the UTF-8 sequence at `at` (a shortest form, no surrogate, at most U+10FFFF),
// or 0 when the bytes there are not one.
size_t Utf8Length(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t code = 0;
  if (lead < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 are refused because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text does not count as one.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong three- and four-byte forms, UTF-16 surrogates and anything above U+10FFFF are
  // refused.
  if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
    return 0;
  }
  return length;
}

}  // namespace

std::string LogCsv(const std::vector<LogRecord>& records) {
  std::string csv = CsvLine(LogColumns()) + "\r\n";
  for (const LogRecord& record : records) {
    std::vector<std::string> fields = LogFields(record);
    for (std::string& field : fields) field = AsText(field);
    csv += CsvLine(fields) + "\r\n";
  }
  return csv;
}

std::string PrintableText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8Length(text, i);
    // C1 controls (U+0080 to U+009F) steer a terminal as the C0 ones do.
    const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    // Valid sequences of two or more bytes are copied whole. ASCII, invalid bytes and C1 controls
    // fall through to the byte-by-byte escaping below.
    if (length > 1 && !c1) {
      out += text.substr(i, length);
      i += length;
      continue;
    }
    // A C1 control escapes both of its bytes, so C2 85 becomes \xC2\x85. An invalid byte escapes
    // only itself, and the scan resumes at the next byte.
    const size_t bytes = c1 ? 2 : 1;
    for (size_t b = 0; b < bytes; ++b) {
      const unsigned char x = static_cast<unsigned char>(text[i + b]);
      switch (x) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
          // Printable ASCII stays as it is. Any other byte becomes \x and two hex digits, so 0x1B
          // becomes \x1B.
          if (x >= 0x20 && x < 0x7F) {
            out += static_cast<char>(x);
          } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", x);
            out += hex;
          }
      }
    }
    i += bytes;
  }
  return out;
}

}  // namespace torvu::production

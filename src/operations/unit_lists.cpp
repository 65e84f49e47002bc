/*
 * Turns a unit list file into rows of UnitFields, each row being the bytes one part gets at its
 * addresses. ReadUnitCsv reads the header with NextCsvLine and finds each UnitMapping's column in
 * it. It then encodes each later row's mapped cells with EncodeUnitCell and rejects a row whose
 * fields overlap. ReadUnitHex checks each Intel HEX record's length and checksum, tracks the
 * extended address base, and makes each data record a one-field row. ParseUnitMapping turns one
 * COLUMN=MEMORY:ADDRESS:ENCODING text into a mapping, and every failure returns a problem text,
 * naming its line where it has one.
 */
#include "operations/unit_lists.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "app/messages.h"

namespace torvu {
namespace {

// The line prefix that every problem tied to a line starts with.
std::string LineText(int line) { return FormatText(InLanguage("line %d: ", "строка %d: "), line); }

// One line of CSV cells; `at` moves past it and its line end. A quoted cell may span lines:
// `line` counts them.
std::optional<std::vector<std::string>> NextCsvLine(const std::string& text, size_t& at, int& line, std::string& problem) {
  // Starts with one empty cell, so a line without commas is one cell and an empty line is one
  // empty cell.
  std::vector<std::string> cells(1);
  bool quoted = false;
  const int first = line;
  while (at < text.size()) {
    const char c = text[at++];
    if (quoted) {
      // Inside quotes, a doubled quote adds one quote to the cell and a lone quote closes the
      // quoting. A line end stays in the cell and counts a line.
      if (c == '"' && at < text.size() && text[at] == '"') {
        cells.back() += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        cells.back() += c;
      }
    } else if (c == '"' && cells.back().empty()) {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else if (c == '\n' || (c == '\r' && at < text.size() && text[at] == '\n')) {
      if (c == '\r') ++at;
      ++line;
      return cells;
    } else {
      cells.back() += c;
    }
  }
  // Text that ends without a line end still counts the line, so the caller's next line number
  // stays right. An open quote here is reported at the line where the cell began.
  ++line;
  if (quoted) {
    problem = LineText(first) + InLanguage("a quoted cell does not end", "кавычки ячейки не закрыты");
    return std::nullopt;
  }
  return cells;
}

// Why fields of one row lie on one another; empty when none do.
std::string Overlap(const std::vector<production::UnitField>& fields) {
  // Fields in different memories never overlap. Ranges are half-open: a 4-byte field at 0x10
  // covers 0x10 to 0x13, so one at 0x13 overlaps and one at 0x14 does not. The first overlapping
  // pair ends the check.
  for (size_t i = 0; i < fields.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const production::UnitField& a = fields[i];
      const production::UnitField& b = fields[j];
      if (a.memory != b.memory) continue;
      if (a.address < b.address + static_cast<int64_t>(b.bytes.size()) && b.address < a.address + static_cast<int64_t>(a.bytes.size())) {
        return FormatText(InLanguage("fields at 0x%llX and 0x%llX of the %s overlap", "поля по адресам 0x%llX и 0x%llX памяти %s перекрываются"),
                          static_cast<unsigned long long>(b.address), static_cast<unsigned long long>(a.address),
                          production::MemoryName(a.memory));
      }
    }
  }
  return {};
}

// Returns -1 unless the whole text parses as a base-16 number.
int HexValue(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc{} || end != digits.data() + digits.size()) return -1;
  return value;
}

}  // namespace

UnitMappingOrProblem ParseUnitMapping(const std::string& text) {
  // rfind lets the column name contain '='. The colons are looked for only after it, so the
  // encoding after the second colon may hold more colons. An empty column name is rejected.
  const size_t eq = text.rfind('=');
  const size_t colon1 = eq == std::string::npos ? std::string::npos : text.find(':', eq);
  const size_t colon2 = colon1 == std::string::npos ? std::string::npos : text.find(':', colon1 + 1);
  if (eq == std::string::npos || eq == 0 || colon2 == std::string::npos) {
    return {std::nullopt, FormatText(InLanguage("'%s' is not COLUMN=MEMORY:ADDRESS:ENCODING", "'%s' не в виде СТОЛБЕЦ=ПАМЯТЬ:АДРЕС:КОДИРОВКА"), text)};
  }
  UnitMapping m;
  m.column = text.substr(0, eq);
  const std::string memory = text.substr(eq + 1, colon1 - eq - 1);
  if (memory != "flash" && memory != "eeprom") {
    return {std::nullopt, FormatText(InLanguage("'%s': the memory is flash or eeprom", "'%s': память - flash или eeprom"), text)};
  }
  m.memory = memory == "flash" ? production::Memory::Flash : production::Memory::Eeprom;
  // ADDRESS is decimal, or hex after 0x or 0X, so 0x1F00 and 7936 give the same address. It must
  // parse in full and lie within 0 to 0xFFFFFFFF.
  std::string_view address(text.data() + colon1 + 1, colon2 - colon1 - 1);
  int base = 10;
  if (address.starts_with("0x") || address.starts_with("0X")) {
    address.remove_prefix(2);
    base = 16;
  }
  const auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), m.address, base);
  if (address.empty() || error != std::errc{} || end != address.data() + address.size() || m.address < 0 ||
      m.address > 0xFFFFFFFF) {
    return {std::nullopt, FormatText(InLanguage("'%s': the address is a number (0x1F00 or 7936)", "'%s': адрес - число (0x1F00 или 7936)"), text)};
  }
  const UnitEncodingOrProblem encoding = ParseUnitEncoding(text.substr(colon2 + 1));
  if (!encoding.encoding) return {std::nullopt, "'" + text + "': " + encoding.problem};
  m.encoding = *encoding.encoding;
  return {m, {}};
}

UnitRowsOrProblem ReadUnitCsv(const std::string& text, const std::vector<UnitMapping>& mappings) {
  UnitRowsOrProblem out;
  size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte order mark some programs write
  int line = 1;
  std::optional<std::vector<std::string>> header = NextCsvLine(text, at, line, out.problem);
  if (!header) return out;
  std::vector<size_t> columns;
  // If the header names a column twice, the later one is used. A mapped column missing from the
  // header fails the whole file.
  for (const UnitMapping& m : mappings) {
    size_t found = header->size();
    for (size_t i = 0; i < header->size(); ++i) {
      if ((*header)[i] == m.column) found = i;
    }
    if (found == header->size()) {
      out.problem = FormatText(InLanguage("the header row has no column '%s'", "в строке заголовка нет столбца '%s'"), m.column);
      return out;
    }
    columns.push_back(found);
  }
  while (at < text.size()) {
    // The row's first line is kept before reading, so a problem names the line where a multi-line
    // row starts.
    const int number = line;
    std::optional<std::vector<std::string>> cells = NextCsvLine(text, at, line, out.problem);
    if (!cells) return {{}, out.problem};
    // Blank lines are skipped rather than taken as a row of empty cells.
    if (cells->size() == 1 && (*cells)[0].empty()) continue;
    std::vector<production::UnitField> fields;
    for (size_t k = 0; k < mappings.size(); ++k) {
      // A row shorter than the header gives its missing mapped cells as empty text, which the
      // encoding then accepts or rejects.
      const std::string cell = columns[k] < cells->size() ? (*cells)[columns[k]] : std::string();
      const UnitBytesOrProblem bytes = EncodeUnitCell(mappings[k].encoding, cell);
      if (!bytes.bytes) {
        return {{}, LineText(number) + FormatText(InLanguage("column '%s': ", "столбец '%s': "), mappings[k].column) + bytes.problem};
      }
      fields.push_back({mappings[k].memory, mappings[k].address, *bytes.bytes});
    }
    if (std::string overlap = Overlap(fields); !overlap.empty()) return {{}, LineText(number) + overlap};
    out.rows.push_back(std::move(fields));
  }
  // A file with only its header, or only blank rows after it, gives no rows and this problem.
  if (out.rows.empty()) out.problem = InLanguage("the file has no row below its header", "в файле нет строк под заголовком");
  return out;
}

UnitRowsOrProblem ReadUnitHex(const std::string& text, production::Memory memory) {
  UnitRowsOrProblem out;
  int64_t base = 0;
  bool ended = false;
  int line = 0;
  // Lines are split on LF. Trailing whitespace, CR included, is stripped, and blank lines are
  // skipped but still counted.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view record(text.data() + at, end - at);
    at = end + 1;
    ++line;
    while (!record.empty() && std::isspace(static_cast<unsigned char>(record.back()))) record.remove_suffix(1);
    if (record.empty()) continue;
    const auto bad = [&](const char* english, const char* russian) {
      return UnitRowsOrProblem{{}, LineText(line) + InLanguage(english, russian)};
    };
    if (ended) return bad("a record after the end record", "запись после записи конца файла");
    // The smallest record is ':' and ten hex digits (count, two address bytes, type, checksum). A
    // whole number of bytes after the colon makes the length odd.
    if (record[0] != ':' || record.size() < 11 || record.size() % 2 == 0) return bad("not an Intel HEX record", "это не запись Intel HEX");
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i < record.size(); i += 2) {
      const int value = HexValue(record.substr(i, 2));
      if (value < 0) return bad("not an Intel HEX record", "это не запись Intel HEX");
      bytes.push_back(static_cast<uint8_t>(value));
    }
    // The count byte gives the data length, so a record with 3 data bytes has 8 bytes in all.
    if (bytes.size() != static_cast<size_t>(bytes[0]) + 5) return bad("the record's length is wrong", "неверная длина записи");
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    // All bytes, the checksum included, must sum to 0 modulo 256.
    if (sum != 0) return bad("wrong checksum", "неверная контрольная сумма");
    // The 16-bit offset is big-endian and is added to the base set by earlier 02 or 04 records.
    const int64_t offset = bytes[1] << 8 | bytes[2];
    const std::vector<uint8_t> data(bytes.begin() + 4, bytes.end() - 1);
    switch (bytes[3]) {
      case 0x00:
        if (data.empty()) return bad("a data record without bytes", "запись данных без байтов");
        // Each data record becomes its own row holding one field.
        out.rows.push_back({{memory, base + offset, data}});
        break;
      // After the end record, any further non-blank line fails the file.
      case 0x01: ended = true; break;
      case 0x02:
      case 0x04:
        if (data.size() != 2) return bad("the record's length is wrong", "неверная длина записи");
        // Type 02 sets a segment base (value times 16) and type 04 a linear base (value times
        // 65536). For example, 04 with 00 01, then a data record at offset 0x0020, gives address
        // 0x10020.
        base = bytes[3] == 0x02 ? int64_t{data[0] << 8 | data[1]} << 4 : int64_t{data[0] << 8 | data[1]} << 16;
        break;
      case 0x03:
      case 0x05: break;  // a start address: no unit's bytes
      default: return bad("unknown record type", "неизвестный тип записи");
    }
  }
  if (out.rows.empty()) out.problem = InLanguage("the file has no data record", "в файле нет записей данных");
  return out;
}

}  // namespace torvu

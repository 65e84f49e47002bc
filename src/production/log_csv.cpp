#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "production/store.h"

namespace torvu::production {

const std::vector<std::string>& LogColumns() {
  static const std::vector<std::string> columns = {
      "time",           "station",         "port",      "part",     "signature", "flash_serial",
      "eeprom_serial",  "flash_checksum",  "eeprom_checksum", "lock_mode", "fuses",  "steps",
      "status",         "result",          "counter"};
  return columns;
}

std::vector<std::string> LogFields(const LogRecord& r) {
  const auto number = [](const std::optional<int64_t>& n) { return n ? std::to_string(*n) : std::string(); };
  return {r.time,           r.station,         r.port,       r.part,     r.signature, number(r.flashSerial),
          number(r.eepromSerial), r.flashChecksum, r.eepromChecksum, r.lockMode, r.fuses, r.steps,
          r.status,         PartResultName(r.result), r.counter};
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& text = fields[i];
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

std::string LogCsv(const std::vector<LogRecord>& records) {
  std::string csv = CsvLine(LogColumns()) + "\r\n";
  for (const LogRecord& record : records) csv += CsvLine(LogFields(record)) + "\r\n";
  return csv;
}

}  // namespace torvu::production

// The production log's columns in one table. The back ends (their INSERT and SELECT), the CSV
// writer, torvu-cli's JSON lines and the window's table all walk it, so a new column is one row
// here (at the end: a reader that counts CSV columns keeps working) and the schema step that
// adds it to production_log (`SchemaStep`, with `sinceVersion` the version that step makes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "production/store.h"

namespace torvu::production {

// How a field is kept.
enum class LogKind {
  Text,    // a text; an empty text when there is none
  Number,  // a whole number, missing when the part had none: SQL NULL, an empty CSV cell, JSON null
  Result,  // the part's result, kept as its name ("done", "failed", "cancelled")
};

// The column's title in the window: the lines of the window table's caption, in the order the
// table shows them ("Time (UTC)\nStation\nPort\n..."). None: the window does not show the
// column.
enum class LogTitle {
  None = -1,
  Time,
  Station,
  Port,
  Part,
  Counter,
  FlashNumber,
  EepromNumber,
  Result,
  Status,
};
inline constexpr int kLogTitleCount = static_cast<int>(LogTitle::Status) + 1;

struct LogColumn {
  const char* name;     // the SQL column, the CSV header's name and the JSON key
  LogKind kind;
  int sinceVersion;     // the schema version whose step added the column
  LogTitle title;
  std::string LogRecord::*text;              // the field of a Text column
  std::optional<int64_t> LogRecord::*number;  // the field of a Number column
};

// The columns in the CSV's order (which is the order of the SQL columns and the JSON keys).
inline constexpr LogColumn kLogColumns[] = {
    {"time", LogKind::Text, 1, LogTitle::Time, &LogRecord::time, nullptr},
    {"station", LogKind::Text, 1, LogTitle::Station, &LogRecord::station, nullptr},
    {"port", LogKind::Text, 1, LogTitle::Port, &LogRecord::port, nullptr},
    {"part", LogKind::Text, 1, LogTitle::Part, &LogRecord::part, nullptr},
    {"signature", LogKind::Text, 1, LogTitle::None, &LogRecord::signature, nullptr},
    {"flash_serial", LogKind::Number, 1, LogTitle::FlashNumber, nullptr, &LogRecord::flashSerial},
    {"eeprom_serial", LogKind::Number, 1, LogTitle::EepromNumber, nullptr, &LogRecord::eepromSerial},
    {"flash_checksum", LogKind::Text, 1, LogTitle::None, &LogRecord::flashChecksum, nullptr},
    {"eeprom_checksum", LogKind::Text, 1, LogTitle::None, &LogRecord::eepromChecksum, nullptr},
    {"lock_mode", LogKind::Text, 1, LogTitle::None, &LogRecord::lockMode, nullptr},
    {"fuses", LogKind::Text, 1, LogTitle::None, &LogRecord::fuses, nullptr},
    {"steps", LogKind::Text, 1, LogTitle::None, &LogRecord::steps, nullptr},
    {"status", LogKind::Text, 1, LogTitle::Status, &LogRecord::status, nullptr},
    {"result", LogKind::Result, 1, LogTitle::Result, nullptr, nullptr},
    {"counter", LogKind::Text, 2, LogTitle::Counter, &LogRecord::counter, nullptr},
    {"flash_sha256", LogKind::Text, 3, LogTitle::None, &LogRecord::flashSha256, nullptr},
    {"eeprom_sha256", LogKind::Text, 3, LogTitle::None, &LogRecord::eepromSha256, nullptr},
    {"fuses_sha256", LogKind::Text, 3, LogTitle::None, &LogRecord::fusesSha256, nullptr},
    {"scan", LogKind::Text, 4, LogTitle::None, &LogRecord::scan, nullptr},
    {"unit_list", LogKind::Text, 5, LogTitle::None, &LogRecord::unitList, nullptr},
    {"unit_row", LogKind::Number, 5, LogTitle::None, nullptr, &LogRecord::unitRow},
    {"bytes_written", LogKind::Text, 5, LogTitle::None, &LogRecord::bytesWritten, nullptr},
    {"kept", LogKind::Text, 6, LogTitle::None, &LogRecord::kept, nullptr},
};

inline constexpr std::span<const LogColumn> LogTable() { return kLogColumns; }

// A field as the store and the CSV keep it: the text; a number in decimal, nothing when it is
// missing; a result's name.
std::optional<std::string> LogValue(const LogColumn& column, const LogRecord& record);
// Sets a field from what the store gives back (nothing: NULL).
void SetLogValue(const LogColumn& column, LogRecord& record, const std::optional<std::string>& stored);

}  // namespace torvu::production

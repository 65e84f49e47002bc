/*
 * Turns the log column table into stored values and SQL. LogValue and SetLogValue move one field
 * between a LogRecord and its stored text by the column's kind; LogColumns and LogFields give the
 * CSV header and a record's cells; the detail functions build the SELECT list and the INSERT that
 * the back ends run. Every walk follows table order, so names, cells and parameter numbers line
 * up.
 */
#include "production/log_columns.h"

#include <iterator>
#include <string>

#include "production/backends.h"

namespace torvu::production {

namespace {

// Each row names the field its kind needs, and only that one, and a schema version this program
// makes.
constexpr bool RowsAreWhole() {
  for (const LogColumn& c : kLogColumns) {
    const bool text = c.text != nullptr, number = c.number != nullptr;
    switch (c.kind) {
      case LogKind::Text:
        if (!text || number) return false;
        break;
      case LogKind::Number:
        if (text || !number) return false;
        break;
      case LogKind::Result:
        if (text || number) return false;
        break;
    }
    // Versions must run from 1 to kSchemaVersion, because LogColumnAs compares them with a store's
    // own version.
    if (c.sinceVersion < 1 || c.sinceVersion > detail::kSchemaVersion) return false;
  }
  return true;
}
static_assert(RowsAreWhole(), "a log column without its field, or with a schema version this program does not make");

}  // namespace

std::optional<std::string> LogValue(const LogColumn& column, const LogRecord& record) {
  switch (column.kind) {
    case LogKind::Text: return record.*column.text;
    case LogKind::Number: {
      const std::optional<int64_t>& n = record.*column.number;
      if (!n) return std::nullopt;
      return std::to_string(*n);
    }
    case LogKind::Result: return std::string(PartResultName(record.result));
  }
  return std::nullopt;
}

void SetLogValue(const LogColumn& column, LogRecord& record, const std::optional<std::string>& stored) {
  switch (column.kind) {
    case LogKind::Text:
      // An SQL NULL in a Text column reads back as an empty text.
      record.*column.text = stored.value_or("");
      return;
    case LogKind::Number:
      // std::stoll throws when a stored text is not a number.
      record.*column.number = stored ? std::optional<int64_t>(std::stoll(*stored)) : std::nullopt;
      return;
    case LogKind::Result: {
      const std::string name = stored.value_or("");
      // Any name other than done or cancelled reads as Failed, and that includes an empty one or a
      // NULL.
      record.result = name == "done" ? PartResult::Done : name == "cancelled" ? PartResult::Cancelled : PartResult::Failed;
      return;
    }
  }
}

const std::vector<std::string>& LogColumns() {
  // The list is built once, on the first call, and shared by every caller.
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> names;
    for (const LogColumn& column : LogTable()) names.emplace_back(column.name);
    return names;
  }();
  return columns;
}

std::vector<std::string> LogFields(const LogRecord& record) {
  std::vector<std::string> fields;
  fields.reserve(std::size(kLogColumns));
  for (const LogColumn& column : LogTable()) fields.push_back(LogValue(column, record).value_or(""));
  return fields;
}

namespace detail {

std::string LogColumnAs(const LogColumn& column, int version) {
  // A column the store's schema lacks is read as a constant of its kind. At version 4, unit_row
  // becomes NULL and kept becomes ''.
  if (column.sinceVersion <= version) return column.name;
  return column.kind == LogKind::Number ? "NULL" : "''";
}

std::string LogColumnAs(const char* name, int version) {
  for (const LogColumn& column : LogTable()) {
    if (std::string(column.name) == name) return LogColumnAs(column, version);
  }
  // A name that is not in the table is passed through unchanged.
  return name;
}

std::string LogSelectList(int version) {
  std::string list;
  for (const LogColumn& column : LogTable()) list += (list.empty() ? "" : ", ") + LogColumnAs(column, version);
  return list;
}

LogRecord Stamped(const LogRecord& record) {
  LogRecord stamped = record;
  if (stamped.time.empty()) stamped.time = UtcNow();
  return stamped;
}

std::string LogInsert(char mark) {
  std::string names, values;
  int i = 0;
  for (const LogColumn& column : LogTable()) {
    const char* comma = i++ == 0 ? "" : ", ";
    names += comma + std::string(column.name);
    // Parameters count from 1, because i is raised before use. With '$' the third column gets $3;
    // with '?' it gets ?3.
    values += comma + (mark + std::to_string(i));
  }
  return "INSERT INTO production_log (" + names + ") VALUES (" + values + ")";
}

}  // namespace detail

}  // namespace torvu::production

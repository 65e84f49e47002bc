// log: the production log of a store, as a table, CSV (RFC 4180, with a header row) or JSON
// lines.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/json_lines.h"
#include "production/log_columns.h"
#include "production/store.h"

namespace torvu {

using production::LogRecord;

// Writes one record as the JSON line of the event "record": a key a column, a number as a
// number (null when missing), every other field as a string.
void WriteJsonRecord(const LogRecord& r, const BoardSink& sink) {
  JsonObject line("record", sink.board);
  for (const production::LogColumn& column : production::LogTable()) {
    if (column.kind == production::LogKind::Number) {
      line.Add(column.name, r.*column.number);
    } else {
      line.Add(column.name, production::LogValue(column, r).value_or(""));
    }
  }
  line.Write(sink.out);
}

int RunLogCommand(const GlobalOptions& options, const std::vector<std::string>& args) {
  bool csv = false;
  production::LogQuery query;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--csv") {
      csv = true;
    } else if (arg == "--since" || arg == "--serial") {
      if (i + 1 >= args.size()) return UsageError(arg + " needs a value");
      const std::string& value = args[++i];
      if ((arg == "--since" && query.since) || (arg == "--serial" && query.serial)) {
        return UsageError(arg + " is given twice");
      }
      if (arg == "--since") {
        std::string time;
        if (!production::ParseLogTime(value, time)) {
          return UsageError("--since takes a UTC time as YYYY-MM-DD[THH:MM[:SS]][Z], not '" + value + "'");
        }
        query.since = time;
      } else {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n < 0 || errno == ERANGE || !std::isdigit(static_cast<unsigned char>(value[0]))) {
          return UsageError("--serial takes a number from 0 to " + std::to_string(INT64_MAX) + ", not '" + value + "'");
        }
        query.serial = n;
      }
    } else {
      return UsageError("unknown argument '" + arg + "' for 'log'");
    }
  }
  if (csv && options.json) return UsageError("--csv and --json exclude each other");
  if (!options.store) return UsageError("'log' needs --store URL");
  query.counter = options.serialCounter;  // --serial-counter: that counter's records only

  std::vector<LogRecord> records;
  try {
    // Reading changes nothing: a missing file is an error, a read-only file or role is enough.
    InstallInterruptHandlers();
    records = production::OpenStore(*options.store, production::Access::Read, [] { return Interrupted(); })->Records(query);
  } catch (const production::StoreError& e) {
    std::fprintf(stderr, "error: log: %s\n", e.what());
    return 1;
  }
  if (options.json) {
    for (const LogRecord& r : records) WriteJsonRecord(r);
  } else if (csv) {
    const std::string text = production::LogCsv(records);
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    // One line a record, whatever a name holds: line breaks and bytes that are not UTF-8 are
    // written as escapes.
    const auto shown = [](const std::string& text) { return production::PrintableText(text); };
    for (const LogRecord& r : records) {
      const auto serial = [](const char* name, const std::optional<int64_t>& n) {
        return n ? std::string(" ") + name + " " + std::to_string(*n) : std::string();
      };
      const std::string counter = r.counter.empty() ? std::string() : "  " + shown(r.counter) + ":";
      std::fprintf(stdout, "%s  %s  %s  %s%s%s%s  %s  %s\n", shown(r.time).c_str(), shown(r.station).c_str(),
                   shown(r.port).c_str(), shown(r.part).c_str(), counter.c_str(), serial("flash", r.flashSerial).c_str(),
                   serial("eeprom", r.eepromSerial).c_str(), production::PartResultName(r.result), shown(r.status).c_str());
    }
  }
  return 0;
}

}  // namespace torvu

// log: the production log of a store, as a table, CSV (RFC 4180, with a header row) or JSON
// lines.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/streams.h"
#include "cli/json_lines.h"
#include "production/store.h"

namespace torvu {

using production::LogRecord;

// Writes one record as the JSON line of the event "record".
void WriteJsonRecord(const LogRecord& r) {
  JsonObject line("record");
  const std::vector<std::string>& keys = production::LogColumns();
  const std::vector<std::string> fields = production::LogFields(r);
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& key = keys[i];
    if (key == "flash_serial") {
      line.Add(key.c_str(), r.flashSerial);
    } else if (key == "eeprom_serial") {
      line.Add(key.c_str(), r.eepromSerial);
    } else {
      line.Add(key.c_str(), fields[i]);
    }
  }
  line.Write(Out());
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
      if (arg == "--since") {
        std::string time;
        if (!production::ParseLogTime(value, time)) {
          return UsageError("--since takes a UTC time as YYYY-MM-DD[THH:MM[:SS]][Z], not '" + value + "'");
        }
        query.since = time;
      } else {
        char* end = nullptr;
        const long long n = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n < 0) return UsageError("--serial takes a number, not '" + value + "'");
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
    records = production::OpenStore(*options.store)->Records(query);
  } catch (const production::StoreError& e) {
    std::fprintf(Err(), "error: log: %s\n", e.what());
    return 1;
  }
  if (options.json) {
    for (const LogRecord& r : records) WriteJsonRecord(r);
  } else if (csv) {
    const std::string text = production::LogCsv(records);
    std::fwrite(text.data(), 1, text.size(), Out());
  } else {
    for (const LogRecord& r : records) {
      const auto serial = [](const char* name, const std::optional<int64_t>& n) {
        return n ? std::string(" ") + name + " " + std::to_string(*n) : std::string();
      };
      const std::string counter = r.counter.empty() ? std::string() : "  " + r.counter + ":";
      std::fprintf(Out(), "%s  %s  %s  %s%s%s%s  %s  %s\n", r.time.c_str(), r.station.c_str(), r.port.c_str(),
                  r.part.c_str(), counter.c_str(), serial("flash", r.flashSerial).c_str(), serial("eeprom", r.eepromSerial).c_str(),
                  production::PartResultName(r.result), r.status.c_str());
    }
  }
  return 0;
}

}  // namespace torvu

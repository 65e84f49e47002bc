// units: the production store's unit lists. import makes a list from a CSV file (its mapped
// columns, encoded, at their addresses) or a per-unit Intel HEX file (one data record a unit);
// status counts its rows by state; export writes every row with what became of it. With --json
// both write JSON lines (through the service's JSON library): status one object, export one a
// row, keyed as the CSV's columns.
//
// A row reserved by a station that is gone (killed, or its machine lost) counts as spoiled: the
// part may hold its bytes. Every opening of the store for a line or for these commands marks
// such rows spoiled before it reads them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupts.h"
#include "operations/production_run.h"
#include "operations/unit_lists.h"
#include "production/store.h"
#ifndef _WIN32
#include "service/json_texts.h"
#endif

namespace torvu {

namespace {

int Fail(const std::string& reason) {
  std::fprintf(stderr, "error: units: %s\n", reason.c_str());
  return 1;
}

std::unique_ptr<production::Store> OpenForUnits(const GlobalOptions& options) {
  InstallInterruptHandlers();
  return OpenLineStore(*options.store, [] { return Interrupted(); });
}

// A cell that a spreadsheet would take for a formula shows as text.
std::string SafeCell(const std::string& text) {
  if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos) return "'" + text;
  return text;
}

int Import(const GlobalOptions& options, const std::vector<std::string>& args) {
  std::string file, list, sqtp;
  std::vector<UnitMapping> mappings;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--list" || arg == "--map" || arg == "--sqtp") {
      if (i + 1 >= args.size()) return UsageError(arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--list") {
        list = value;
      } else if (arg == "--sqtp") {
        if (value != "flash" && value != "eeprom") return UsageError("--sqtp takes flash or eeprom");
        sqtp = value;
      } else {
        const UnitMappingOrProblem mapping = ParseUnitMapping(value);
        if (!mapping.mapping) return UsageError("--map " + mapping.problem);
        mappings.push_back(*mapping.mapping);
      }
    } else if (file.empty() && arg.rfind("--", 0) != 0) {
      file = arg;
    } else {
      return UsageError("unknown argument '" + arg + "' for 'units import'");
    }
  }
  if (file.empty()) return UsageError("'units import' needs a file");
  if (list.empty()) return UsageError("'units import' needs --list NAME");
  if (sqtp.empty() == mappings.empty()) return UsageError("'units import' takes --map COLUMN=MEMORY:ADDRESS:ENCODING ... or --sqtp MEMORY");
  if (RefuseSpecialFile(stderr, file)) return 1;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("'" + file + "' cannot be read");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const UnitRowsOrProblem rows =
      sqtp.empty() ? ReadUnitCsv(text, mappings)
                   : ReadUnitHex(text, sqtp == "flash" ? production::Memory::Flash : production::Memory::Eeprom);
  if (!rows.problem.empty()) return Fail("'" + file + "': " + rows.problem + "; nothing was imported");
  try {
    OpenForUnits(options)->ImportUnits(list, file, rows.rows);
  } catch (const production::StoreError& e) {
    return Fail(std::string(e.what()) + "; nothing was imported");
  }
  std::fprintf(stdout, "units: %zu row(s) imported into the list '%s'\n", rows.rows.size(), list.c_str());
  return 0;
}

#ifndef _WIN32
// The list's counts (status) or its rows (export) as JSON lines on standard output.
int WriteJson(production::Store& store, const std::string& what, const std::string& list) {
  using Json = nlohmann::ordered_json;
  const auto line = [](const Json& object) { std::fprintf(stdout, "%s\n", service::JsonText(object).c_str()); };
  if (what == "status") {
    const production::UnitCounts c = store.CountUnits(list);
    line(Json{{"event", "units"}, {"list", list}, {"unused", c.unused}, {"reserved", c.reserved}, {"used", c.used},
              {"spoiled", c.spoiled}, {"returned", c.returned}});
    return 0;
  }
  const auto number = [](const std::optional<int64_t>& n) { return n ? Json(*n) : Json(nullptr); };
  for (const production::UnitRow& r : store.Units(list)) {
    line(Json{{"event", "unit"}, {"row", r.row}, {"state", r.state}, {"part", r.part}, {"station", r.station},
              {"port", r.port}, {"time", r.time}, {"serial", number(r.serial)}, {"log_id", number(r.logId)},
              {"returned", r.returned}, {"fields", production::UnitFieldsText(r.fields)}});
  }
  return 0;
}
#else
int WriteJson(production::Store&, const std::string&, const std::string&) { return 2; }
#endif

}  // namespace

int RunUnitsCommand(const GlobalOptions& options, const std::vector<std::string>& args) {
  if (!options.store) return UsageError("'units' needs --store URL");
  const std::string what = args.empty() ? std::string() : args[0];
  if (what == "import") return Import(options, args);
  if (what != "status" && what != "export") return UsageError("'units' takes import, status or export");
  if (args.size() < 2) return UsageError("'units " + what + "' needs the list's name");
  const std::string& list = args[1];
  bool csv = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (!(what == "export" && args[i] == "--csv")) return UsageError("unknown argument '" + args[i] + "' for 'units " + what + "'");
    csv = true;
  }
  if (csv && options.json) return UsageError("--csv and --json exclude each other");
#ifdef _WIN32
  if (options.json) return UsageError("'units' has no --json in this build");
#endif
  try {
    const std::unique_ptr<production::Store> store = OpenForUnits(options);
    if (options.json) return WriteJson(*store, what, list);
    if (what == "status") {
      const production::UnitCounts c = store->CountUnits(list);
      std::fprintf(stdout, "%s: %lld unused, %lld reserved, %lld used, %lld spoiled (%lld returned by failed parts)\n",
                   production::PrintableText(list).c_str(), static_cast<long long>(c.unused),
                   static_cast<long long>(c.reserved), static_cast<long long>(c.used), static_cast<long long>(c.spoiled),
                   static_cast<long long>(c.returned));
      return 0;
    }
    std::string text = production::CsvLine({"row", "state", "part", "station", "port", "time", "serial", "log_id",
                                            "returned", "fields"}) + "\r\n";
    for (const production::UnitRow& r : store->Units(list)) {
      const auto number = [](const std::optional<int64_t>& n) { return n ? std::to_string(*n) : std::string(); };
      text += production::CsvLine({std::to_string(r.row), r.state, SafeCell(r.part), SafeCell(r.station), SafeCell(r.port),
                                   r.time, number(r.serial), number(r.logId), std::to_string(r.returned),
                                   production::UnitFieldsText(r.fields)}) + "\r\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
  } catch (const production::StoreError& e) {
    return Fail(e.what());
  }
  return 0;
}

}  // namespace torvu

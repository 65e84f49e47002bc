#include "operations/station_figures.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "images/backup_file.h"
#include "operations/production_run.h"
#include "operations/program_read_verify.h"
#include "operations/station.h"
#include "operations/workbench.h"
#include "production/store.h"

namespace torvu {

std::string LocalMidnightUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;  // whatever daylight saving time says for midnight
  return IsoTime(std::mktime(&local));
}

StationFigures ReadStationFigures(const StationFiguresQuery& query, SettingsStore& settings) {
  StationFigures f;
  f.lastNumber.resize(query.ports.size());

  // The memory whose number the store gives (Flash first, as a part's numbers are taken), and
  // the number its image holds: where a counter used for the first time starts.
  SilentUserInterface ui;
  Workbench bench(ui, settings);
  std::optional<production::Memory> counted;
  std::optional<int64_t> start;
  if (bench.project().LoadProject(query.projectPath)) {
    for (const production::Memory memory : {production::Memory::Flash, production::Memory::Eeprom}) {
      if (!ProductionRun::Counts(bench, memory)) continue;
      const bool isFlash = memory == production::Memory::Flash;
      counted = memory;
      start = ReadSerial(isFlash ? bench.flashImage() : bench.eepromImage(),
                         SerialCounterOf(bench.project().options(), isFlash));
      break;
    }
  }
  f.next = start;

  const std::string kSqlite = "sqlite:";
  if (query.store.rfind(kSqlite, 0) == 0 && !std::filesystem::exists(query.store.substr(kSqlite.size()))) return f;
  try {
    const std::unique_ptr<production::Store> store = production::OpenStore(query.store, production::Access::Read);
    const std::string today = LocalMidnightUtc();
    production::LogQuery since;
    since.since = std::min(today, query.openedAt);
    for (const production::LogRecord& r : store->Records(since)) {
      const auto port = std::find(query.ports.begin(), query.ports.end(), r.port);
      const bool ours = r.station == query.station && port != query.ports.end();
      const bool done = r.result == production::PartResult::Done;
      if (ours && r.time >= query.openedAt) ++(done ? f.doneSinceOpen : f.failedSinceOpen);
      // A record without a counter is a part of a project that counts no number: this
      // station's own.
      const bool counter = r.counter.empty() ? ours : r.counter == query.counter;
      if (counter && r.time >= today) ++(done ? f.doneToday : f.failedToday);
      if (ours && r.counter == query.counter && done) {
        const std::optional<int64_t> number = r.flashSerial ? r.flashSerial : r.eepromSerial;
        if (number) f.lastNumber[static_cast<size_t>(port - query.ports.begin())] = number;
      }
    }
    f.perHour = f.doneSinceOpen * 3600.0 / std::max(query.secondsOpen, 60.0);
    if (counted) {
      // Every number the counter gave is kept with its state: the next is one past the highest.
      const std::vector<production::Store::NumberState> numbers = store->Numbers(query.counter, *counted);
      if (!numbers.empty()) {
        int64_t highest = numbers.front().number;
        for (const auto& n : numbers) highest = std::max(highest, n.number);
        f.next = highest + 1;
      }
    }
  } catch (const production::StoreError& e) {
    f.error = e.what();
  }
  return f;
}

}  // namespace torvu

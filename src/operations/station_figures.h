// A station's figures from the production store, as the person at the line reads them: parts
// done and failed since the station opened and today, the rate, the last serial number each
// board's part got and the number the counter gives next. Read only: nothing is reserved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvu {

class SettingsStore;

struct StationFigures {
  int doneSinceOpen = 0;  // this station's parts (its host and boards) since it opened
  int failedSinceOpen = 0;
  int doneToday = 0;      // the counter's parts since local midnight, on every station
  int failedToday = 0;
  double perHour = 0;     // this station's parts done per hour since it opened
  std::vector<std::optional<int64_t>> lastNumber;  // per board: the last number its part got today
  std::optional<int64_t> next;  // the number the counter gives next; nothing when the project counts none
  std::string error;            // why the store could not be read (naming it)
};

struct StationFiguresQuery {
  std::string store;        // the store's address
  std::string counter;      // the project's counter
  std::string station;      // the station's name in the log (the host's)
  std::vector<std::string> ports;  // the boards as the log names them
  std::string openedAt;     // UTC, as the log writes it
  double secondsOpen = 0;   // how long the station has been open
  std::string projectPath;  // the project, for the number a counter used for the first time starts at
};

// Reads the figures. A SQLite store whose file is not there yet has no parts; the next number
// then is the one in the project's image.
StationFigures ReadStationFigures(const StationFiguresQuery& query, SettingsStore& settings);

// Local midnight of today in UTC, as the log writes a time.
std::string LocalMidnightUtc();

}  // namespace torvu

// The line's figures for the dashboard, from the production log that the stations of a line
// share: the parts each station programmed in each of the last hours, the yield of each station
// and of each counter, the last failures with the step that failed.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "production/store.h"

namespace torvu::service {

struct Tally {
  int done = 0;
  int failed = 0;
  int cancelled = 0;
  void Count(production::PartResult result);
};

struct StationFigures {
  std::string station;
  Tally tally;
  std::vector<int> perHour;  // parts done in each of the last hours, the oldest first
};

struct CounterFigures {
  std::string counter;  // empty: parts that got no number
  Tally tally;
};

struct LineFigures {
  int hours = 24;
  std::string since;  // the log's time of the first hour's start
  Tally tally;
  std::vector<StationFigures> stations;  // by name
  std::vector<CounterFigures> counters;  // by name
  std::vector<production::LogRecord> lastFailures;  // the newest first
};

inline constexpr size_t kLastFailures = 10;

// The figures of `records` (the log since `hours` before `now`, in the order written).
LineFigures LineFiguresOf(const std::vector<production::LogRecord>& records, std::time_t now, int hours);
nlohmann::ordered_json LineFiguresJson(const LineFigures& figures);

// The step of "erase=ok program-flash=failed" that failed ("program-flash"), or empty.
std::string FailedStepOf(const std::string& steps);

// `t` as the log writes a time ("2026-12-17T04:07:46Z"), and back; -1 for a text that is none.
std::string LogTimeOf(std::time_t t);
std::time_t TimeOfLog(const std::string& text);

}  // namespace torvu::service

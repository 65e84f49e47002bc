/*
 * Turns production log records into the dashboard's line figures. LineFiguresOf keeps the records
 * from the last `hours` hours up to now and tallies them for the whole line, per station with
 * parts done per hour, and per counter, while collecting the failures. LineFiguresJson writes
 * those figures as JSON, with a yield for each tally. LogTimeOf and TimeOfLog convert between
 * seconds since 1970 and the log's UTC text YYYY-MM-DDTHH:MM:SSZ, so the query's start and each
 * record's time share one format.
 */
#include "service/line_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace torvu::service {

void Tally::Count(production::PartResult result) {
  // The switch has no default, so a value outside the three cases leaves the tally unchanged.
  switch (result) {
    case production::PartResult::Done: ++done; return;
    case production::PartResult::Failed: ++failed; return;
    case production::PartResult::Cancelled: ++cancelled; return;
  }
}

// For a steps text such as "flash=ok verify=failed", this finds "=failed" at 15 and the space
// before it at 8, giving "verify". Only the first failed step counts, and a text with none gives
// "".
std::string FailedStepOf(const std::string& steps) {
  const size_t at = steps.find("=failed");
  if (at == std::string::npos) return {};
  const size_t space = steps.rfind(' ', at);
  const size_t begin = space == std::string::npos ? 0 : space + 1;
  return steps.substr(begin, at - begin);
}

// Calendar arithmetic of the standard library, the same on every system (no gmtime_r or timegm).
std::string LogTimeOf(std::time_t t) {
  using namespace std::chrono;
  const sys_seconds time{seconds{t}};
  // floor<days> also rounds a negative time down to the start of its own day, so the clock part is
  // never negative.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return text;
}

std::time_t TimeOfLog(const std::string& text) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char zone = '\0';
  // Anything other than the exact form ending in 'Z' gives -1; characters after the 'Z' are not
  // read.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &zone) != 7 || zone != 'Z') {
    return -1;
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // An impossible date such as the 30th of February gives -1.
  if (!date.ok()) return -1;
  return (sys_days{date} + hours{h} + minutes{mi} + seconds{s}).time_since_epoch().count();
}

LineFigures LineFiguresOf(const std::vector<production::LogRecord>& records, std::time_t now, int hours) {
  LineFigures figures;
  figures.hours = hours;
  const std::time_t begin = now - static_cast<std::time_t>(hours) * 3600;
  figures.since = LogTimeOf(begin);
  std::map<std::string, StationFigures> stations;
  std::map<std::string, CounterFigures> counters;
  for (const production::LogRecord& record : records) {
    const std::time_t t = TimeOfLog(record.time);
    // An unreadable time gives -1, so such a record is dropped whenever begin lies after that.
    if (t < begin || t > now) continue;
    figures.tally.Count(record.result);
    StationFigures& station = stations[record.station];
    // An empty perHour marks a station seen for the first time, and it is sized to `hours` only
    // once.
    if (station.perHour.empty()) {
      station.station = record.station;
      station.perHour.assign(static_cast<size_t>(hours), 0);
    }
    station.tally.Count(record.result);
    if (record.result == production::PartResult::Done) {
      // Hour i covers [begin + i h, begin + (i + 1) h); the last one ends at now, inclusive.
      const auto hour = std::min(station.perHour.size() - 1, static_cast<size_t>((t - begin) / 3600));
      ++station.perHour[hour];
    }
    CounterFigures& counter = counters[record.counter];
    counter.counter = record.counter;
    counter.tally.Count(record.result);
    if (record.result == production::PartResult::Failed) figures.lastFailures.push_back(record);
  }
  // Failures are collected in record order and reversed, so the records last in the list come
  // first before the list is cut to kLastFailures.
  std::reverse(figures.lastFailures.begin(), figures.lastFailures.end());
  if (figures.lastFailures.size() > kLastFailures) figures.lastFailures.resize(kLastFailures);
  // std::map keys give stations and counters sorted by name.
  for (auto& [name, station] : stations) figures.stations.push_back(std::move(station));
  for (auto& [name, counter] : counters) figures.counters.push_back(std::move(counter));
  return figures;
}

namespace {

nlohmann::ordered_json TallyJson(const Tally& tally) {
  const int judged = tally.done + tally.failed;
  nlohmann::ordered_json json{{"done", tally.done}, {"failed", tally.failed}, {"cancelled", tally.cancelled}};
  // The yield of the parts that came to an end: a cancelled part says nothing about the line.
  json["yield"] = judged == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(static_cast<double>(tally.done) / judged);
  return json;
}

}  // namespace

nlohmann::ordered_json LineFiguresJson(const LineFigures& figures) {
  nlohmann::ordered_json json{{"hours", figures.hours}, {"since", figures.since}, {"line", TallyJson(figures.tally)}};
  json["stations"] = nlohmann::ordered_json::array();
  for (const StationFigures& station : figures.stations) {
    nlohmann::ordered_json one{{"station", station.station}};
    // update appends the tally's keys after the name, in their own order.
    one.update(TallyJson(station.tally));
    one["per_hour"] = station.perHour;
    json["stations"].push_back(one);
  }
  json["counters"] = nlohmann::ordered_json::array();
  for (const CounterFigures& counter : figures.counters) {
    nlohmann::ordered_json one{{"counter", counter.counter}};
    one.update(TallyJson(counter.tally));
    json["counters"].push_back(one);
  }
  json["last_failures"] = nlohmann::ordered_json::array();
  for (const production::LogRecord& r : figures.lastFailures) {
    json["last_failures"].push_back({{"time", r.time},
                                     {"station", r.station},
                                     {"port", r.port},
                                     {"part", r.part},
                                     {"failed_step", FailedStepOf(r.steps)},
                                     {"status", r.status},
                                     {"scan", r.scan}});
  }
  return json;
}

}  // namespace torvu::service

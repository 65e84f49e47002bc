// The service's parts that need no board: the token file and its check, the listen address, the
// log query's parameters, the line's figures and the event fan-out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service/access.h"
#include "service/event_hub.h"
#include "service/http_service.h"
#include "service/line_figures.h"
#include "temp_folder.h"

namespace torvu::service {
namespace {

namespace fs = std::filesystem;
using production::LogRecord;
using production::PartResult;

TEST(TokenFile, IsTakenOnlyWhenItsOwnerAloneMayReadIt) {
  testing::TempFolder folder("torvu-token");
  const std::string good = "0123456789abcdef-line";
  struct Case {
    const char* name;
    std::string text;
    mode_t mode;
    const char* refusal;  // nullptr: taken
  } cases[] = {
      {"owner-only", good + "\n# a comment line after it\n", 0600, nullptr},
      {"blanks-around", "  " + good + " \r\n", 0400, nullptr},
      {"group-readable", good, 0640, "others than its owner"},
      {"world-readable", good, 0604, "others than its owner"},
      {"group-writable", good, 0620, "others than its owner"},
      {"short", "short-token\n", 0600, "shorter than 16"},
      {"empty", "", 0600, "shorter than 16"},
      {"too-long", std::string(5000, 'x'), 0600, "longer than 4096"},
  };
  for (const Case& c : cases) {
    const fs::path path = folder.path() / c.name;
    std::ofstream(path) << c.text;
    ::chmod(path.c_str(), c.mode);
    try {
      const Token token = Token::FromFile(path.string());
      EXPECT_EQ(c.refusal, nullptr) << c.name << " was taken";
      EXPECT_TRUE(token.Matches(good)) << c.name;
      EXPECT_TRUE(token.MatchesHeader("Bearer " + good)) << c.name;
    } catch (const std::runtime_error& e) {
      ASSERT_NE(c.refusal, nullptr) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << "the message names the file";
      EXPECT_EQ(std::string(e.what()).find(good), std::string::npos) << "the message never holds the token";
    }
  }
  // A link, a folder and a missing file are no token files.
  fs::create_symlink(folder.path() / "owner-only", folder.path() / "link");
  for (const char* name : {"link", ".", "missing"}) {
    EXPECT_THROW(Token::FromFile((folder.path() / name).string()), std::runtime_error) << name;
  }
}

TEST(TokenFile, MatchesTheWholeTokenOnly) {
  testing::TempFolder folder("torvu-token");
  const fs::path path = folder.path() / "token";
  std::ofstream(path) << "0123456789abcdef-line\n";
  ::chmod(path.c_str(), 0600);
  const Token token = Token::FromFile(path.string());
  for (const char* offered : {"", "0123456789abcdef-lin", "0123456789abcdef-line2", "0123456789ABCDEF-LINE",
                              "1123456789abcdef-line", " 0123456789abcdef-line"}) {
    EXPECT_FALSE(token.Matches(offered)) << offered;
  }
  for (const char* header : {"", "0123456789abcdef-line", "Basic 0123456789abcdef-line", "Bearer", "Bearer x"}) {
    EXPECT_FALSE(token.MatchesHeader(header)) << header;
  }
  EXPECT_TRUE(token.MatchesHeader("bearer 0123456789abcdef-line"));
}

TEST(ListenAddress, ParsesAndTellsLoopbackApart) {
  struct Case {
    const char* text;
    bool parses;
    const char* host;
    int port;
    bool loopback;
  } cases[] = {
      {"8080", true, "127.0.0.1", 8080, true},
      {"127.0.0.1:80", true, "127.0.0.1", 80, true},
      {"127.1.2.3:80", true, "127.1.2.3", 80, true},
      {"localhost:1", true, "localhost", 1, true},
      {"[::1]:8080", true, "::1", 8080, true},
      {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
      {"192.168.1.5:8080", true, "192.168.1.5", 8080, false},
      {"[::]:8080", true, "::", 8080, false},
      {"::1:8080", false, "", 0, false},
      {"host:", false, "", 0, false},
      {":80", false, "", 0, false},
      {"h:65536", false, "", 0, false},
      {"h:8o", false, "", 0, false},
  };
  for (const Case& c : cases) {
    const std::optional<ListenAddress> address = ParseListenAddress(c.text);
    ASSERT_EQ(address.has_value(), c.parses) << c.text;
    if (!address) continue;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
    EXPECT_EQ(IsLoopback(address->host), c.loopback) << c.text;
  }
}

TEST(LogRequest, TakesOnlyWellFormedParameters) {
  struct Case {
    LogRequest request;
    const char* error;  // a part of the reason, or "" for none
  } cases[] = {
      {{}, ""},
      {{"2026-12-17", "12", "line", "5"}, ""},
      {{"2026-12-17T04:07Z", {}, {}, {}}, ""},
      {{"yesterday", {}, {}, {}}, "since"},
      {{"2026-02-30", {}, {}, {}}, "since"},
      {{{}, "-1", {}, {}}, "serial"},
      {{{}, "12x", {}, {}}, "serial"},
      {{{}, "99999999999999999999", {}, {}}, "serial"},
      {{{}, {}, "", {}}, "counter"},
      {{{}, {}, std::string(201, 'c'), {}}, "counter"},
      {{{}, {}, {}, "0"}, "limit"},
      {{{}, {}, {}, "100001"}, "limit"},
  };
  for (const Case& c : cases) {
    const ParsedLogRequest parsed = ParseLogRequest(c.request);
    if (*c.error == '\0') {
      EXPECT_EQ(parsed.error, "") << c.request.since.value_or("") << c.request.serial.value_or("");
    } else {
      EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
    }
  }
  const ParsedLogRequest parsed = ParseLogRequest({"2026-12-17", "12", "line", "5"});
  EXPECT_EQ(parsed.query.since, "2026-12-17T00:00:00Z");
  EXPECT_EQ(parsed.query.serial, 12);
  EXPECT_EQ(parsed.query.counter, "line");
  EXPECT_EQ(parsed.limit, 5u);
}

// Two stations and two counters over three hours: each part counted once, where it belongs.
TEST(LineFigures, CountEachPartOnceWhereItBelongs) {
  const std::time_t now = TimeOfLog("2026-12-17T12:30:00Z");
  const auto record = [](const char* time, const char* station, const char* counter, PartResult result, const char* steps) {
    LogRecord r;
    r.time = time;
    r.station = station;
    r.counter = counter;
    r.result = result;
    r.steps = steps;
    r.port = "/dev/ttyUSB0";
    r.part = "ATmega8/8A";
    return r;
  };
  const std::vector<LogRecord> records = {
      record("2026-12-17T09:29:59Z", "st-1", "a", PartResult::Done, ""),  // before the three hours
      record("2026-12-17T09:30:00Z", "st-1", "a", PartResult::Done, "erase=ok"),
      record("2026-12-17T11:00:00Z", "st-2", "b", PartResult::Failed, "erase=ok program-flash=failed"),
      record("2026-12-17T11:45:00Z", "st-1", "a", PartResult::Done, "erase=ok"),
      record("2026-12-17T12:29:00Z", "st-1", "b", PartResult::Cancelled, "erase=ok program-flash=failed"),
      record("2026-12-17T12:30:00Z", "st-2", "b", PartResult::Failed, "erase=failed"),
      record("2026-12-17T12:30:01Z", "st-2", "b", PartResult::Done, ""),  // after now
  };
  const LineFigures figures = LineFiguresOf(records, now, 3);
  EXPECT_EQ(figures.since, "2026-12-17T09:30:00Z");
  EXPECT_EQ(figures.tally.done, 2);
  EXPECT_EQ(figures.tally.failed, 2);
  EXPECT_EQ(figures.tally.cancelled, 1);
  ASSERT_EQ(figures.stations.size(), 2u);
  EXPECT_EQ(figures.stations[0].station, "st-1");
  EXPECT_EQ(figures.stations[0].perHour, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(figures.stations[1].perHour, (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(figures.counters.size(), 2u);
  EXPECT_EQ(figures.counters[1].tally.failed, 2);
  ASSERT_EQ(figures.lastFailures.size(), 2u);
  EXPECT_EQ(figures.lastFailures[0].time, "2026-12-17T12:30:00Z");
  const nlohmann::ordered_json json = LineFiguresJson(figures);
  EXPECT_EQ(json["last_failures"][0]["failed_step"], "erase");
  EXPECT_EQ(json["last_failures"][1]["failed_step"], "program-flash");
  EXPECT_EQ(json["line"]["yield"], 0.5);
  EXPECT_EQ(json["stations"][0]["yield"], 1.0);
  EXPECT_TRUE(json["counters"][0]["failed"] == 0);
}

// The store's UTC times read and written by the calendar, the same on every system: a time
// that is no calendar's or lacks its Z is no time.
TEST(LineFigures, LogTimesAreUtcCalendarTimes) {
  struct Case {
    const char* text;
    std::time_t time;  // -1: not a time
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-02-29T23:59:59Z", 1709251199},
      {"2026-12-17T12:30:00Z", 1797510600},
      {"2038-01-19T03:14:08Z", 2147483648},
      {"2026-02-29T00:00:00Z", -1},
      {"2026-13-01T00:00:00Z", -1},
      {"2026-12-17T12:30:00", -1},
      {"2026-12-17 12:30:00Z", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeOfLog(c.text), c.time) << c.text;
    if (c.time >= 0) {
      EXPECT_EQ(LogTimeOf(c.time), c.text) << c.text;
    }
  }
}

// A follower gets every event after the one it saw, in order, also one published while it
// waits; one that fell behind further than is kept gets what is kept; Close ends every wait.
TEST(EventHub, FollowersGetWhatTheyMissedInOrder) {
  EventHub hub;
  for (int i = 0; i < 3; ++i) hub.Publish({{"event", "status"}, {"n", i}});
  std::vector<Event> events = hub.After(1, std::chrono::milliseconds(0));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].number, 2);
  EXPECT_NE(events[1].json.find("\"n\":2"), std::string::npos) << events[1].json;

  std::thread later([&hub] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hub.Publish({{"event", "late"}});
  });
  events = hub.After(3, std::chrono::seconds(10));
  later.join();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 4);

  for (size_t i = 0; i < EventHub::kKept + 10; ++i) hub.Publish({{"event", "x"}});
  events = hub.After(0, std::chrono::milliseconds(0), 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, hub.Last() - static_cast<int64_t>(EventHub::kKept) + 1);

  std::thread closer([&hub] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hub.Close();
  });
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(hub.After(hub.Last(), std::chrono::seconds(30)).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
  closer.join();
}

}  // namespace
}  // namespace torvu::service

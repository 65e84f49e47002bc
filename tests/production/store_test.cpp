// The production store on both back ends: a SQLite file, and a database of its own on the
// test cluster for each PostgreSQL case.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "child_process.h"
#include "production/store.h"
#include "store_fixture.h"
#include "temp_folder.h"

namespace torvu::production {
namespace {

using testing::ProcessResult;
using testing::RunProcess;

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// A counter starts where the first image says and goes on from its own number afterwards;
// each name and memory counts on its own; a reopened store remembers.
TEST_P(StoreTest, CountersStartAtTheImageAndNeverRepeat) {
  const Holder holder{"st1", "/dev/ttyUSB0"};
  {
    const std::unique_ptr<Store> store = Open();
    EXPECT_EQ(store->Reserve("line", Memory::Eeprom, 7, holder).number, 7);
    EXPECT_EQ(store->Reserve("line", Memory::Eeprom, 100, holder).number, 8) << "the start counts only once";
    EXPECT_EQ(store->Reserve("line", Memory::Flash, 100, holder).number, 100);
    EXPECT_EQ(store->Reserve("other", Memory::Eeprom, 0, holder).number, 0);
  }
  const std::unique_ptr<Store> again = Open();
  const Reservation r = again->Reserve("line", Memory::Eeprom, 7, holder);
  EXPECT_EQ(r.number, 9);
  again->Spoil(r.id);
  const Reservation next = again->Reserve("line", Memory::Eeprom, 7, holder);
  EXPECT_EQ(next.number, 10) << "a spoiled number is never handed out again";
  again->MarkUsed(next.id);
  // A reservation that is no longer open is never closed in silence: the number may have gone
  // to another part. A used number stays used.
  for (const auto& [id, used] : {std::pair{next.id, false}, std::pair{next.id, true}, std::pair{r.id, false},
                                 std::pair{int64_t{999999}, true}}) {
    try {
      used ? again->MarkUsed(id) : again->Spoil(id);
      ADD_FAILURE() << "reservation " << id << " closed twice";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(id == 999999 ? "not in the store" : "no longer reserved"), std::string::npos)
          << e.what();
    }
  }

  const std::vector<Store::NumberState> numbers = again->Numbers("line", Memory::Eeprom);
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_EQ(numbers[2].number, 9);
  EXPECT_EQ(numbers[2].state, "spoiled");
  EXPECT_EQ(numbers[3].state, "used");
  EXPECT_EQ(numbers[0].state, "reserved");
}

TEST_P(StoreTest, TheLogKeepsEveryFieldAndIsSearched) {
  const std::unique_ptr<Store> store = Open();
  LogRecord done;
  done.time = "2026-12-01T10:00:00Z";
  done.station = "line 2, \"east\"";
  done.port = "/dev/ttyUSB0";
  done.part = "ATmega8/8A";
  done.signature = "1E 93 07";
  done.eepromSerial = 41;
  done.flashSerial = 9000000000;
  done.flashChecksum = "0x1234";
  done.eepromChecksum = "0x0029";
  done.lockMode = "LB1+LB2: R&W protect";
  done.fuses = "CKSEL0=0 SPIEN=0";
  done.steps = "erase=ok program-eeprom=ok";
  done.status = "Autoprogram: DONE (4 Eeprom bytes programmed)";
  done.result = PartResult::Done;
  done.counter = "board-a";
  store->Log(done);
  LogRecord failed;
  failed.time = "2026-12-02T08:30:00Z";
  failed.eepromSerial = 42;
  failed.counter = "board-b";
  failed.status = "Autoprogram: ERROR verifying Eeprom";
  failed.result = PartResult::Failed;
  store->Log(failed);
  LogRecord stamped;  // no time: the store writes the present one
  stamped.result = PartResult::Cancelled;
  store->Log(stamped);

  const std::vector<LogRecord> all = store->Records({});
  ASSERT_EQ(all.size(), 3u);
  const LogRecord& r = all[0];
  EXPECT_EQ(r.station, done.station);
  EXPECT_EQ(r.signature, done.signature);
  EXPECT_EQ(r.flashSerial, done.flashSerial);
  EXPECT_EQ(r.eepromSerial, done.eepromSerial);
  EXPECT_EQ(r.lockMode, done.lockMode);
  EXPECT_EQ(r.fuses, done.fuses);
  EXPECT_EQ(r.steps, done.steps);
  EXPECT_EQ(r.status, done.status);
  EXPECT_EQ(r.result, PartResult::Done);
  EXPECT_EQ(r.counter, "board-a");
  EXPECT_EQ(all[1].flashSerial, std::nullopt);
  EXPECT_EQ(all[2].result, PartResult::Cancelled);
  EXPECT_EQ(all[2].time.size(), 20u) << all[2].time;

  EXPECT_EQ(store->Records({.since = "2026-12-02T00:00:00Z"}).size(), 2u);
  const std::vector<LogRecord> one = store->Records({.serial = 42});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].status, failed.status);
  EXPECT_EQ(store->Records({.serial = 9000000000}).size(), 1u);
  const std::vector<LogRecord> counted = store->Records({.counter = "board-b"});
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].eepromSerial, 42);
}

// A store of the first schema version (before the log named the counter), with a record and
// a number taken, is brought to the current version when it is opened: the record stays, with
// no counter, and the counter goes on from its number.
TEST_P(StoreTest, AnOlderStoreIsBroughtToTheCurrentSchema) {
  {
    const std::unique_ptr<Store> store = Open();
    store->Reserve("line", Memory::Eeprom, 7, {"st1", "/dev/ttyUSB0"});
  }
  Sql("ALTER TABLE production_log DROP COLUMN counter; DELETE FROM schema_version WHERE version > 1; "
      "INSERT INTO production_log (time, station, port, part, signature, eeprom_serial, flash_checksum, "
      "eeprom_checksum, lock_mode, fuses, steps, status, result) VALUES ('2026-11-30T12:00:00Z', 'st1', "
      "'/dev/ttyUSB0', 'ATmega8/8A', '', 7, '', '0x0007', '', '', 'program-eeprom=ok', 'done', 'done')");

  const std::unique_ptr<Store> store = Open();
  EXPECT_EQ(store->Reserve("line", Memory::Eeprom, 7, {"st1", "/dev/ttyUSB0"}).number, 8);
  LogRecord now;
  now.eepromSerial = 8;
  now.counter = "line";
  store->Log(now);
  const std::vector<LogRecord> all = store->Records({});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].eepromSerial, 7);
  EXPECT_EQ(all[0].counter, "");
  EXPECT_EQ(all[1].counter, "line");
}

// Stations that start at the same moment on a store nobody has opened yet (one process with a
// board a thread, or several processes) all open it: none is refused as "locked" while another
// makes the file and its tables.
TEST_P(StoreTest, StationsOpenANewStoreAtTheSameMoment) {
  const bool sqlite = GetParam() == Backend::Sqlite;
  const int trials = sqlite ? 30 : 1;  // each SQLite trial a new file
  for (int trial = 0; trial < trials; ++trial) {
    const std::string address = sqlite ? "sqlite:" + m_folder / ("new" + std::to_string(trial) + ".db") : m_address;
    constexpr int kStations = 12;
    std::latch start(kStations);
    std::vector<std::string> errors(kStations);
    std::vector<std::thread> stations;
    for (int i = 0; i < kStations; ++i) {
      stations.emplace_back([&, i] {
        start.arrive_and_wait();
        try {
          OpenStore(address)->SpoilAbandoned();
        } catch (const StoreError& e) {
          errors[i] = e.what();
        }
      });
    }
    for (std::thread& station : stations) station.join();
    for (const std::string& error : errors) ASSERT_EQ(error, "") << "trial " << trial;
  }
}

// Eight processes take 50 numbers each from one counter at the same time: 400 numbers, each
// once, without a gap.
TEST_P(StoreTest, EightProcessesNeverShareANumber) {
  Open();  // the schema is made once, then the stations race
  std::vector<FILE*> stations;
  for (int i = 0; i < 8; ++i) {
    const std::string command = std::string(TORVU_STATION) + " '" + m_address + "' line 50";
    stations.push_back(popen(command.c_str(), "r"));
    ASSERT_NE(stations.back(), nullptr);
  }
  std::vector<long long> numbers;
  for (FILE* station : stations) {
    long long n = 0;
    while (std::fscanf(station, "%lld", &n) == 1) numbers.push_back(n);
    EXPECT_EQ(pclose(station), 0);
  }
  std::sort(numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), 400u);
  for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<long long>(i) + 1);
  EXPECT_EQ(Open()->Records({}).size(), 400u);
}

// A process killed between its reservation and its end: the next run spoils its number and
// takes the next one.
TEST_P(StoreTest, AKilledRunsNumberIsSpoiled) {
  Open();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(TORVU_STATION, TORVU_STATION, m_address.c_str(), "line", "hold", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[32] = {};
  ASSERT_GT(read(out[0], text, sizeof text - 1), 0) << "the station reserved nothing";
  close(out[0]);
  EXPECT_EQ(std::atoi(text), 1);

  const std::unique_ptr<Store> store = Open();
  EXPECT_EQ(store->SpoilAbandoned(), 0) << "the station still runs: its number is still its own";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // A PostgreSQL session ends a moment after its client.
  int spoiled = 0;
  for (int i = 0; i < 100 && spoiled == 0; ++i) {
    spoiled = store->SpoilAbandoned();
    if (spoiled == 0) usleep(50000);
  }
  EXPECT_EQ(spoiled, 1);
  const std::vector<Store::NumberState> numbers = store->Numbers("line", Memory::Eeprom);
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0].state, "spoiled");
  EXPECT_EQ(store->Reserve("line", Memory::Eeprom, 1, {"st", "p"}).number, 2);
}

// A store that cannot be used is refused with its name and the reason, and a password never
// shows.
TEST(StoreErrors, NameTheStoreAndHideThePassword) {
  testing::TempFolder folder;
  struct Case {
    std::string address;
    std::string shown;   // what the message must hold
    std::string reason;  // and this part of the reason
  };
  const Case cases[] = {
      {"sqlite:" + folder / "missing/a.db", "store 'sqlite:" + folder / "missing/a.db" + "'", "unable to open"},
      {"sqlite:" + folder.path().string(), "store 'sqlite:" + folder.path().string() + "'", "unable to open"},
      {"postgresql://bob:s3cret@127.0.0.1:1/line", "store 'postgresql://bob:***@127.0.0.1:1/line'", "refused"},
      {"postgresql://127.0.0.1:1/line?user=bob&password=s3cret&connect_timeout=2",
       "store 'postgresql://127.0.0.1:1/line?user=bob&password=***&connect_timeout=2'", "refused"},
      {"mysql://db/line", "store 'mysql://db/line'", "not a store address"},
      {"sqlite:", "store 'sqlite:'", "no file"},
  };
  for (const Case& c : cases) {
    try {
      OpenStore(c.address);
      ADD_FAILURE() << c.address << " opened";
    } catch (const StoreError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(c.shown), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
      EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
      EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
  }
}

// A SQLite store another program keeps locked is refused after the wait, not waited on for
// ever; a store written by a newer program is refused, not rewritten.
TEST(StoreErrors, ALockedOrNewerSqliteStoreIsRefused) {
  testing::TempFolder folder;
  const std::string path = folder / "line.db";
  OpenStore("sqlite:" + path);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO schema_version VALUES (99);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  try {
    OpenStore("sqlite:" + path);
    ADD_FAILURE() << "a locked store opened";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
  }
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  try {
    OpenStore("sqlite:" + path);
    ADD_FAILURE() << "a newer store opened";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("schema version 99 is newer"), std::string::npos) << e.what();
  }
}

// The server goes away in the middle of a part: marking the part fails with a clear error, and
// once the server is back the part's number is spoiled (its session is gone), never handed out.
TEST(StoreFaults, AServerLostInTheMiddleOfAPart) {
  testing::TempFolder folder("torvu-pg");
  // The server runs as its own user when the tests run as root: it must reach its folder.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  const std::string cluster = folder / "cluster";
  ASSERT_EQ(std::system(("bash " TORVU_PG_CLUSTER " start " + cluster).c_str()), 0);
  std::string url;
  std::getline(std::ifstream(cluster + "/url"), url);
  const std::string ctl = "bash " TORVU_PG_CLUSTER " ";
  {
    const std::unique_ptr<Store> store = OpenStore(url);
    const Reservation r = store->Reserve("line", Memory::Eeprom, 1, {"st", "p"});
    ASSERT_EQ(std::system((ctl + "restart " + cluster).c_str()), 0);
    try {
      store->MarkUsed(r.id);
      ADD_FAILURE() << "marked on a server that went away";
    } catch (const StoreError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("store 'postgresql:///postgres?", 0), 0u) << e.what();
    }
  }
  const std::unique_ptr<Store> back = OpenStore(url);
  EXPECT_EQ(back->SpoilAbandoned(), 1);
  EXPECT_EQ(back->Reserve("line", Memory::Eeprom, 1, {"st", "p"}).number, 2);
  EXPECT_EQ(back->Numbers("line", Memory::Eeprom)[0].state, "spoiled");
  std::system((ctl + "stop " + cluster).c_str());
}

}  // namespace
}  // namespace torvu::production

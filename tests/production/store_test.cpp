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
#include "production/log_columns.h"
#include "production/store.h"
#include "store_fixture.h"
#include "temp_folder.h"

namespace torvu::production {
namespace {

using testing::ProcessResult;
using testing::RunProcess;

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// What the schema steps after the third added, undone: with it a store of an older version is
// made from a new one.
const std::string kDropLaterSteps =
    "ALTER TABLE production_log DROP COLUMN scan; ALTER TABLE production_log DROP COLUMN unit_list; "
    "ALTER TABLE production_log DROP COLUMN unit_row; ALTER TABLE production_log DROP COLUMN bytes_written; "
    "DROP TABLE unit_rows; DROP TABLE unit_lists; ALTER TABLE production_log DROP COLUMN kept; ";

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
  done.scan = "SN-0041 \u00b5C";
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
  EXPECT_EQ(r.time, done.time);
  EXPECT_EQ(r.station, done.station);
  EXPECT_EQ(r.port, done.port);
  EXPECT_EQ(r.part, done.part);
  EXPECT_EQ(r.signature, done.signature);
  EXPECT_EQ(r.flashSerial, done.flashSerial);
  EXPECT_EQ(r.eepromSerial, done.eepromSerial);
  EXPECT_EQ(r.flashChecksum, done.flashChecksum);
  EXPECT_EQ(r.eepromChecksum, done.eepromChecksum);
  EXPECT_EQ(r.lockMode, done.lockMode);
  EXPECT_EQ(r.fuses, done.fuses);
  EXPECT_EQ(r.steps, done.steps);
  EXPECT_EQ(r.status, done.status);
  EXPECT_EQ(r.result, PartResult::Done);
  EXPECT_EQ(r.counter, "board-a");
  EXPECT_EQ(r.scan, done.scan);
  // The second record keeps what it was given and leaves the rest empty.
  EXPECT_EQ(all[1].time, failed.time);
  EXPECT_EQ(all[1].eepromSerial, 42);
  EXPECT_EQ(all[1].flashSerial, std::nullopt);
  EXPECT_EQ(all[1].port, "");
  EXPECT_EQ(all[1].part, "");
  EXPECT_EQ(all[1].flashChecksum, "");
  EXPECT_EQ(all[1].eepromChecksum, "");
  EXPECT_EQ(all[1].status, failed.status);
  EXPECT_EQ(all[1].result, PartResult::Failed);
  EXPECT_EQ(all[1].counter, "board-b");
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
  // The newest of what matches, still oldest first.
  const std::vector<LogRecord> newest = store->Records({.newest = 2});
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].eepromSerial, 42);
  EXPECT_EQ(newest[1].result, PartResult::Cancelled);
  EXPECT_EQ(store->Records({.since = "2026-12-01T00:00:00Z", .newest = 5}).size(), 3u);
  ASSERT_EQ(store->Records({.serial = 41, .newest = 1}).size(), 1u);
  EXPECT_EQ(store->Records({.serial = 41, .newest = 1})[0].station, done.station);
}

// A store of the first schema version (before the log named the counter), with a record and
// a number taken, is brought to the current version when it is opened: the record stays, with
// no counter, and the counter goes on from its number.
TEST_P(StoreTest, AnOlderStoreIsBroughtToTheCurrentSchema) {
  {
    const std::unique_ptr<Store> store = Open();
    store->Reserve("line", Memory::Eeprom, 7, {"st1", "/dev/ttyUSB0"});
  }
  Sql("ALTER TABLE production_log DROP COLUMN counter; ALTER TABLE production_log DROP COLUMN flash_sha256; "
      "ALTER TABLE production_log DROP COLUMN eeprom_sha256; ALTER TABLE production_log DROP COLUMN fuses_sha256; " +
      kDropLaterSteps + "DELETE FROM schema_version WHERE version > 1; "
      "INSERT INTO production_log (time, station, port, part, signature, eeprom_serial, flash_checksum, "
      "eeprom_checksum, lock_mode, fuses, steps, status, result) VALUES ('2026-11-30T12:00:00Z', 'st1', "
      "'/dev/ttyUSB0', 'ATmega8/8A', '', 7, '', '0x0007', '', '', 'program-eeprom=ok', 'done', 'done')");

  const std::unique_ptr<Store> store = Open();
  EXPECT_EQ(store->Reserve("line", Memory::Eeprom, 7, {"st1", "/dev/ttyUSB0"}).number, 8);
  LogRecord now;
  now.eepromSerial = 8;
  now.counter = "line";
  now.eepromSha256 = std::string(64, 'e');
  store->Log(now);
  const std::vector<LogRecord> all = store->Records({});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].eepromSerial, 7);
  EXPECT_EQ(all[0].counter, "");
  EXPECT_EQ(all[0].eepromSha256, "");
  EXPECT_EQ(all[1].counter, "line");
  EXPECT_EQ(all[1].eepromSha256, std::string(64, 'e'));
  EXPECT_EQ(all[1].flashSha256, "");
}

// A store of the second schema version (with the counter, before the digests of what each
// memory got) keeps its records and takes the digests of the parts after it.
TEST_P(StoreTest, AStoreOfTheSecondVersionGetsTheDigestColumns) {
  Open();
  Sql("ALTER TABLE production_log DROP COLUMN flash_sha256; ALTER TABLE production_log DROP COLUMN eeprom_sha256; "
      "ALTER TABLE production_log DROP COLUMN fuses_sha256; " + kDropLaterSteps + "DELETE FROM schema_version WHERE version > 2; "
      "INSERT INTO production_log (time, station, port, part, signature, flash_checksum, eeprom_checksum, "
      "lock_mode, fuses, steps, status, result, counter) VALUES ('2026-11-30T12:00:00Z', 'st1', '/dev/ttyUSB0', "
      "'ATmega8/8A', '', '0x0102', '', '', '', 'program-flash=ok', 'done', 'done', 'line')");
  {
    // Reading alone changes nothing: the old record without its digests.
    const std::vector<LogRecord> old = OpenStore(m_address, Access::Read)->Records({});
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].flashChecksum, "0x0102");
    EXPECT_EQ(old[0].flashSha256, "");
  }
  const std::unique_ptr<Store> store = Open();
  EXPECT_EQ(SqlList("SELECT max(version) FROM schema_version"), "6");
  LogRecord now;
  now.counter = "line";
  now.flashSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  now.eepromSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  now.fusesSha256 = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
  store->Log(now);
  const std::vector<LogRecord> all = store->Records({.counter = "line"});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].flashChecksum, "0x0102");
  EXPECT_EQ(all[0].flashSha256, "");
  EXPECT_EQ(all[0].eepromSha256, "");
  EXPECT_EQ(all[0].fusesSha256, "");
  EXPECT_EQ(all[1].flashSha256, now.flashSha256);
  EXPECT_EQ(all[1].eepromSha256, now.eepromSha256);
  EXPECT_EQ(all[1].fusesSha256, now.fusesSha256);
}

// The log's columns come from one table: a new store's production_log has exactly its columns
// after the row's own number, in its order; a store older than a column is read with the column
// empty, and a search on it finds nothing.
TEST_P(StoreTest, TheLogsColumnsAreTheTablesOnes) {
  {
    const std::unique_ptr<Store> store = Open();
    LogRecord old;
    old.time = "2026-11-30T12:00:00Z";
    old.eepromSerial = 7;
    old.counter = "line";
    old.result = PartResult::Done;
    store->Log(old);
  }
  std::string names = "id";
  for (const LogColumn& column : LogTable()) names += "," + std::string(column.name);
  EXPECT_EQ(SqlList(GetParam() == Backend::Sqlite
                        ? "SELECT name FROM pragma_table_info('production_log') ORDER BY cid"
                        : "SELECT column_name FROM information_schema.columns WHERE table_name = 'production_log' "
                          "ORDER BY ordinal_position"),
            names);

  Sql("ALTER TABLE production_log DROP COLUMN counter; DELETE FROM schema_version WHERE version > 1");
  const std::unique_ptr<Store> reader = OpenStore(m_address, Access::Read);
  const std::vector<LogRecord> all = reader->Records({});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].time, "2026-11-30T12:00:00Z");
  EXPECT_EQ(all[0].eepromSerial, 7);
  EXPECT_EQ(all[0].flashSerial, std::nullopt);
  EXPECT_EQ(all[0].counter, "");
  EXPECT_EQ(all[0].result, PartResult::Done);
  EXPECT_EQ(reader->Records({.counter = "line"}).size(), 0u);
  EXPECT_EQ(reader->Records({.serial = 7}).size(), 1u);
}

// A unit list's rows go out in order, each with the part's number in one transaction: a row is
// used once, a failed part's row is spoiled or goes back to the list, and a list that has run out
// refuses the part without taking its number.
TEST_P(StoreTest, UnitRowsGoOutWithTheNumbersAndEndOnce) {
  const std::unique_ptr<Store> store = Open();
  const auto row = [](uint8_t last) {
    return std::vector<UnitField>{{Memory::Flash, 0x1F00, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, last}},
                                  {Memory::Eeprom, 0x10, {'K', last}}};
  };
  store->ImportUnits("macs", "macs.csv", {row(1), row(2), row(3)});
  EXPECT_THROW(store->ImportUnits("macs", "other.csv", {row(9)}), StoreError) << "a list is imported once";
  EXPECT_THROW(store->Units("nope"), StoreError);

  const Holder holder{"st1", "/dev/ttyUSB0"};
  const PartRequest request{.counter = "line", .numbers = {{Memory::Eeprom, 100}}, .unitList = "macs"};
  PartReservation first = store->ReservePart(request, holder);
  ASSERT_EQ(first.numbers.size(), 1u);
  EXPECT_EQ(first.numbers[0].number, 100);
  ASSERT_TRUE(first.unit);
  EXPECT_EQ(first.unit->row, 1);
  EXPECT_EQ(first.unit->fields, row(1));
  EXPECT_EQ(first.unitsLeft, 2);
  LogRecord record;
  record.eepromSerial = 100;
  record.unitList = "macs";
  record.unitRow = 1;
  record.bytesWritten = UnitFieldsText(row(1));
  const UnitOutcome used{.list = "macs", .row = 1, .end = UnitEnd::Used, .part = "ATmega8/8A", .serial = 100};
  store->Finish({first.numbers[0].id}, true, record, &used);
  EXPECT_THROW(store->EndUnit(used), StoreError) << "a row ends once";

  // A part that failed before programming gives its row back: the next part gets it.
  PartReservation second = store->ReservePart(request, holder);
  EXPECT_EQ(second.unit->row, 2);
  store->Spoil(second.numbers[0].id);
  store->EndUnit({.list = "macs", .row = 2, .end = UnitEnd::Returned});
  PartReservation third = store->ReservePart(request, holder);
  EXPECT_EQ(third.numbers[0].number, 102);
  EXPECT_EQ(third.unit->row, 2);
  record.eepromSerial = 102;
  record.unitRow = 2;
  const UnitOutcome spoiled{.list = "macs", .row = 2, .end = UnitEnd::Spoiled, .serial = 102};
  store->Finish({third.numbers[0].id}, false, record, &spoiled);
  // A part without a counted memory still takes a row.
  PartReservation fourth = store->ReservePart({.counter = "line", .numbers = {}, .unitList = "macs"}, holder);
  EXPECT_EQ(fourth.unit->row, 3);
  EXPECT_EQ(fourth.unitsLeft, 0);

  try {
    store->ReservePart(request, holder);
    ADD_FAILURE() << "a list that has run out refuses the part";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("the unit list 'macs' has no unused row left"), std::string::npos) << e.what();
  }
  EXPECT_EQ(store->Numbers("line", Memory::Eeprom).size(), 3u) << "the refused part took no number";

  const UnitCounts counts = store->CountUnits("macs");
  EXPECT_EQ(counts.unused, 0);
  EXPECT_EQ(counts.reserved, 1);
  EXPECT_EQ(counts.used, 1);
  EXPECT_EQ(counts.spoiled, 1);
  EXPECT_EQ(counts.returned, 1);
  const std::vector<UnitRow> rows = store->Units("macs");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].state, "used");
  EXPECT_EQ(rows[0].serial, 100);
  EXPECT_EQ(rows[0].part, "ATmega8/8A");
  EXPECT_EQ(rows[0].station, "st1");
  EXPECT_TRUE(rows[0].logId);
  EXPECT_EQ(rows[1].state, "spoiled");
  EXPECT_EQ(rows[1].serial, 102);
  EXPECT_EQ(rows[1].returned, 1);
  EXPECT_EQ(rows[2].state, "reserved");
  const std::vector<LogRecord> logged = store->Records({.serial = 100});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].unitList, "macs");
  EXPECT_EQ(logged[0].unitRow, 1);
  EXPECT_EQ(ParseUnitFields(logged[0].bytesWritten), row(1));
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

// A part's end is one transaction: when its record cannot be written, its number is not marked
// used (it stays open, to be spoiled), and nothing of the record is kept.
TEST_P(StoreTest, APartsEndIsOneTransaction) {
  const std::unique_ptr<Store> store = Open();
  const Holder holder{"st1", "/dev/ttyUSB0"};
  const Reservation r = store->Reserve("line", Memory::Eeprom, 1, holder);
  if (GetParam() == Backend::Sqlite) {
    Sql("CREATE TRIGGER log_full BEFORE INSERT ON production_log BEGIN SELECT RAISE(ABORT, 'the log is full'); END");
  } else {
    Sql("CREATE FUNCTION log_full() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'the log is full'; "
        "END$$; CREATE TRIGGER log_full BEFORE INSERT ON production_log FOR EACH ROW EXECUTE FUNCTION log_full()");
  }
  LogRecord record;
  record.eepromSerial = r.number;
  record.counter = "line";
  record.result = PartResult::Done;
  try {
    store->Finish({r.id}, true, record);
    ADD_FAILURE() << "a part ended without its record";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("store '" + store->Name() + "': ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("the log is full"), std::string::npos) << e.what();
  }
  EXPECT_EQ(store->Numbers("line", Memory::Eeprom)[0].state, "reserved") << "not used without its record";
  EXPECT_TRUE(store->Records({}).empty());
  store->Spoil(r.id);

  Sql(GetParam() == Backend::Sqlite ? "DROP TRIGGER log_full" : "DROP TRIGGER log_full ON production_log");
  const Reservation next = store->Reserve("line", Memory::Eeprom, 1, holder);
  record.eepromSerial = next.number;
  store->Finish({next.id}, true, record);
  const Reservation failed = store->Reserve("line", Memory::Eeprom, 1, holder);
  record.result = PartResult::Failed;
  store->Finish({failed.id}, false, record);
  const std::vector<Store::NumberState> numbers = store->Numbers("line", Memory::Eeprom);
  ASSERT_EQ(numbers.size(), 3u);
  EXPECT_EQ(numbers[0].state, "spoiled");
  EXPECT_EQ(numbers[1].state, "used");
  EXPECT_EQ(numbers[2].state, "spoiled");
  EXPECT_EQ(store->Records({}).size(), 2u);
  // A number already closed is not closed again, and its record is not written.
  EXPECT_THROW(store->Finish({next.id}, true, record), StoreError);
  EXPECT_EQ(store->Records({}).size(), 2u);
}

// Reading the log changes nothing: a store that is not there is an error, not a new empty one.
TEST_P(StoreTest, ReadingNeverMakesAStore) {
  if (GetParam() == Backend::Sqlite) {
    const std::string missing = m_folder / "typo.db";
    try {
      OpenStore("sqlite:" + missing, Access::Read);
      ADD_FAILURE() << "a missing store opened";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find("store 'sqlite:" + missing + "': No such file"), std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
  } else {
    EXPECT_THROW(OpenStore(m_address, Access::Read), StoreError) << "an empty database is no store";
  }
  Open()->Log({.station = "st1", .result = PartResult::Done});
  EXPECT_EQ(OpenStore(m_address, Access::Read)->Records({}).size(), 1u);
}

// Every form a password can take in an address is hidden, in the shown address and in the
// reason a store that cannot be opened gives; the window refuses to keep any of them.
TEST(StoreAddresses, APasswordNeverShows) {
  struct Case {
    std::string address;
    std::string shown;
    bool holdsPassword;
  };
  const Case cases[] = {
      {"sqlite:/srv/line:SECRET@.db", "sqlite:/srv/line:SECRET@.db", false},  // a file name, not a password
      {"postgresql://line@127.0.0.1:1/prod?sslmode=disable", "postgresql://line@127.0.0.1:1/prod?sslmode=disable",
       false},
      {"postgresql://line:SECRET@127.0.0.1:1/prod?sslmode=disable",
       "postgresql://line:***@127.0.0.1:1/prod?sslmode=disable", true},
      {"postgres://line:SE%43RET@127.0.0.1:1/prod", "postgres://line:***@127.0.0.1:1/prod", true},
      // The client library takes these: only the password goes.
      {"postgresql://127.0.0.1:1/prod?user=line&%70assword=SECRET", "postgresql://127.0.0.1:1/prod?user=line&%70assword=***",
       true},
      {"postgresql://127.0.0.1:1/prod?sslpassword=SECRET&user=line", "postgresql://127.0.0.1:1/prod?sslpassword=***&user=line",
       true},
      // A '/' or '@' in an unencoded password cuts the URI elsewhere than the person meant.
      {"postgresql://line:SE/CRET@127.0.0.1:1/prod", "postgresql://line:***@127.0.0.1:1/prod", true},
      {"postgresql://line:SE@CRET@127.0.0.1:1/prod", "postgresql://line:***@127.0.0.1:1/prod", true},
      {"postgresql://line:SE?CRET@127.0.0.1:1/prod", "postgresql://line:***@127.0.0.1:1/prod", true},
      {"postgresql://127.0.0.1:1/prod?options=-c%20x@y", "postgresql://127.0.0.1:1/prod?options=-c%20x@y", false},
      // These do not parse: the whole user part and every query value go.
      {"postgresql://line:SECRET@[::1/prod", "postgresql://***@[::1/prod", true},
      {"postgresql://127.0.0.1:1/prod?user=line&PASSWORD=SECRET", "postgresql://127.0.0.1:1/prod?user=***&PASSWORD=***",
       true},
      {"postgresql://127.0.0.1:1/prod?password=WRONG%zz", "postgresql://127.0.0.1:1/prod?password=***", true},
      {"postgresql://127.0.0.1:1/prod?pass%zzword=SECRET", "postgresql://127.0.0.1:1/prod?pass%zzword=***", true},
      {"postgresql://[::1/prod?host=x&sslmode=SECRET", "postgresql://[::1/prod?host=***&sslmode=***", false},
      // Not an address the store takes, shown all the same.
      {"host=db password=SECRET", "host=*** password=***", true},
      {"mysql://line:SECRET@db/prod?password=SECRET", "mysql://***@db/prod?password=***", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(ShownAddress(c.address), c.shown);
    EXPECT_EQ(AddressHoldsPassword(c.address), c.holdsPassword);
    if (c.address.rfind("sqlite:", 0) == 0) continue;
    try {
      OpenStore(c.address);
      ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("store '" + c.shown + "': ", 0), 0u) << text;
      EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
      EXPECT_EQ(text.find("CRET"), std::string::npos) << text;
      EXPECT_EQ(text.find("WRONG"), std::string::npos) << text;
    }
  }
}

// Times the log is searched from exist in the calendar.
TEST(StoreAddresses, OnlyRealTimesAreSearchedFrom) {
  const std::pair<const char*, const char*> taken[] = {
      {"2026-12-01", "2026-12-01T00:00:00Z"}, {"2024-02-29T23:59", "2024-02-29T23:59:00Z"},
      {"2026-12-01 08:30:59Z", "2026-12-01T08:30:59Z"}};
  for (const auto& [text, normalized] : taken) {
    std::string out;
    EXPECT_TRUE(ParseLogTime(text, out)) << text;
    EXPECT_EQ(out, normalized);
  }
  for (const char* text : {"2026-02-30", "2026-02-29", "2026-04-31", "2026-13-01", "2026-00-10", "2026-01-01T25:00",
                           "2026-01-01T24:00", "2026-01-01T10:60", "2026-01-01T10:00:60", "2026-1-01", "yesterday"}) {
    std::string out;
    EXPECT_FALSE(ParseLogTime(text, out)) << text;
  }
}

// A cell a spreadsheet would take for a formula is written as text; the rest as they are.
// The CSV header and the JSON keys stay the names stored files and their readers know, in their
// order; the window titles each of its columns once, and a record's fields come back as the
// store gives them.
TEST(LogColumnTable, KeepsTheNamesAndTitlesEachShownColumnOnce) {
  EXPECT_EQ(CsvLine(LogColumns()),
            "time,station,port,part,signature,flash_serial,eeprom_serial,flash_checksum,eeprom_checksum,lock_mode,"
            "fuses,steps,status,result,counter,flash_sha256,eeprom_sha256,fuses_sha256,scan,unit_list,unit_row,"
            "bytes_written,kept");
  std::vector<int> titled(kLogTitleCount, 0);
  for (const LogColumn& column : LogTable()) {
    if (column.title != LogTitle::None) ++titled.at(static_cast<size_t>(column.title));
  }
  EXPECT_EQ(titled, std::vector<int>(kLogTitleCount, 1));

  LogRecord record;
  record.part = "ATtiny13";
  record.flashSerial = -9000000000;
  record.result = PartResult::Cancelled;
  record.eepromSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  record.scan = "ORDER 17, board \"B\"";
  record.kept = "serial eeprom, unit";
  EXPECT_EQ(LogFields(record), (std::vector<std::string>{"", "", "", "ATtiny13", "", "-9000000000", "", "", "", "", "",
                                                          "", "", "cancelled", "", "", record.eepromSha256, "",
                                                          record.scan, "", "", "", record.kept}));
  LogRecord back;
  for (const LogColumn& column : LogTable()) SetLogValue(column, back, LogValue(column, record));
  EXPECT_EQ(LogFields(back), LogFields(record));
  EXPECT_EQ(back.eepromSerial, std::nullopt);
}

TEST(StoreAddresses, TheLogsTextsAreSafeToOpenAndToPrint) {
  LogRecord r;
  r.station = "=HYPERLINK(\"http://x\",\"y\")";
  r.port = "+1";
  r.part = "-2";
  r.signature = "@SUM(A1)";
  r.steps = "\tx";
  r.status = "\rx";
  r.counter = "line=1";
  r.eepromSerial = 7;
  const std::string csv = LogCsv({r});
  const std::string row = csv.substr(csv.find("\r\n") + 2);
  EXPECT_EQ(row, ",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'+1,'-2,'@SUM(A1),,7,,,,,'\tx,\"'\rx\",failed,line=1,,,,,,,,\r\n");

  EXPECT_EQ(PrintableText("line 2\nfake\r\t\\ \x1b[31m"), "line 2\\nfake\\r\\t\\\\ \\x1B[31m");
  EXPECT_EQ(PrintableText("st\xff\xfe\xc3"), "st\\xFF\\xFE\\xC3");
  EXPECT_EQ(PrintableText("Станция \xc2\x9b"), "Станция \\xC2\\x9B");
  EXPECT_EQ(PrintableText("\xed\xa0\x80\xc0\xaf"), "\\xED\\xA0\\x80\\xC0\\xAF") << "a surrogate and an overlong form";
}

// A station under another role cannot see when the holder's session started: the holder counts
// as there while a session with its process id is, and its number is spoiled only once it is
// gone.
TEST(PostgresRoles, AStationOfAnotherRoleNeverSpoilsALiveReservation) {
  const std::string cluster = PostgresUrl();
  ASSERT_FALSE(cluster.empty()) << "the test cluster did not start (production.postgres_start)";
  const std::string tag = std::to_string(getpid());
  const std::string db = "roles" + tag, a = "station_a" + tag, b = "station_b" + tag;
  const auto psql = [&](const std::string& url, const std::string& sql) {
    const ProcessResult run = RunProcess("/usr/bin/psql", {url, "-v", "ON_ERROR_STOP=1", "-Atqc", sql});
    EXPECT_EQ(run.exitStatus, 0) << sql << "\n" << run.err;
    return run.out;
  };
  psql(cluster, "CREATE DATABASE " + db);
  psql(cluster, "CREATE ROLE " + a + " LOGIN; CREATE ROLE " + b + " LOGIN");
  std::string owner = cluster;
  owner.replace(owner.find("/postgres?"), 10, "/" + db + "?");
  OpenStore(owner);
  psql(owner, "GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO " + a + ", " + b +
                  "; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + a + ", " + b);
  const auto as = [&](const std::string& role) {
    std::string url = owner;
    url.replace(url.find("user=postgres"), 13, "user=" + role);
    return url;
  };

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string station = TORVU_STATION, url = as(a);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(station.c_str(), station.c_str(), url.c_str(), "line", "hold", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[32] = {};
  ASSERT_GT(read(out[0], text, sizeof text - 1), 0) << "the station reserved nothing";
  close(out[0]);

  // What makes the case: the other role sees the session, not when it started.
  EXPECT_EQ(psql(as(b), "SELECT count(*), count(backend_start) FROM pg_stat_activity WHERE usename = '" + a + "'"),
            "1|0\n");
  const std::unique_ptr<Store> other = OpenStore(as(b));
  EXPECT_EQ(other->SpoilAbandoned(), 0) << "the holder still runs under its own role";
  EXPECT_EQ(other->Numbers("line", Memory::Eeprom)[0].state, "reserved");

  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  int spoiled = 0;
  for (int i = 0; i < 100 && spoiled == 0; ++i) {
    spoiled = other->SpoilAbandoned();
    if (spoiled == 0) usleep(50000);
  }
  EXPECT_EQ(spoiled, 1);
  EXPECT_EQ(other->Reserve("line", Memory::Eeprom, 1, {"st", "p"}).number, 2);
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

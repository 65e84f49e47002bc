// Whole torvu-cli autoprogram runs on virtual boards against one production store on each back
// end: two stations with five boards each programming round after round, every chip's serial
// bytes read between the rounds and held against the log, a station killed in the middle of a
// part, and a store that can no longer grow.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "child_process.h"
#include "production/store.h"
#include "sim/avr_target.h"
#include "sim/virtual_board.h"
#include "store_fixture.h"

namespace torvu::production {
namespace {

using testing::BackgroundProcess;

class WholeRuns : public StoreTest {
 protected:
  // A virtual board with its own serial number; its path.
  std::string StartBoard(uint8_t serial, sim::Faults faults = {}, bool paced = false) {
    sim::BoardOptions options;
    options.serial = {0xD0, 0, 0, 0, serial};
    options.faults = faults;
    options.pace = paced;
    m_boards.push_back(std::make_unique<sim::VirtualBoard>(options));
    std::string error;
    EXPECT_TRUE(m_boards.back()->Start(error)) << error;
    return m_boards.back()->path();
  }

  // The four-byte number at the end of the EEPROM image as the chip on board `index` holds it.
  int64_t ChipNumber(size_t index) {
    const std::vector<uint8_t> eeprom = m_boards[index]->Inspect(
        [](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).eeprom(); });
    return (int64_t{eeprom[0]} << 24) | (eeprom[1] << 16) | (eeprom[2] << 8) | eeprom[3];
  }

  // torvu-cli autoprogram on `ports` as `station`, through the store, in the background.
  std::unique_ptr<BackgroundProcess> Station(const std::string& station, const std::vector<std::string>& ports,
                                             const std::vector<std::string>& extra) {
    std::vector<std::string> args;
    for (const std::string& port : ports) args.insert(args.end(), {"--port", port});
    args.insert(args.end(), {"--store", m_address, "--station", station, "--serial-counter", "line", "--project",
                             m_project, "autoprogram"});
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<BackgroundProcess>(TORVU_CLI, args, m_folder / (station + ".out"),
                                               m_folder / (station + ".err"),
                                               std::vector<std::string>{"XDG_CONFIG_HOME=" + m_folder / "config"});
  }

  void SetUp() override {
    StoreTest::SetUp();
    // The EEPROM image counts a four-byte number ending at address 3, from 256 on.
    std::ofstream(m_folder / "eeprom.bin", std::ios::binary) << std::string("\x00\x00\x01\x00", 4);
    m_project = m_folder / "line.qx2";
    std::ofstream(m_project) << "[Files]\nFlash=[Unspecified]\nEeprom=" << m_folder / "eeprom.bin"
                             << "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\nAutoEepromProgram=1\n"
                                "AutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=3\n";
  }

  void TearDown() override {
    for (auto& board : m_boards) board->Stop();
  }

  // Waits until every station has ended round `round` of `rounds` on its `boards` boards: the
  // prompt for the next round, or, after the last, the station's end (its exit statuses).
  std::vector<int> EndOfRound(std::vector<std::unique_ptr<BackgroundProcess>>& stations, int round, int rounds,
                              int boards) {
    std::vector<int> ended;
    for (auto& station : stations) {
      if (round < rounds) {
        const std::string prompt = "Round " + std::to_string(round + 1) + ": put the next part on each of the " +
                                   std::to_string(boards) + " board(s)";
        EXPECT_TRUE(station->WaitForErr(prompt)) << station->Out() << station->Err();
      } else {
        ended.push_back(station->Wait());
      }
    }
    return ended;
  }

  // A whole torvu-cli run to its end.
  testing::ProcessResult Cli(const std::vector<std::string>& args) {
    return testing::RunProcess(TORVU_CLI, args, {}, {"XDG_CONFIG_HOME=" + m_folder / "config"});
  }

  // One value that `sql` selects on the store's database.
  std::string SqlValue(const std::string& sql) {
    const testing::ProcessResult run = testing::RunProcess("/usr/bin/psql", {m_address, "-Atc", sql});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::string value = run.out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  std::string m_project;
  std::vector<std::unique_ptr<sim::VirtualBoard>> m_boards;
};

INSTANTIATE_TEST_SUITE_P(Backends, WholeRuns, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// A hundred parts: two stations of five boards each, ten rounds each, at the same time on one
// counter. Every part gets a number of its own, the chip holds exactly the number its record
// names, and the numbers run on without a gap. A station killed while its part waits on the
// board: its number is spoiled by the next run and never lands in the log.
TEST_P(WholeRuns, RoundsOnSeveralBoardsAndStationsNeverShareANumber) {
  constexpr int kStations = 2, kBoards = 5, kRounds = 10, kParts = kStations * kBoards * kRounds;
  std::vector<std::string> ports;
  for (int i = 0; i < kStations * kBoards; ++i) ports.push_back(StartBoard(static_cast<uint8_t>(i + 1)));
  std::map<std::string, std::string> stationOf;  // port -> station
  std::vector<std::unique_ptr<BackgroundProcess>> stations;
  for (int s = 0; s < kStations; ++s) {
    const std::string name = "station-" + std::to_string(s + 1);
    const std::vector<std::string> own(ports.begin() + s * kBoards, ports.begin() + (s + 1) * kBoards);
    for (const std::string& port : own) stationOf[port] = name;
    stations.push_back(Station(name, own, {"--parts", std::to_string(kRounds)}));
  }

  std::map<std::string, std::vector<int64_t>> chips;  // port -> the number of each round's part
  for (int round = 1; round <= kRounds; ++round) {
    const std::vector<int> ended = EndOfRound(stations, round, kRounds, kBoards);
    for (size_t s = 0; s < ended.size(); ++s) EXPECT_EQ(ended[s], 0) << stations[s]->Out() << stations[s]->Err();
    // Every board of every station ended its part of the round: the chips are read before the
    // next parts go in.
    for (size_t b = 0; b < ports.size(); ++b) chips[ports[b]].push_back(ChipNumber(b));
    if (round < kRounds) {
      for (auto& station : stations) station->Input("\n");
    }
  }
  for (auto& station : stations) {
    EXPECT_NE(station->Out().find(std::to_string(kBoards) + " board(s), 0 failed"), std::string::npos) << station->Out();
  }

  std::unique_ptr<Store> store = Open();
  const std::vector<LogRecord> records = store->Records({});
  ASSERT_EQ(records.size(), size_t{kParts});
  std::map<std::string, std::vector<int64_t>> logged;
  std::set<int64_t> distinct;
  for (const LogRecord& record : records) {
    EXPECT_EQ(record.result, PartResult::Done) << record.status;
    ASSERT_TRUE(record.eepromSerial);
    logged[record.port].push_back(*record.eepromSerial);
    distinct.insert(*record.eepromSerial);
    EXPECT_EQ(record.station, stationOf[record.port]);
  }
  EXPECT_EQ(logged, chips) << "each chip holds the number its record names";
  EXPECT_EQ(distinct.size(), size_t{kParts});
  EXPECT_EQ(*distinct.begin(), 256);
  EXPECT_EQ(*distinct.rbegin(), 256 + kParts - 1) << "no gap";

  // A station killed while its part waits on a board that stopped answering.
  sim::Faults silent;
  silent.silentAfter = 0;
  const std::string mute = StartBoard(0x63, silent);
  std::unique_ptr<BackgroundProcess> killed = Station("station-killed", {mute}, {});
  const std::string reserved = "Pausing...";
  for (int i = 0; i < 6000 && killed->Out().find(reserved) == std::string::npos; ++i) usleep(5000);
  ASSERT_NE(killed->Out().find(reserved), std::string::npos) << killed->Out() << killed->Err();
  ::kill(killed->pid(), SIGKILL);
  EXPECT_EQ(killed->Wait(), -1);

  std::unique_ptr<BackgroundProcess> next = Station("station-next", {ports[0]}, {});
  ASSERT_EQ(next->Wait(), 0) << next->Out() << next->Err();
  const int64_t killedNumber = 256 + kParts;
  EXPECT_EQ(ChipNumber(0), killedNumber + 1) << "the killed part's number is never given again";
  std::map<int64_t, std::string> states;
  for (const Store::NumberState& n : store->Numbers("line", Memory::Eeprom)) states[n.number] = n.state;
  EXPECT_EQ(states[killedNumber], "spoiled");
  EXPECT_EQ(states[killedNumber + 1], "used");
  EXPECT_EQ(store->Records({.serial = killedNumber}).size(), 0u);
  EXPECT_EQ(store->Records({}).size(), size_t{kParts + 1});
}

// A store file that can no longer grow (a full disk: here the process's file size limit, which
// fails every write beyond 4 KiB as a full disk fails it): at the start the run is refused before
// the board is touched; in the middle of a part the part fails with the store's reason and the
// run stops; the next run spoils the number that part held and goes on with the next one.
class SqliteWholeRuns : public WholeRuns {
 protected:
  void SetUp() override {
    WholeRuns::SetUp();
    // A write past the limit fails with EFBIG instead of ending the process.
    m_previous = ::signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    ::signal(SIGXFSZ, m_previous);
    WholeRuns::TearDown();
  }
  sighandler_t m_previous = SIG_DFL;
};

INSTANTIATE_TEST_SUITE_P(Backends, SqliteWholeRuns, ::testing::Values(Backend::Sqlite), BackendName);

TEST_P(SqliteWholeRuns, AStoreThatCannotGrowFailsThePartAndTheNextRunSpoilsItsNumber) {
  const std::string board = StartBoard(1);
  std::unique_ptr<BackgroundProcess> first = Station("station-a", {board}, {});
  ASSERT_EQ(first->Wait(), 0) << first->Err();
  ASSERT_EQ(ChipNumber(0), 256);

  // Full from the start: refused before the board is touched.
  const std::string config = "XDG_CONFIG_HOME=" + m_folder / "config";
  const testing::ProcessResult full = testing::RunProcess(
      "/usr/bin/prlimit", {"--fsize=4096", TORVU_CLI, "--port", board, "--store", m_address, "--serial-counter", "line",
                           "--project", m_project, "autoprogram"},
      {}, {config});
  EXPECT_EQ(full.exitStatus, 1) << full.out << full.err;
  EXPECT_NE(full.err.find("error: autoprogram: store '" + m_address + "': "), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("; the board was not touched"), std::string::npos) << full.err;
  EXPECT_EQ(ChipNumber(0), 256) << "nothing programmed";

  // Full in the middle of a part, while the part waits on a board that stopped answering.
  sim::Faults silent;
  silent.silentAfter = 0;
  const std::string mute = StartBoard(2, silent);
  std::unique_ptr<BackgroundProcess> cut = Station("station-b", {mute}, {"--parts", "2"});
  for (int i = 0; i < 6000 && cut->Out().find("Pausing...") == std::string::npos; ++i) usleep(5000);
  ASSERT_NE(cut->Out().find("Pausing..."), std::string::npos) << cut->Out() << cut->Err();
  const rlimit small{4096, 4096};
  ASSERT_EQ(::prlimit(cut->pid(), RLIMIT_FSIZE, &small, nullptr), 0);
  EXPECT_EQ(cut->Wait(), 1);
  EXPECT_NE(cut->Err().find("error: autoprogram: store '" + m_address + "': "), std::string::npos) << cut->Err();
  EXPECT_NE(cut->Err().find("; the part counts as failed"), std::string::npos) << cut->Err();
  EXPECT_EQ(cut->Err().find("Part 2"), std::string::npos) << "the run stops";

  std::unique_ptr<BackgroundProcess> next = Station("station-c", {board}, {});
  ASSERT_EQ(next->Wait(), 0) << next->Err();
  EXPECT_EQ(ChipNumber(0), 258);
  std::map<int64_t, std::string> states;
  for (const Store::NumberState& n : Open()->Numbers("line", Memory::Eeprom)) states[n.number] = n.state;
  EXPECT_EQ(states, (std::map<int64_t, std::string>{{256, "used"}, {257, "spoiled"}, {258, "used"}}));
}

// The store file deleted while a run waits for its next part: the part is refused before its
// number is taken, naming the store, and the run ends with the parts that were really done.
TEST_P(SqliteWholeRuns, AStoreFileDeletedBetweenPartsRefusesTheNextPart) {
  const std::string board = StartBoard(1);
  std::unique_ptr<BackgroundProcess> run = Station("station-a", {board}, {"--parts", "4"});
  ASSERT_TRUE(run->WaitForErr("Part 2: insert it")) << run->Out() << run->Err();
  ASSERT_EQ(ChipNumber(0), 256);
  std::filesystem::remove(m_address.substr(7));
  run->Input("\n");
  EXPECT_EQ(run->Wait(), 1) << run->Err();
  EXPECT_NE(run->Err().find("error: autoprogram: store '" + m_address + "': the file is gone"), std::string::npos)
      << run->Err();
  EXPECT_NE(run->Err().find("; nothing was programmed"), std::string::npos) << run->Err();
  EXPECT_NE(run->Err().find("autoprogram: 1 part(s) done, part 2 failed"), std::string::npos) << run->Err();
  EXPECT_EQ(ChipNumber(0), 256) << "the refused part was not touched";
}

// The store file deleted while a part is being programmed: the board ends with DONE, but the
// store cannot hold the part, so the run's last word (with --json) is an error naming the
// store, no record is reported, and the status is 1.
TEST_P(SqliteWholeRuns, AStoreLostWhileAPartRunsEndsWithAnErrorNotDone) {
  std::ofstream(m_folder / "flash.bin", std::ios::binary) << std::string(4096, '\x5A');
  const std::string project = m_folder / "paced.qx2";
  std::ofstream(project) << "[Files]\nFlash=" << m_folder / "flash.bin" << "\nEeprom=" << m_folder / "eeprom.bin"
                         << "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\nAutoFlashProgram=1\n"
                            "AutoEepromProgram=1\nAutoIncrement=1\nAutoIncAddress=3\n";
  const std::string board = StartBoard(1, {}, true);
  BackgroundProcess run(TORVU_CLI,
                        {"--port", board, "--store", m_address, "--serial-counter", "line", "--project", project,
                         "--json", "autoprogram"},
                        m_folder / "paced.out", m_folder / "paced.err",
                        std::vector<std::string>{"XDG_CONFIG_HOME=" + m_folder / "config"});
  // Until the Flash pages are going in.
  for (int i = 0; i < 6000 && m_boards[0]->Inspect([](sim::BoardModel& m) { return m.runningAddress(); }) < 512; ++i) {
    usleep(5000);
  }
  ASSERT_GE(m_boards[0]->Inspect([](sim::BoardModel& m) { return m.runningAddress(); }), 512u) << run.Out();
  std::filesystem::remove(m_address.substr(7));
  EXPECT_EQ(run.Wait(), 1) << run.Out() << run.Err();
  const std::string out = run.Out();
  EXPECT_NE(out.find("\"text\":\"Autoprogram: DONE"), std::string::npos) << out;
  EXPECT_EQ(out.find("\"event\":\"record\""), std::string::npos) << out;
  // The last two lines: the store's error, then the result.
  const size_t result = out.rfind("{\"event\":\"result\"");
  ASSERT_NE(result, std::string::npos) << out;
  const size_t last = out.rfind("{\"event\":", result - 1);
  EXPECT_EQ(out.substr(last, result - last).rfind("{\"event\":\"error\",\"text\":\"store '" + m_address + "': the file is gone", 0),
            0u)
      << out;
  EXPECT_NE(out.find("; the part counts as failed"), std::string::npos) << out;
  EXPECT_NE(out.find("\"exit\":1"), std::string::npos) << out;
}

// Another program holds the store file's write lock: the run waits no longer than the busy
// limit and is refused naming the store, with the board untouched; Ctrl-C ends the wait at once.
TEST_P(SqliteWholeRuns, ALockedStoreFileEndsBoundedOrAtCtrlC) {
  const std::string board = StartBoard(1);
  ASSERT_EQ(Station("station-a", {board}, {})->Wait(), 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(m_address.substr(7).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  std::unique_ptr<BackgroundProcess> blocked = Station("station-b", {board}, {});
  EXPECT_EQ(blocked->Wait(), 1) << blocked->Err();
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(9));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(blocked->Err().find("error: autoprogram: store '" + m_address + "': locked by another process for 10 s"),
            std::string::npos)
      << blocked->Err();

  std::unique_ptr<BackgroundProcess> cut = Station("station-c", {board}, {});
  // Well into the busy wait, which starts as soon as the process has read its project.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  start = Clock::now();
  ::kill(cut->pid(), SIGINT);
  EXPECT_EQ(cut->Wait(), 1) << cut->Err();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(cut->Err().find("error: autoprogram: store '" + m_address + "': interrupted"), std::string::npos)
      << cut->Err();

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(ChipNumber(0), 256) << "the refused runs touched nothing";
}

// A password is never shown, whatever form the address gives it: not on standard error, not
// in --json events, for `log` and for `autoprogram`.
TEST_P(SqliteWholeRuns, APasswordNeverShowsInAnyMessage) {
  const std::string board = StartBoard(1);
  const int64_t before = ChipNumber(0);
  const std::string forms[] = {
      "postgresql://line:SECRET@[::1/prod",
      "postgresql://127.0.0.1:1/prod?user=line&%70assword=SECRET",
      "postgresql://127.0.0.1:1/prod?user=line&PASSWORD=SECRET",
      "postgresql://127.0.0.1:1/prod?user=line&password=SECRET%zz",
      "postgresql://line:SECRET@127.0.0.1:1/prod",
      "postgresql://line:SE@CRET@127.0.0.1:1/prod",
  };
  for (const std::string& address : forms) {
    SCOPED_TRACE(address);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "--store", address, "log"},
          std::vector<std::string>{"--store", address, "log", "--csv"},
          std::vector<std::string>{"--json", "--port", board, "--store", address, "--project", m_project, "autoprogram"}}) {
      const testing::ProcessResult run = Cli(args);
      EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
      EXPECT_NE(run.err.find("store 'postgresql://"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("***"), std::string::npos) << run.err;
      for (const char* secret : {"SECRET", "CRET"}) {
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
      }
    }
  }
  EXPECT_EQ(ChipNumber(0), before) << "nothing programmed";
}

// `log` reads and never writes: a path that does not exist is an error and stays absent; a
// file the user may only read is read.
TEST_P(SqliteWholeRuns, TheLogReadsWithoutWriting) {
  const std::string missing = m_folder / "typo.db";
  testing::ProcessResult run = Cli({"--store", "sqlite:" + missing, "log"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("error: log: store 'sqlite:" + missing + "': No such file or directory"), std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(missing));

  Open()->Log({.station = "bench-1", .eepromSerial = 7, .result = PartResult::Done, .counter = "line"});
  const std::string path = m_address.substr(7);
  std::vector<std::string> reader;  // a user who may read the file and its folder, not write them
  if (geteuid() == 0) {
    ::chmod(m_folder.path().c_str(), 0755);
    ::chmod(path.c_str(), 0644);
    reader = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TORVU_CLI};
  } else {
    ::chmod(path.c_str(), 0444);
    ::chmod(m_folder.path().c_str(), 0555);
    reader = {TORVU_CLI};
  }
  reader.insert(reader.end(), {"--store", m_address, "log"});
  run = testing::RunProcess(reader[0], std::vector<std::string>(reader.begin() + 1, reader.end()), {},
                            {"XDG_CONFIG_HOME=/nonexistent"});
  ::chmod(m_folder.path().c_str(), 0700);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("  bench-1  "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("line: eeprom 7  done"), std::string::npos) << run.out;
}

// The log's texts come out safe: CSV cells a spreadsheet would run as formulas begin with ',
// and the plain listing keeps one line a record whatever a name holds.
TEST_P(WholeRuns, TheLogsTextsComeOutSafe) {
  {
    const std::unique_ptr<Store> store = Open();
    store->Log({.time = "2026-12-01T10:00:00Z", .station = "=HYPERLINK(\"http://x\")", .port = "@port",
                .part = "-ATmega8", .eepromSerial = 7, .status = "+1", .result = PartResult::Done,
                .scan = "=cmd|' /C calc'!A0"});
    // PostgreSQL keeps UTF-8 only; a SQLite file may hold any bytes.
    store->Log({.time = "2026-12-01T11:00:00Z", .station = "line 2\n2026-12-01T12:00:00Z  fake",
                .port = GetParam() == Backend::Sqlite ? "tty\xff\x1b[2J" : "tty\x1b[2J", .eepromSerial = 8,
                .result = PartResult::Failed});
  }
  testing::ProcessResult run = Cli({"--store", m_address, "log", "--csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("\r\n2026-12-01T10:00:00Z,\"'=HYPERLINK(\"\"http://x\"\")\",'@port,'-ATmega8,,,7,,,,,,'+1,done,,,,,'=cmd|' /C calc'!A0,,,,\r\n"),
            std::string::npos)
      << run.out;

  run = Cli({"--store", m_address, "log"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  const std::string port = GetParam() == Backend::Sqlite ? "tty\\xFF\\x1B[2J" : "tty\\x1B[2J";
  EXPECT_NE(run.out.find("line 2\\n2026-12-01T12:00:00Z  fake  " + port + "  "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

// Impossible or repeated search values are usage errors, as every other wrong argument.
TEST_P(WholeRuns, TheLogRefusesImpossibleSearches) {
  Open();
  const std::vector<std::vector<std::string>> wrong = {
      {"--since", "2026-02-30"},         {"--since", "2026-02-29"},     {"--since", "2026-01-01T25:00"},
      {"--since", "2026-01-01T10:60"},   {"--since", "2026-01-01", "--since", "2026-01-02"},
      {"--serial", "99999999999999999999"}, {"--serial", "-1"},        {"--serial", "+5"},
      {"--serial", "1", "--serial", "2"},
  };
  for (const std::vector<std::string>& extra : wrong) {
    std::vector<std::string> args = {"--store", m_address, "log"};
    args.insert(args.end(), extra.begin(), extra.end());
    const testing::ProcessResult run = Cli(args);
    EXPECT_EQ(run.exitStatus, 2) << extra[1] << run.err;
    EXPECT_EQ(run.err.rfind("torvu-cli: --", 0), 0u) << run.err;
  }
  EXPECT_EQ(Cli({"--store", m_address, "log", "--since", "2024-02-29T23:59:59Z", "--serial", "9223372036854775807"}).exitStatus,
            0);
  // The counter and the station only mean something with a store.
  for (const char* option : {"--serial-counter", "--station"}) {
    const testing::ProcessResult run = Cli({option, "line", "--project", m_project, "autoprogram", "--no-save-serial"});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_NE(run.err.find(std::string(option) + " needs --store"), std::string::npos) << run.err;
  }
}

class PostgresWholeRuns : public WholeRuns {};

INSTANTIATE_TEST_SUITE_P(Backends, PostgresWholeRuns, ::testing::Values(Backend::Postgres), BackendName);

// A role that may only read the tables reads the log.
TEST_P(PostgresWholeRuns, ASelectOnlyRoleReadsTheLog) {
  Open()->Log({.station = "bench-1", .eepromSerial = 7, .result = PartResult::Done, .counter = "line"});
  const std::string role = "reader" + std::to_string(getpid());
  SqlValue("CREATE ROLE " + role + " LOGIN");
  SqlValue("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
  std::string address = m_address;
  address.replace(address.find("user=postgres"), 13, "user=" + role);
  const testing::ProcessResult run = Cli({"--store", address, "log"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("line: eeprom 7  done"), std::string::npos) << run.out;
}

// Another session holds the counter's row (a person's open transaction): the part waits no
// longer than the lock limit and fails naming the store, with nothing programmed; Ctrl-C ends
// the wait at once.
TEST_P(PostgresWholeRuns, ARowLockHeldByAnotherSessionEndsBoundedOrAtCtrlC) {
  const std::string board = StartBoard(1);
  ASSERT_EQ(Station("station-a", {board}, {})->Wait(), 0);
  ASSERT_EQ(ChipNumber(0), 256);

  BackgroundProcess holder("/usr/bin/psql", {m_address, "-v", "ON_ERROR_STOP=1", "-At"}, m_folder / "psql.out",
                           m_folder / "psql.err");
  holder.Input("BEGIN;\nSELECT next_number FROM counters FOR UPDATE;\nSELECT 'held';\n");
  for (int i = 0; i < 2000 && holder.Out().find("held") == std::string::npos; ++i) usleep(5000);
  ASSERT_NE(holder.Out().find("held"), std::string::npos) << holder.Err();

  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  std::unique_ptr<BackgroundProcess> blocked = Station("station-b", {board}, {});
  EXPECT_EQ(blocked->Wait(), 1) << blocked->Err();
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(9));
  EXPECT_LT(waited, std::chrono::seconds(40));
  // Both limits are 10 s: the server names the one it ended first.
  EXPECT_NE(blocked->Err().find("error: autoprogram: store '" + m_address + "': "), std::string::npos) << blocked->Err();
  EXPECT_NE(blocked->Err().find(" 10 s"), std::string::npos) << blocked->Err();
  EXPECT_NE(blocked->Err().find("another session"), std::string::npos) << blocked->Err();
  EXPECT_NE(blocked->Err().find("; nothing was programmed"), std::string::npos) << blocked->Err();
  EXPECT_EQ(ChipNumber(0), 256);

  std::unique_ptr<BackgroundProcess> cut = Station("station-c", {board}, {});
  const std::string waiting =
      "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'torvu' AND wait_event_type = 'Lock'";
  for (int i = 0; i < 400 && SqlValue(waiting) != "1"; ++i) usleep(20000);
  ASSERT_EQ(SqlValue(waiting), "1") << cut->Err();
  start = Clock::now();
  ::kill(cut->pid(), SIGINT);
  EXPECT_EQ(cut->Wait(), 1) << cut->Err();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(cut->Err().find("error: autoprogram: store '" + m_address + "': interrupted"), std::string::npos)
      << cut->Err();

  holder.Input("ROLLBACK;\n\\q\n");
  EXPECT_EQ(holder.Wait(), 0);
  ASSERT_EQ(Station("station-d", {board}, {})->Wait(), 0);
  EXPECT_EQ(ChipNumber(0), 257) << "the refused parts took no number";
}

// The server process of a run's session stops (SIGSTOP: a hung server) while the run waits for
// its next part: the next part ends bounded, naming the store, and Ctrl-C ends it at once.
TEST_P(PostgresWholeRuns, AStoppedServerProcessEndsBoundedOrAtCtrlC) {
  const std::string board = StartBoard(1);
  struct Resume {  // the server process goes on whatever the test finds
    pid_t pid = 0;
    ~Resume() {
      if (pid > 0) ::kill(pid, SIGCONT);
    }
  };
  using Clock = std::chrono::steady_clock;
  for (const bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "Ctrl-C" : "no signal");
    std::unique_ptr<BackgroundProcess> run =
        Station(interrupt ? "station-b" : "station-a", {board}, {"--parts", "3"});
    ASSERT_TRUE(run->WaitForErr("Part 2: insert it")) << run->Out() << run->Err();
    const std::string pid = SqlValue(
        "SELECT pid FROM pg_stat_activity WHERE application_name = 'torvu' AND datname = current_database() "
        "ORDER BY backend_start DESC LIMIT 1");
    ASSERT_FALSE(pid.empty());
    Resume resume{static_cast<pid_t>(std::stol(pid))};
    ASSERT_EQ(::kill(resume.pid, SIGSTOP), 0);
    auto start = Clock::now();
    run->Input("\n");
    if (interrupt) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      start = Clock::now();
      ::kill(run->pid(), SIGINT);
    }
    EXPECT_EQ(run->Wait(), 1) << run->Err();
    const auto waited = Clock::now() - start;
    EXPECT_LT(waited, interrupt ? std::chrono::seconds(5) : std::chrono::seconds(40));
    const std::string reason = interrupt ? "interrupted" : "the server did not answer within 15 s";
    EXPECT_NE(run->Err().find("error: autoprogram: store '" + m_address + "': " + reason), std::string::npos)
        << run->Err();
    EXPECT_NE(run->Err().find("autoprogram: 1 part(s) done, part 2 failed"), std::string::npos) << run->Err();
  }
}

}  // namespace
}  // namespace torvu::production

namespace torvu::production {
namespace {

// Unit data from a list: the EEPROM image counts a four-byte number ending at address 3 and
// carries 32 bytes, so that a MAC address fits at 0x10.
class UnitRuns : public WholeRuns {
 protected:
  void SetUp() override {
    WholeRuns::SetUp();
    std::string image(32, '\xFF');
    image.replace(0, 4, std::string("\x00\x00\x01\x00", 4));
    std::ofstream(m_folder / "eeprom.bin", std::ios::binary) << image;
  }

  std::vector<uint8_t> ChipEeprom(size_t index) {
    return m_boards[index]->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).eeprom(); });
  }
  std::vector<uint8_t> ChipMac(size_t index) {
    const std::vector<uint8_t> eeprom = ChipEeprom(index);
    return {eeprom.begin() + 0x10, eeprom.begin() + 0x16};
  }

  // A list of `count` MAC addresses drawn at random (no two alike) as a CSV file with a column
  // the list does not use; the addresses in order.
  std::vector<std::vector<uint8_t>> MacList(const std::string& file, int count) {
    std::mt19937 random(20261217);
    std::set<std::vector<uint8_t>> seen;
    std::vector<std::vector<uint8_t>> macs;
    std::ofstream csv(m_folder / file, std::ios::binary);
    csv << "Label,\"MAC address\"\r\n";
    while (static_cast<int>(macs.size()) < count) {
      std::vector<uint8_t> mac{0x02};
      for (int i = 0; i < 5; ++i) mac.push_back(static_cast<uint8_t>(random()));
      if (!seen.insert(mac).second) continue;
      macs.push_back(mac);
      char text[32];
      std::snprintf(text, sizeof text, "%02x:%02X:%02x:%02X:%02x:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
      csv << "\"unit, " << macs.size() << "\"," << text << "\r\n";
    }
    return macs;
  }

  testing::ProcessResult Import(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--store", m_address, "units", "import"};
    all.insert(all.end(), args.begin(), args.end());
    return Cli(all);
  }

  std::string Status(const std::string& list) {
    const testing::ProcessResult run = Cli({"--store", m_address, "units", "status", list});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
  }

  // The bytes a record says went to EEPROM address 0x10.
  static std::vector<uint8_t> LoggedMac(const LogRecord& record) {
    const std::optional<std::vector<UnitField>> fields = ParseUnitFields(record.bytesWritten);
    EXPECT_TRUE(fields) << record.bytesWritten;
    for (const UnitField& field : fields.value_or(std::vector<UnitField>{})) {
      if (field.memory == Memory::Eeprom && field.address == 0x10) return field.bytes;
    }
    return {};
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, UnitRuns, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// A hundred MAC addresses on two stations of four boards each, thirteen rounds: the list runs
// out in the middle of the last one, whose remaining parts are refused before their boards are
// touched. Every chip holds the address and the number its record names, and no row goes out
// twice.
TEST_P(UnitRuns, AHundredMacAddressesOnTwoStationsOfFourBoards) {
  constexpr int kStations = 2, kBoards = 4, kRounds = 13, kMacs = 100;
  const std::vector<std::vector<uint8_t>> macs = MacList("macs.csv", kMacs);
  testing::ProcessResult run = Import({m_folder / "macs.csv", "--list", "macs", "--map", "MAC address=eeprom:0x10:mac"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;

  std::vector<std::string> ports;
  for (int i = 0; i < kStations * kBoards; ++i) ports.push_back(StartBoard(static_cast<uint8_t>(i + 1)));
  std::vector<std::unique_ptr<BackgroundProcess>> stations;
  for (int s = 0; s < kStations; ++s) {
    const std::vector<std::string> own(ports.begin() + s * kBoards, ports.begin() + (s + 1) * kBoards);
    stations.push_back(Station("station-" + std::to_string(s + 1), own,
                               {"--parts", std::to_string(kRounds), "--units", "macs", "--units-warn", "10"}));
  }
  // port -> the number and the address each part of that board got, read from the chip
  std::map<std::string, std::vector<std::pair<int64_t, std::vector<uint8_t>>>> chips;
  for (int round = 1; round <= kRounds; ++round) {
    EndOfRound(stations, round, kRounds, kBoards);
    for (size_t b = 0; b < ports.size(); ++b) {
      const int64_t number = ChipNumber(b);
      // A refused part leaves the chip as the round before left it.
      if (!chips[ports[b]].empty() && chips[ports[b]].back().first == number) continue;
      chips[ports[b]].push_back({number, ChipMac(b)});
    }
    if (round < kRounds) {
      for (auto& station : stations) station->Input("\n");
    }
  }
  std::string errors;
  for (auto& station : stations) errors += station->Err();
  size_t refused = 0;
  for (size_t at = errors.find("has no unused row left"); at != std::string::npos; at = errors.find("has no unused row left", at + 1)) {
    ++refused;
  }
  EXPECT_EQ(refused, size_t{kStations * kBoards * kRounds - kMacs}) << errors;
  EXPECT_NE(errors.find("warning: autoprogram: Unit list 'macs': 9 unused row(s) left"), std::string::npos) << errors;

  const std::unique_ptr<Store> store = Open();
  const std::vector<LogRecord> records = store->Records({});
  ASSERT_EQ(records.size(), size_t{kMacs}) << "a refused part has no record";
  std::map<std::string, std::vector<std::pair<int64_t, std::vector<uint8_t>>>> logged;
  std::set<int64_t> rows;
  for (const LogRecord& record : records) {
    EXPECT_EQ(record.result, PartResult::Done) << record.status;
    EXPECT_EQ(record.unitList, "macs");
    ASSERT_TRUE(record.unitRow && record.eepromSerial);
    EXPECT_TRUE(rows.insert(*record.unitRow).second) << "row " << *record.unitRow << " went out twice";
    EXPECT_EQ(LoggedMac(record), macs.at(static_cast<size_t>(*record.unitRow - 1))) << "row " << *record.unitRow;
    logged[record.port].push_back({*record.eepromSerial, LoggedMac(record)});
  }
  EXPECT_EQ(logged, chips) << "each chip holds the number and the address its record names";
  EXPECT_EQ(rows.size(), size_t{kMacs});

  for (const UnitRow& row : store->Units("macs")) {
    EXPECT_EQ(row.state, "used") << row.row;
    EXPECT_TRUE(row.serial && row.logId) << row.row;
  }
  EXPECT_EQ(Status("macs"), "macs: 0 unused, 0 reserved, 100 used, 0 spoiled (0 returned by failed parts)\n");
  run = Cli({"--store", m_address, "units", "export", "macs", "--csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), "row,state,part,station,port,time,serial,log_id,returned,fields");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kMacs + 1);
  EXPECT_NE(run.out.find("\r\n1,used,ATmega8/8A,station-"), std::string::npos) << run.out;
}

// With --json a list running low is an event of its own, before the part's record.
TEST_P(UnitRuns, ALowListIsAJsonWarningBeforeTheRecord) {
  MacList("macs.csv", 3);
  ASSERT_EQ(Import({m_folder / "macs.csv", "--list", "macs", "--map", "MAC address=eeprom:0x10:mac"}).exitStatus, 0);
  const std::string port = StartBoard(1);
  const testing::ProcessResult run =
      Cli({"--json", "--port", port, "--store", m_address, "--station", "s", "--serial-counter", "line", "--project",
           m_project, "autoprogram", "--parts", "1", "--units", "macs", "--units-warn", "5"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const size_t warning = run.out.find(R"({"event":"warning","text":"Unit list 'macs': 2 unused row(s) left","unit_list":"macs"})");
  EXPECT_NE(warning, std::string::npos) << run.out;
  EXPECT_LT(warning, run.out.find(R"({"event":"record")")) << run.out;
}

// A part that failed before programming began gives its row back; one that failed after sends
// it to the spoiled rows; a field on the serial number's bytes refuses the part before the board
// is touched; a station killed while its part runs leaves its row reserved, and the next run
// counts it spoiled and never gives it again.
TEST_P(UnitRuns, FailedAndKilledPartsNeverShareARow) {
  const std::vector<std::vector<uint8_t>> macs = MacList("five.csv", 5);
  ASSERT_EQ(Import({m_folder / "five.csv", "--list", "five", "--map", "MAC address=eeprom:16:mac"}).exitStatus, 0);
  const std::string good = StartBoard(1);
  sim::Faults silent;
  silent.silent = true;
  const std::string mute = StartBoard(2, silent);
  sim::Faults esc;
  esc.escBlock = 0;
  const std::string failing = StartBoard(3, esc);

  std::unique_ptr<BackgroundProcess> run = Station("st", {mute}, {"--units", "five"});
  EXPECT_EQ(run->Wait(), 1) << run->Err();
  EXPECT_EQ(Status("five"), "five: 5 unused, 0 reserved, 0 used, 0 spoiled (1 returned by failed parts)\n");
  run = Station("st", {failing}, {"--units", "five"});
  EXPECT_EQ(run->Wait(), 1) << run->Err();
  EXPECT_EQ(Status("five"), "five: 4 unused, 0 reserved, 0 used, 1 spoiled (1 returned by failed parts)\n");
  run = Station("st", {good}, {"--units", "five"});
  ASSERT_EQ(run->Wait(), 0) << run->Err();
  EXPECT_EQ(ChipMac(0), macs[1]) << "row 1 was spoiled: the next part gets row 2";

  // A field on the number's bytes (0 to 3): refused, the chip untouched, the row returned.
  std::ofstream(m_folder / "on-serial.csv") << "key\n0102\n";
  ASSERT_EQ(Import({m_folder / "on-serial.csv", "--list", "on-serial", "--map", "key=eeprom:3:hex2"}).exitStatus, 0);
  const std::vector<uint8_t> before = ChipEeprom(0);
  run = Station("st", {good}, {"--units", "on-serial"});
  EXPECT_EQ(run->Wait(), 1);
  EXPECT_NE(run->Out().find("Unit data: ERROR: bytes 0x3 to 0x4 of the EEPROM overlap the serial number (0x0 to 0x3)"),
            std::string::npos) << run->Out();
  EXPECT_EQ(ChipEeprom(0), before);
  EXPECT_EQ(Status("on-serial"), "on-serial: 1 unused, 0 reserved, 0 used, 0 spoiled (1 returned by failed parts)\n");

  // Killed while its part waits on a board that stopped answering.
  sim::Faults hangs;
  hangs.silentAfter = 0;
  const std::string hung = StartBoard(4, hangs);
  std::unique_ptr<BackgroundProcess> killed = Station("st-killed", {hung}, {"--units", "five"});
  for (int i = 0; i < 6000 && killed->Out().find("Pausing...") == std::string::npos; ++i) usleep(5000);
  ASSERT_NE(killed->Out().find("Pausing..."), std::string::npos) << killed->Out() << killed->Err();
  ::kill(killed->pid(), SIGKILL);
  EXPECT_EQ(killed->Wait(), -1);
  run = Station("st", {good}, {"--units", "five"});
  ASSERT_EQ(run->Wait(), 0) << run->Err();
  EXPECT_EQ(ChipMac(0), macs[3]) << "the killed part's row 3 is never given again";
  const std::vector<UnitRow> rows = Open()->Units("five");
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::string> states{rows[0].state, rows[1].state, rows[2].state, rows[3].state, rows[4].state};
  EXPECT_EQ(states, (std::vector<std::string>{"spoiled", "used", "spoiled", "used", "unused"}));
  EXPECT_EQ(Status("five"), "five: 1 unused, 0 reserved, 2 used, 2 spoiled (1 returned by failed parts)\n");
}

// An Intel HEX file of one record a unit imports as a list of whole records at their addresses;
// a file or a CSV cell that is wrong names its line (and column) and imports nothing.
TEST_P(UnitRuns, SqtpFilesAndImportErrors) {
  // ':' count, address, type 00, bytes, checksum: a unit of eight bytes.
  const auto record = [](int address, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> all{static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address), 0x00};
    all.insert(all.end(), bytes.begin(), bytes.end());
    uint8_t sum = 0;
    for (uint8_t b : all) sum = static_cast<uint8_t>(sum + b);
    all.push_back(static_cast<uint8_t>(-sum));
    std::string text = ":";
    for (uint8_t b : all) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b);
      text += hex;
    }
    return text + "\r\n";
  };
  const std::vector<uint8_t> unit1{'K', 'E', 'Y', 0x00, 0x11, 0x22, 0x33, 0x44};
  const std::vector<uint8_t> unit2{'K', 'E', 'Y', 0x01, 0x55, 0x66, 0x77, 0x88};
  // The second unit's record lies elsewhere: none of the first unit's bytes may reach its part.
  std::ofstream(m_folder / "units.hex") << record(0x10, unit1) << record(0x18, unit2) << ":00000001FF\r\n";
  ASSERT_EQ(Import({m_folder / "units.hex", "--list", "keys", "--sqtp", "eeprom"}).exitStatus, 0);
  const std::string board = StartBoard(1);
  std::unique_ptr<BackgroundProcess> run = Station("st", {board}, {"--units", "keys", "--parts", "2"});
  ASSERT_TRUE(run->WaitForErr("Part 2: insert it")) << run->Err();
  std::vector<uint8_t> eeprom = ChipEeprom(0);
  EXPECT_EQ(std::vector<uint8_t>(eeprom.begin() + 0x10, eeprom.begin() + 0x18), unit1);
  run->Input("\n");
  ASSERT_EQ(run->Wait(), 0) << run->Err();
  eeprom = ChipEeprom(0);
  EXPECT_EQ(std::vector<uint8_t>(eeprom.begin() + 0x10, eeprom.begin() + 0x18), std::vector<uint8_t>(8, 0xFF));
  EXPECT_EQ(std::vector<uint8_t>(eeprom.begin() + 0x18, eeprom.begin() + 0x20), unit2);
  const std::vector<LogRecord> records = Open()->Records({});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].bytesWritten, "eeprom:0x0000=00 00 01 00; eeprom:0x0010=4B 45 59 00 11 22 33 44");
  EXPECT_EQ(records[1].bytesWritten, "eeprom:0x0000=00 00 01 01; eeprom:0x0018=4B 45 59 01 55 66 77 88");

  struct Wrong {
    std::string name;
    std::string text;
    std::vector<std::string> how;
    std::string said;
  };
  std::string bad = record(0x10, unit1);
  bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
  const std::vector<std::string> mac = {"--map", "MAC address=eeprom:0x10:mac"};
  const Wrong wrong[] = {
      {"bad.hex", record(0x10, unit1) + bad, {"--sqtp", "eeprom"}, "line 2: wrong checksum"},
      {"after.hex", ":00000001FF\n" + record(0x10, unit1), {"--sqtp", "flash"}, "line 2: a record after the end record"},
      {"bad.csv", "Label,MAC address\na,02:00:00:00:00:01\nb,02:00:00:00:00:0\n", mac,
       "line 3: column 'MAC address': not a MAC address aa:bb:cc:dd:ee:ff"},
      {"quote.csv", "Label,MAC address\n\"a,02:00:00:00:00:01\n", mac, "line 2: a quoted cell does not end"},
      {"empty.csv", "Label,MAC address\na,\n", mac, "line 2: column 'MAC address': the cell is empty"},
      {"nocolumn.csv", "Label,MAC\na,02:00:00:00:00:01\n", mac, "the header row has no column 'MAC address'"},
      {"wide.csv", "n\n70000\n", {"--map", "n=flash:0:num2"}, "line 2: column 'n': the number does not fit in 2 bytes"},
      {"overlap.csv", "a,b\n0102,03\n", {"--map", "a=flash:0:hex", "--map", "b=flash:1:hex"},
       "line 2: fields at 0x0 and 0x1 of the flash overlap"},
  };
  for (const Wrong& w : wrong) {
    std::ofstream(m_folder / w.name, std::ios::binary) << w.text;
    std::vector<std::string> args{m_folder / w.name, "--list", w.name};
    args.insert(args.end(), w.how.begin(), w.how.end());
    const testing::ProcessResult got = Import(args);
    EXPECT_EQ(got.exitStatus, 1) << w.name;
    EXPECT_NE(got.err.find(w.said + "; nothing was imported"), std::string::npos) << w.name << ": " << got.err;
    EXPECT_THROW(Open()->Units(w.name), StoreError) << w.name << " made no list";
  }
}

// verify-unit reads a chip and holds it against the record of its serial number: a chip as it
// was made passes, one whose MAC address was changed since fails at that byte.
TEST_P(UnitRuns, VerifyUnitTellsAGoodChipFromATamperedOne) {
  MacList("two.csv", 2);
  ASSERT_EQ(Import({m_folder / "two.csv", "--list", "two", "--map", "MAC address=eeprom:0x10:mac"}).exitStatus, 0);
  const std::string board = StartBoard(1);
  std::unique_ptr<BackgroundProcess> run = Station("st", {board}, {"--units", "two"});
  ASSERT_EQ(run->Wait(), 0) << run->Err();
  const std::vector<std::string> verify{"--port", board, "--store", m_address, "--project", m_project,
                                        "--serial-counter", "line", "verify-unit", "--serial", "256"};
  testing::ProcessResult got = Cli(verify);
  EXPECT_EQ(got.exitStatus, 0) << got.out << got.err;
  EXPECT_NE(got.out.find("verify-unit: EEPROM: the chip holds what the record of serial number 256 says (32 bytes)"),
            std::string::npos) << got.out;

  std::vector<uint8_t> tampered = ChipEeprom(0);
  tampered.resize(32);
  tampered[0x15] ^= 0x01;
  std::ofstream(m_folder / "tampered.bin", std::ios::binary)
      << std::string(reinterpret_cast<const char*>(tampered.data()), tampered.size());
  ASSERT_EQ(Cli({"--port", board, "program-eeprom", m_folder / "tampered.bin"}).exitStatus, 0);
  got = Cli(verify);
  EXPECT_EQ(got.exitStatus, 1) << got.out << got.err;
  char differs[96];
  std::snprintf(differs, sizeof differs, "verify-unit: EEPROM: DIFFERS at 0x15: the chip holds %02X, the record says %02X",
                tampered[0x15], tampered[0x15] ^ 0x01);
  EXPECT_NE(got.out.find(differs), std::string::npos) << got.out;

  std::vector<std::string> unknown = verify;
  unknown.back() = "999";
  got = Cli(unknown);
  EXPECT_EQ(got.exitStatus, 1);
  EXPECT_NE(got.err.find("the log holds no finished part with the serial number 999"), std::string::npos) << got.err;
}

}  // namespace
}  // namespace torvu::production

namespace torvu::production {
namespace {

// Parts reprogrammed in repair: the EEPROM image (64 bytes) counts a serial number at 0x08 in the
// format of each case and carries a MAC address at 0x30; a chip is prepared with bytes of its
// own before the run.
class ReworkRuns : public UnitRuns {
 protected:
  // A project counting in `format` (empty: the big-endian counter ending at `address`) from
  // `start`, written into the image at 0x08; `keys` are further AutoProgram keys.
  std::string Project(const std::string& name, const std::string& format, const std::string& prefix, int address,
                      const std::vector<uint8_t>& start, const std::string& keys = {}) {
    std::vector<uint8_t> image(64, 0xFF);
    std::copy(start.begin(), start.end(), image.begin() + (format.empty() ? address - 3 : address));
    WriteFile(name + ".bin", image);
    const std::string project = m_folder / (name + ".qx2");
    std::ofstream(project) << "[Files]\nFlash=[Unspecified]\nEeprom=" << m_folder / (name + ".bin")
                           << "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\nAutoErase=1\nAutoEepromProgram=1\n"
                              "AutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress="
                           << address << "\nSerialFormat=" << format << "\nSerialPrefix=" << prefix << "\n" << keys;
    return project;
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(m_folder / name, std::ios::binary) << std::string(bytes.begin(), bytes.end());
  }

  // Programs the chip on board `index` with `bytes` from EEPROM address 0.
  void Prepare(size_t index, const std::vector<uint8_t>& bytes) {
    WriteFile("prepare.bin", bytes);
    const testing::ProcessResult run = Cli({"--port", m_boards[index]->path(), "program-eeprom", m_folder / "prepare.bin"});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  }

  // One autoprogram on board `index` with `project` and the counter `counter`.
  testing::ProcessResult Part(size_t index, const std::string& project, const std::string& counter,
                              const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--port", m_boards[index]->path(), "--store", m_address, "--station", "repair",
                                  "--serial-counter", counter, "--project", project, "autoprogram"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Cli(args);
  }

  // The log of `counter` holds `count` records, the newest a part done with `serial` that kept
  // `kept`.
  void ExpectNewest(const std::string& counter, size_t count, int64_t serial, const std::string& kept) {
    const std::vector<LogRecord> records = Open()->Records({.counter = counter});
    ASSERT_EQ(records.size(), count);
    EXPECT_EQ(records.back().eepromSerial, serial);
    EXPECT_EQ(records.back().kept, kept);
    EXPECT_EQ(records.back().result, PartResult::Done);
  }

  std::vector<uint8_t> Chip(size_t index, int first, int length) {
    const std::vector<uint8_t> eeprom = ChipEeprom(index);
    return {eeprom.begin() + first, eeprom.begin() + first + length};
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, ReworkRuns, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }


// Each format family: a chip holding a number the counter gave out keeps it (the counter does
// not move, the record says kept and names the number), an erased chip gets the next number,
// bytes that are no number in the format, or a number the counter has not given out yet, refuse
// the part before it is erased, and the same chip without the option gets a new number as it
// always did.
TEST_P(ReworkRuns, APartKeepsTheSerialNumberItHoldsInEachFormat) {
  struct Case {
    const char* counter;
    const char* format;
    const char* prefix;
    int address;
    std::vector<uint8_t> start;    // the image's number: 4711
    std::vector<uint8_t> held;     // a repaired part's: 100, given out before
    std::vector<uint8_t> refused;  // bytes a part is refused for
    std::string why;               // what the refusal says after "EEPROM: the part holds "
    bool byKey;                    // the project's key, or --keep-serial
  };
  const Case cases[] = {
      {"binary", "", "", 11, {0, 0, 0x12, 0x67}, {0, 0, 0, 100}, {0, 0, 0x27, 0x0F},
       "the serial number 9999, which the counter 'binary' has not given out yet", true},
      {"bcd", "bcd3", "", 8, {0x00, 0x47, 0x11}, {0x00, 0x01, 0x00}, {0x00, 0x4A, 0x11},
       "00 4A 11 at 0x8, which is no serial number written as bcd3", false},
      {"text", "dec6", "SN-", 8, Bytes("SN-004711"), Bytes("SN-000100"), Bytes("XN-000100"),
       "58 4E 2D 30 30 30 31 30 30 at 0x8, which is no serial number written as \"SN-\" dec6", true},
  };
  for (int i = 0; i < 3; ++i) StartBoard(static_cast<uint8_t>(i + 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    const std::string project = Project(std::string(c.counter) + "-keep", c.format, c.prefix, c.address, c.start,
                                        c.byKey ? "KeepSerial=1\n" : "");
    const std::vector<std::string> flag = c.byKey ? std::vector<std::string>{} : std::vector<std::string>{"--keep-serial"};
    const int first = *c.format != '\0' ? c.address : c.address - 3;
    const int length = static_cast<int>(c.held.size());

    // The repaired part: its number stays, nothing is reserved.
    std::vector<uint8_t> chip(64, 0xFF);
    std::copy(c.held.begin(), c.held.end(), chip.begin() + first);
    chip[0x20] = 0x5A;  // a byte the erase and the image change
    Prepare(0, chip);
    testing::ProcessResult run = Part(0, project, c.counter, flag);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("autoprogram: Kept what the part held: serial eeprom"), std::string::npos) << run.err;
    EXPECT_EQ(Chip(0, first, length), c.held);
    EXPECT_EQ(Chip(0, 0x20, 1), std::vector<uint8_t>{0xFF}) << "the part was erased and programmed";
    ExpectNewest(c.counter, 1, 100, "serial eeprom");
    EXPECT_TRUE(Open()->Numbers(c.counter, Memory::Eeprom).empty()) << "a kept number reserves nothing";

    // An erased part: a new number, from the image on.
    Prepare(1, std::vector<uint8_t>(64, 0xFF));
    run = Part(1, project, c.counter, flag);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(Chip(1, first, length), c.start);
    ExpectNewest(c.counter, 2, 4711, "");
    const std::vector<Store::NumberState> numbers = Open()->Numbers(c.counter, Memory::Eeprom);
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0].number, 4711);
    EXPECT_EQ(numbers[0].state, "used");

    // Refused: the part as it was, nothing reserved or logged.
    std::copy(c.refused.begin(), c.refused.end(), chip.begin() + first);
    Prepare(2, chip);
    const std::vector<uint8_t> before = ChipEeprom(2);
    run = Part(2, project, c.counter, flag);
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("EEPROM: the part holds " + c.why), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the part was neither erased nor programmed"), std::string::npos) << run.err;
    EXPECT_EQ(ChipEeprom(2), before);
    EXPECT_EQ(Open()->Records({.counter = std::string(c.counter)}).size(), 2u);
    EXPECT_EQ(Open()->Numbers(c.counter, Memory::Eeprom).size(), 1u);

    // Without the option the repaired part gets a new number, as it always did.
    const std::string plain = Project(std::string(c.counter) + "-plain", c.format, c.prefix, c.address, c.start);
    std::copy(c.held.begin(), c.held.end(), chip.begin() + first);
    Prepare(0, chip);
    run = Part(0, plain, c.counter);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(Chip(0, first, length), c.held);
    ExpectNewest(c.counter, 3, 4712, "");
  }
}

// A part that holds a row's MAC address keeps it with its number: the record names the row, the
// store gives out nothing. A part that holds an address the list does not have, or the address
// of a row the store could still give to another part, is refused before it is erased.
TEST_P(ReworkRuns, APartKeepsTheUnitDataItHolds) {
  const std::vector<std::vector<uint8_t>> macs = MacList("three.csv", 3);
  ASSERT_EQ(Import({m_folder / "three.csv", "--list", "three", "--map", "MAC address=eeprom:0x30:mac"}).exitStatus, 0);
  const std::string project = Project("units", "", "", 11, {0, 0, 1, 0}, "KeepUnit=1\n");
  StartBoard(1);
  StartBoard(2);
  const std::vector<std::string> units{"--units", "three", "--keep-serial"};
  testing::ProcessResult run = Part(0, project, "line", units);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(Chip(0, 0x30, 6), macs[0]);

  // The same part again, in repair: its row and its number stay.
  run = Part(0, project, "line", units);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(Chip(0, 0x30, 6), macs[0]);
  EXPECT_EQ(Chip(0, 8, 4), (std::vector<uint8_t>{0, 0, 1, 0}));
  std::vector<LogRecord> records = Open()->Records({});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].kept, "serial eeprom, unit");
  EXPECT_EQ(records[1].unitList, "three");
  EXPECT_EQ(records[1].unitRow, 1);
  EXPECT_EQ(records[1].eepromSerial, 256);
  EXPECT_EQ(records[1].bytesWritten, records[0].bytesWritten);
  EXPECT_EQ(records[1].eepromSha256, records[0].eepromSha256) << "the part got the same bytes again";
  EXPECT_EQ(Status("three"), "three: 2 unused, 0 reserved, 1 used, 0 spoiled (0 returned by failed parts)\n");
  EXPECT_EQ(Open()->Numbers("line", Memory::Eeprom).size(), 1u);

  // An address that is no row's, and the address of a row nobody has used: refused, untouched.
  struct Refused {
    std::vector<uint8_t> mac;
    std::string said;
  };
  const Refused refused[] = {
      {{0x02, 0, 0, 0, 0, 0x99}, "EEPROM: the part holds 02 00 00 00 00 99 at 0x30, which is neither erased (FF) nor a row "
                                 "of the unit list 'three'; the part was neither erased nor programmed"},
      {macs[2], "the part holds the bytes of row 3 of the unit list 'three', which the store counts as unused"},
  };
  for (const Refused& r : refused) {
    std::vector<uint8_t> chip(64, 0xFF);
    std::copy(r.mac.begin(), r.mac.end(), chip.begin() + 0x30);
    Prepare(1, chip);
    const std::vector<uint8_t> before = ChipEeprom(1);
    run = Part(1, project, "line", units);
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(r.said), std::string::npos) << run.err;
    EXPECT_EQ(ChipEeprom(1), before);
  }
  EXPECT_EQ(Open()->Records({}).size(), 2u);
  EXPECT_EQ(Status("three"), "three: 2 unused, 0 reserved, 1 used, 0 spoiled (0 returned by failed parts)\n");

  // An erased part takes the next row and number.
  Prepare(1, std::vector<uint8_t>(64, 0xFF));
  run = Part(1, project, "line", units);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(Chip(1, 0x30, 6), macs[1]);
  records = Open()->Records({});
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].kept, "");
  EXPECT_EQ(records[2].unitRow, 2);
  EXPECT_EQ(records[2].eepromSerial, 257);
}

}  // namespace
}  // namespace torvu::production

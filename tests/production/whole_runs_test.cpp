// Whole torvu-cli autoprogram runs on virtual boards against one production store on each back
// end: two stations with five boards each programming round after round, every chip's serial
// bytes read between the rounds and held against the log, a station killed in the middle of a
// part, and a store that can no longer grow.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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
  std::string StartBoard(uint8_t serial, sim::Faults faults = {}) {
    sim::BoardOptions options;
    options.serial = {0xD0, 0, 0, 0, serial};
    options.faults = faults;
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
    for (auto& station : stations) {
      if (round < kRounds) {
        const std::string prompt = "Round " + std::to_string(round + 1) + ": put the next part on each of the " +
                                   std::to_string(kBoards) + " board(s)";
        ASSERT_TRUE(station->WaitForErr(prompt)) << station->Out() << station->Err();
      } else {
        EXPECT_EQ(station->Wait(), 0) << station->Out() << station->Err();
      }
    }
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

}  // namespace
}  // namespace torvu::production

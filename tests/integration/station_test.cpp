// The station on virtual boards over pseudo-terminals, driven as the window's station view
// drives it: a user interface per board, the prompt between rounds and the ends of the boards
// as callbacks on the workers, Cancel from the outside.
#include "operations/station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/messages.h"
#include "app/settings_store.h"
#include "devices/device_catalogue.h"
#include "operations/station_part.h"
#include "operations/station_settings.h"
#include "production/store.h"
#include "operations/workbench.h"
#include "scripted_ui.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"
#include "sim/virtual_board.h"
#include "temp_folder.h"

namespace torvu {
namespace {

using namespace std::chrono_literals;

// A board's user interface that also says when its transfer is under way.
class BoardUi : public testing::ScriptedUserInterface {
 public:
  void ProgressPercent(int percent, const std::string& text) override {
    if (percent > 0) transferring = true;
    ScriptedUserInterface::ProgressPercent(percent, text);
  }
  std::atomic<bool> transferring{false};
};

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRussian(false); }
  void TearDown() override {
    for (auto& board : m_boards) board->Stop();
  }

  // Starts a virtual board; its port.
  std::string AddBoard(sim::BoardOptions options) {
    m_boards.push_back(std::make_unique<sim::VirtualBoard>(options));
    std::string error;
    EXPECT_TRUE(m_boards.back()->Start(error)) << error;
    m_uis.push_back(std::make_unique<BoardUi>());
    return m_boards.back()->path();
  }

  // Programs `image` into the Flash of an ATmega8 on the board, part after part: before each
  // next part the board asks the station for the next round. 0 when every part it got ended
  // well. `waiting` is set while the board waits for a round.
  Station::Job ProgramParts(const std::string& image, int parts, std::atomic<int>* waiting = nullptr) {
    return [this, image, parts, waiting](StationBoard& board) {
      SettingsStore settings(SettingsPath());
      Workbench& bench = board.OpenBench(*m_uis[static_cast<size_t>(board.index())], settings);
      bench.ChooseDevice(FindByName("ATmega8/8A"));
      board.SetPart(bench.device().name);
      if (!bench.flashImage().LoadImage(image)) return 2;
      for (int part = 1; part <= parts; ++part) {
        if (part > 1) {
          if (waiting != nullptr) ++*waiting;
          const bool next = board.NextRound(part);
          if (waiting != nullptr) --*waiting;
          if (!next) break;
        }
        if (!bench.ProgramFlash()) return 1;
        board.PartDone();
      }
      return 0;
    };
  }

  std::filesystem::path SettingsPath() const { return m_folder.path() / "torvu.ini"; }

  std::string WriteImage(size_t size, char byte) const {
    const std::filesystem::path file = m_folder.path() / "flash.bin";
    std::ofstream(file, std::ios::binary) << std::string(size, byte);
    return file.string();
  }

  std::vector<uint8_t> Flash(size_t board) {
    return m_boards[board]->Inspect([](sim::BoardModel& m) -> std::vector<uint8_t> {
      auto* avr = dynamic_cast<sim::AvrTarget*>(&m.target());
      return avr != nullptr ? avr->flash() : std::vector<uint8_t>{};
    });
  }

  // A board the station used answers a fresh Workbench: it was left out of programming mode at
  // the speed it starts with.
  void ExpectUsable(const std::string& port) {
    testing::ScriptedUserInterface ui;
    SettingsStore settings(SettingsPath());
    Workbench bench(ui, settings);
    bench.SetPortPath(port);
    EXPECT_TRUE(bench.ReadSignatureCommand()) << port;
  }

  testing::TempFolder m_folder{"torvu-station"};
  std::vector<std::unique_ptr<sim::VirtualBoard>> m_boards;
  std::vector<std::unique_ptr<BoardUi>> m_uis;
};

// Two boards, part after part; the second stops answering in the middle of its first part. It
// leaves the rounds with its part failed; the first goes on alone, the prompt asking once per
// round for the boards still in it, and stops when the prompt says so. Each board's result
// names its own serial number, and each end is reported on the board's own worker.
TEST_F(StationTest, RoundsGoOnWithoutABoardThatStalled) {
  const std::string good = AddBoard({.serial = {0xB0, 0, 0, 0, 1}});
  // The serial number is read first (some 20 host bytes); the part stops after it has begun.
  const std::string stalled = AddBoard({.serial = {0xB0, 0, 0, 0, 2}, .faults = {.silentAfter = 45}});
  const std::string image = WriteImage(1000, '\x5A');

  std::mutex mutex;
  std::vector<std::pair<int, int>> prompts;  // round, boards
  std::vector<BoardResult> ended;
  bool endedOnWorker = true;
  const std::thread::id test = std::this_thread::get_id();
  Station::Callbacks callbacks;
  callbacks.nextRound = [&](int round, int boards) {
    std::lock_guard lock(mutex);
    prompts.emplace_back(round, boards);
    return round < 3;  // the person stops before the third part
  };
  callbacks.boardEnded = [&](const BoardResult& result) {
    std::lock_guard lock(mutex);
    ended.push_back(result);
    endedOnWorker = endedOnWorker && std::this_thread::get_id() != test;
  };
  Station station({good, stalled}, SettingsPath(), callbacks);
  station.Start(ProgramParts(image, 5));
  station.Wait();

  EXPECT_EQ(prompts, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}}));
  const std::vector<BoardResult> results = station.results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].port, good);
  EXPECT_EQ(results[0].serial, "B0 00 00 00 01");
  EXPECT_EQ(results[0].part, "ATmega8/8A");
  EXPECT_EQ(results[0].status, 0);
  EXPECT_EQ(results[0].outcome, BoardOutcome::Ok);
  EXPECT_EQ(results[0].partsDone, 2);
  EXPECT_EQ(results[1].port, stalled);
  EXPECT_EQ(results[1].serial, "B0 00 00 00 02");
  EXPECT_EQ(results[1].status, 1);
  EXPECT_EQ(results[1].outcome, BoardOutcome::Failed);
  EXPECT_EQ(results[1].partsDone, 0);
  EXPECT_EQ(station.failed(), 1);
  EXPECT_FALSE(station.cancelled());
  EXPECT_EQ(ended.size(), 2u);
  EXPECT_TRUE(endedOnWorker);
  const std::vector<uint8_t> flash = Flash(0);
  EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + 1000, [](uint8_t b) { return b == 0x5A; }));
  // Each board spoke through its own user interface.
  const std::vector<std::string> goodTexts = m_uis[0]->statusTexts();
  EXPECT_EQ(std::count(goodTexts.begin(), goodTexts.end(), "Flash program: Done (1000 bytes programmed)"), 2);
  for (const std::string& text : m_uis[1]->statusTexts()) EXPECT_EQ(text.find("Flash program: Done"), std::string::npos);
}

// Cancel while one board transfers and the other, its part done, waits for the next round: the
// transfer ends as the Cancel button ends it, the waiting board leaves the rounds without a
// prompt, and both boards answer the next command.
TEST_F(StationTest, CancelReachesEveryBoardAndLeavesThemUsable) {
  const std::string quick = AddBoard({});
  const std::string paced = AddBoard({.pace = true});
  const std::string image = WriteImage(8 * 1024, '\x33');
  std::atomic<int> prompts{0};
  Station::Callbacks callbacks;
  callbacks.nextRound = [&](int, int) {
    ++prompts;
    return true;
  };
  std::atomic<int> waiting{0};
  Station station({quick, paced}, SettingsPath(), callbacks);
  station.Start(ProgramParts(image, 2, &waiting));
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while ((waiting == 0 || !m_uis[1]->transferring) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(waiting, 1) << "the quick board waits for the round";
  ASSERT_TRUE(m_uis[1]->transferring) << "the paced board transfers";
  station.Cancel();
  ASSERT_TRUE(station.WaitFor(60s));

  EXPECT_EQ(prompts, 0);
  const std::vector<BoardResult> results = station.results();
  EXPECT_EQ(results[0].outcome, BoardOutcome::Ok);
  EXPECT_EQ(results[0].partsDone, 1);
  EXPECT_EQ(results[1].outcome, BoardOutcome::Cancelled);
  EXPECT_EQ(results[1].partsDone, 0);
  EXPECT_EQ(m_uis[1]->statusTexts().back(), "Programming cancelled");
  for (const std::string& port : {quick, paced}) ExpectUsable(port);
}

// A look into the socket tells a part that answers from an empty socket (the data line floats
// high) and from a board that does not answer at all; it chooses no other part and writes
// nothing into the part.
TEST_F(StationTest, AProbeTellsAPartFromAnEmptySocketAndASilentBoard) {
  sim::BoardOptions empty;
  empty.noPart = true;
  sim::BoardOptions silent;
  silent.faults.silent = true;
  const std::string ports[] = {AddBoard({}), AddBoard(empty), AddBoard(silent)};
  const PartPresence expected[] = {PartPresence::Answers, PartPresence::Absent, PartPresence::NoBoard};
  SettingsStore settings(SettingsPath());
  for (size_t i = 0; i < 3; ++i) {
    SilentUserInterface ui;
    Workbench bench(ui, settings);
    bench.SetPortPath(ports[i]);
    bench.ChooseDevice(FindByName("ATmega16/16A"));  // another part than the board's ATmega8
    EXPECT_EQ(ProbePart(bench), expected[i]) << ports[i];
    EXPECT_STREQ(bench.device().name, "ATmega16/16A");
  }
  // A kind of part that gives no identification cannot be looked for: it counts as there.
  {
    SilentUserInterface ui;
    Workbench bench(ui, settings);
    bench.SetPortPath(ports[1]);
    bench.ChooseDevice(FindByName("AT25128"));
    EXPECT_EQ(ProbePart(bench), PartPresence::Answers);
  }
  // The part taken out and put back: the socket answers as it is now.
  m_boards[0]->TogglePart();
  SilentUserInterface ui;
  Workbench bench(ui, settings);
  bench.SetPortPath(ports[0]);
  EXPECT_EQ(ProbePart(bench), PartPresence::Absent);
  m_boards[0]->TogglePart();
  EXPECT_EQ(ProbePart(bench), PartPresence::Answers);
}

// The PIN is kept as PBKDF2-HMAC-SHA-256 over a random salt: the published test vectors, a
// salt of its own for every hash, and a match only for the PIN itself and only from a well-formed
// stored text.
TEST(StationPin, IsASaltedSlowHashThatMatchesOnlyItsPin) {
  struct Vector {
    int rounds;
    const char* hex;
  };
  const std::vector<unsigned char> salt = {'s', 'a', 'l', 't'};
  for (const Vector& v : {Vector{1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
                          Vector{2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
                          Vector{4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"}}) {
    const std::vector<unsigned char> key = Pbkdf2Sha256("password", salt, v.rounds, 32);
    std::string hex;
    for (unsigned char b : key) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    EXPECT_EQ(hex, v.hex) << v.rounds << " rounds";
  }

  const std::string stored = HashPin("4711");
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("4711"), std::string::npos) << stored;
  EXPECT_NE(HashPin("4711"), stored) << "the same PIN hashed twice gives the same text: no salt of its own";
  EXPECT_TRUE(PinMatches("4711", stored));
  for (const char* other : {"", "4712", "47111", " 4711"}) EXPECT_FALSE(PinMatches(other, stored)) << other;
  std::string tampered = stored;
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  for (const std::string& bad : {std::string(), std::string("4711"), tampered, std::string("pbkdf2-sha256$x$00$00"),
                                 std::string("md5$1$00$00")}) {
    EXPECT_FALSE(PinMatches("4711", bad)) << bad;
  }
}

// The station's boards come from its settings, in order, each once; without a list the one
// board is the window's port. The other settings have their defaults when missing, and a scan
// that is required brings its field.
// A part the station cannot program as its job asks is refused before its board is touched:
// the board sees no session at all, and the refusal says its kind and what it is about. The
// part allowed next opens the board; then the unit list it took the last row of refuses the
// next part, again without a session.
TEST_F(StationTest, ARefusedPartNeverTouchesTheBoard) {
  const std::filesystem::path trace = m_folder.path() / "trace.txt";
  const std::string port = AddBoard({.serial = {0xB0, 0, 0, 0, 1}, .trace = trace.string()});
  const auto sessions = [&trace] {
    std::ifstream in(trace);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find("host opened") != std::string::npos ? 1 : 0;
    return count;
  };
  const auto project = [this](const std::string& name, const std::string& files, const std::string& steps) {
    const std::filesystem::path path = m_folder.path() / name;
    std::ofstream(path) << "[Files]\n" << files << "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\n" << steps
                        << "\n[Device]\nDeviceNo=17\n";
    return path.string();
  };
  const std::filesystem::path eeprom = m_folder.path() / "unit.bin";
  std::ofstream(eeprom, std::ios::binary) << std::string(32, '\xFF');
  const std::string plain = project("plain.qx2", "Flash=[Unspecified]\nEeprom=" + eeprom.string(), "AutoEepromProgram=1");
  const std::string counting =
      project("counting.qx2", "Flash=[Unspecified]\nEeprom=" + eeprom.string(), "AutoEepromProgram=1\nAutoIncrement=1\nAutoIncAddress=3");
  const std::string missingFile = project("missing-file.qx2", "Flash=" + (m_folder.path() / "gone.hex").string(), "AutoFlashProgram=1");
  const std::string store = "sqlite:" + (m_folder.path() / "line.db").string();
  production::OpenStore(store)->ImportUnits("one", "one.csv", {{{production::Memory::Eeprom, 0x10, {0xAB, 0xCD}}}});

  const auto run = [&](StationJob job) {
    job.settingsPath = SettingsPath();
    job.counter = "line";
    job.station = "st";
    StationPartOutcome outcome;
    Station station({port}, SettingsPath());
    station.SkipBoardSerial();
    station.Start([&](StationBoard& board) {
      outcome = RunStationPart(board, *m_uis[0], job);
      return outcome.status();
    });
    station.Wait();
    return outcome;
  };
  struct Case {
    const char* name;
    StationJob job;
    PartRefusal kind;
    std::string said;  // in the refusal's text
  };
  const std::string nowhere = "sqlite:" + (m_folder.path() / "no-such-folder" / "line.db").string();
  const Case cases[] = {
      {"project unreadable", {.projectPath = (m_folder.path() / "none.qx2").string()}, PartRefusal::ProjectUnreadable,
       "cannot read project '" + (m_folder.path() / "none.qx2").string() + "'"},
      {"file not loaded", {.projectPath = missingFile}, PartRefusal::FileNotLoaded,
       "the project's Flash file '" + (m_folder.path() / "gone.hex").string() + "' did not load"},
      {"counts without a store", {.projectPath = counting}, PartRefusal::CountsWithoutStore, "counts a serial number"},
      {"units without a store", {.projectPath = plain, .unitList = "one"}, PartRefusal::UnitsWithoutStore,
       "the unit list 'one' needs a production store"},
      {"store unusable", {.projectPath = plain, .store = nowhere}, PartRefusal::StoreUnusable, "no-such-folder"},
      {"unknown list", {.projectPath = plain, .store = store, .unitList = "nope"}, PartRefusal::UnitListUnusable,
       "no unit list named 'nope'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StationPartOutcome outcome = run(c.job);
    ASSERT_EQ(outcome.end, StationPartEnd::Refused);
    EXPECT_EQ(outcome.refusal.kind, c.kind);
    EXPECT_NE(outcome.refusal.text.find(c.said), std::string::npos) << outcome.refusal.text;
    EXPECT_EQ(outcome.status(), 1);
  }
  EXPECT_EQ(sessions(), 0) << "a refused part opened the board";

  const StationJob withList{.projectPath = plain, .store = store, .unitList = "one"};
  StationPartOutcome outcome = run(withList);
  ASSERT_EQ(outcome.end, StationPartEnd::Done) << outcome.run.statusText << outcome.storeError;
  EXPECT_EQ(outcome.part, "ATmega8/8A");
  ASSERT_TRUE(outcome.record);
  EXPECT_EQ(outcome.record->unitRow, 1);
  const int opened = sessions();
  EXPECT_GT(opened, 0);
  outcome = run(withList);
  ASSERT_EQ(outcome.end, StationPartEnd::Refused);
  EXPECT_EQ(outcome.refusal.kind, PartRefusal::UnitsRunOut);
  EXPECT_EQ(outcome.refusal.subject, "one");
  EXPECT_EQ(outcome.refusal.text, "the unit list 'one' has no unused row left");
  EXPECT_EQ(sessions(), opened) << "the part refused for the list opened the board";
}

TEST_F(StationTest, ItsSettingsComeFromTheStationSection) {
  EXPECT_EQ(SplitBoardList(" /dev/ttyUSB0 ;COM3,, /dev/serial/by-id/usb-x-if00 ;COM3"),
            (std::vector<std::string>{"/dev/ttyUSB0", "COM3", "/dev/serial/by-id/usb-x-if00"}));
  SettingsStore settings(SettingsPath());
  StationSettings station = ReadStationSettings(settings, "COM2");
  EXPECT_EQ(station.boards, std::vector<std::string>{"COM2"});
  EXPECT_TRUE(station.sound);
  EXPECT_FALSE(station.scanner || station.requireScan || station.startOnInsert);
  EXPECT_TRUE(station.pinHash.empty());
  EXPECT_TRUE(station.units.empty());
  EXPECT_EQ(station.unitsWarn, 0);
  ASSERT_TRUE(settings.WriteString("Station", "Boards", "/dev/ttyUSB1;/dev/ttyUSB0"));
  ASSERT_TRUE(settings.WriteString("Station", "Units", " macs "));
  ASSERT_TRUE(settings.WriteInt("Station", "UnitsWarn", -5));
  ASSERT_TRUE(settings.WriteInt("Station", "RequireScan", 1));
  ASSERT_TRUE(settings.WriteInt("Station", "Sound", 0));
  ASSERT_TRUE(settings.WriteString("Station", "StartKey", "F12"));
  station = ReadStationSettings(settings, "COM2");
  EXPECT_EQ(station.boards, (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyUSB0"}));
  EXPECT_TRUE(station.requireScan && station.scanner);
  EXPECT_FALSE(station.sound);
  EXPECT_EQ(station.startKey, "F12");
  EXPECT_EQ(station.units, "macs");
  EXPECT_EQ(station.unitsWarn, 0) << "no warning below a negative count";
}

}  // namespace
}  // namespace torvu

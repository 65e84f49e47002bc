// The station view on virtual boards over pseudo-terminals: a round programs a part on each,
// every tile says how its board's part ended, the figures agree with the store, a scan reaches
// its part's record, a part put into a socket starts by itself, and leaving takes the PIN.
#include "ui/station_view.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/settings_store.h"
#include "operations/station_settings.h"
#include "operations/workbench.h"
#include "production/store.h"
#include "scripted_ui.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"
#include "sim/virtual_board.h"
#include "temp_folder.h"

namespace torvu {
namespace {

class StationViewTest : public ::testing::Test {
 protected:
  // Host bytes before a stalled board goes silent: its serial number, the look into its
  // socket, the part's connection and the start of its Flash.
  static constexpr long kStallAfter = 75;

  void SetUp() override { SetRussian(false); }
  void TearDown() override {
    SetRussian(false);
    for (auto& board : m_boards) board->Stop();
  }

  // A board whose own serial number is C0 00 00 00 `last`.
  static sim::BoardOptions Numbered(uint8_t last) {
    sim::BoardOptions options;
    options.serial = {0xC0, 0, 0, 0, last};
    return options;
  }

  // The station's settings with the boards at `ports`.
  static StationSettings Boards(std::vector<std::string> ports) {
    StationSettings station;
    station.boards = std::move(ports);
    return station;
  }

  std::string AddBoard(sim::BoardOptions options) {
    m_boards.push_back(std::make_unique<sim::VirtualBoard>(options));
    std::string error;
    EXPECT_TRUE(m_boards.back()->Start(error)) << error;
    return m_boards.back()->path();
  }

  // An ATmega8 project that programs and verifies `size` bytes of `byte` into the Flash.
  std::string WriteProject(size_t size, char byte) const {
    const std::filesystem::path image = m_folder.path() / "flash.bin";
    std::ofstream(image, std::ios::binary) << std::string(size, byte);
    const std::filesystem::path project = m_folder.path() / "station.qx2";
    std::ofstream(project) << "[Files]\nFlash=" << image.string()
                           << "\n[Settings]\nResetStrobeLength=20\nCheckSign=1\n[AutoProgram]\n"
                              "AutoFlashProgram=1\nAutoFlashVerify=1\n[Device]\nDeviceNo=17\n";
    return project.string();
  }

  // An ATmega8 project that programs `size` bytes of 0x77 into the Flash and an EEPROM whose
  // bytes 0 to 3 hold the part's serial number, counted from 100 by the store.
  std::string WriteCountingProject(size_t size) const {
    const std::filesystem::path flash = m_folder.path() / "flash.bin";
    std::ofstream(flash, std::ios::binary) << std::string(size, '\x77');
    const std::filesystem::path eeprom = m_folder.path() / "eeprom.bin";
    std::ofstream(eeprom, std::ios::binary) << std::string("\x00\x00\x00\x64", 4);
    const std::filesystem::path project = m_folder.path() / "line.qx2";
    std::ofstream(project) << "[Files]\nFlash=" << flash.string() << "\nEeprom=" << eeprom.string()
                           << "\n[Settings]\nResetStrobeLength=20\nCheckSign=1\n[AutoProgram]\n"
                              "AutoFlashProgram=1\nAutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\n"
                              "AutoIncAddress=3\n[Device]\nDeviceNo=17\n";
    return project.string();
  }

  void SetPartPresent(size_t board, bool present) {
    m_boards[board]->Inspect([present](sim::BoardModel& m) { m.SetPartPresent(present); });
  }

  std::vector<uint8_t> Flash(size_t board) {
    return m_boards[board]->Inspect([](sim::BoardModel& m) -> std::vector<uint8_t> {
      auto* avr = dynamic_cast<sim::AvrTarget*>(&m.target());
      return avr != nullptr ? avr->flash() : std::vector<uint8_t>{};
    });
  }

  // Runs a round from the Start button and lets the interface thread work until it ended.
  static void RunRound(StationView& view) {
    QTest::mouseClick(view.startButton(), Qt::LeftButton);
    ASSERT_TRUE(view.running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.running(); }, 120000)) << "the round did not end";
  }

  std::filesystem::path SettingsPath() const { return m_folder.path() / "torvu.ini"; }

  // With TORVU_STATION_SHOTS set, the view as a picture in that folder.
  static void Shoot(StationView& view, const char* name) {
    const QByteArray folder = qgetenv("TORVU_STATION_SHOTS");
    if (folder.isEmpty()) return;
    view.grab().save(QString::fromUtf8(folder) + "/" + name + (IsRussian() ? "_ru" : "") + ".png");
  }

  testing::TempFolder m_folder{"torvu-station-view"};
  std::vector<std::unique_ptr<sim::VirtualBoard>> m_boards;
};

// Two good boards: both tiles say PASS with their own serial number and the part, both parts
// are programmed, and the counts say two done. A second round from the Enter key programs two
// more.
TEST_F(StationViewTest, ARoundOnTwoBoardsPassesOnBoth) {
  const std::vector<std::string> ports = {AddBoard(Numbered(1)), AddBoard(Numbered(2))};
  StationView view(Boards(ports), WriteProject(512, '\x3C'), SettingsPath());
  view.show();
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(view.tile(i).word, "waiting");
  RunRound(view);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(ports[i]);
    const StationView::TileView tile = view.tile(i);
    EXPECT_EQ(tile.state, StationView::TileState::Pass);
    EXPECT_EQ(tile.word, "PASS");
    EXPECT_EQ(tile.serial, QString("C0 00 00 00 0%1").arg(i + 1));
    EXPECT_EQ(tile.part, "ATmega8/8A");
    EXPECT_TRUE(tile.check.isEmpty()) << tile.check.toStdString();
    const std::vector<uint8_t> flash = Flash(i);
    EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + 512, [](uint8_t b) { return b == 0x3C; }));
  }
  EXPECT_EQ(view.partsDone(), 2);
  EXPECT_EQ(view.partsFailed(), 0);

  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_TRUE(view.running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.running(); }, 120000));
  EXPECT_EQ(view.partsDone(), 4);
  EXPECT_EQ(view.tile(0).word, "PASS");
  EXPECT_EQ(view.tile(1).word, "PASS");
}

// With a production store in the settings every part of the round goes through it: each board's
// part gets a record of its own, with its port and DONE, and both tiles say PASS.
TEST_F(StationViewTest, ARoundThroughTheStoreLogsEveryBoardsPart) {
  const std::string address = "sqlite:" + (m_folder.path() / "line.db").string();
  ASSERT_TRUE(SettingsStore(SettingsPath()).WriteProductionStore(address));
  const std::vector<std::string> ports = {AddBoard(Numbered(1)), AddBoard(Numbered(2))};
  StationView view(Boards(ports), WriteProject(256, '\x11'), SettingsPath());
  view.show();
  RunRound(view);
  EXPECT_EQ(view.tile(0).word, "PASS") << view.tile(0).check.toStdString();
  EXPECT_EQ(view.tile(1).word, "PASS") << view.tile(1).check.toStdString();
  std::vector<production::LogRecord> records =
      production::OpenStore(address, production::Access::Read)->Records(production::LogQuery{});
  ASSERT_EQ(records.size(), 2u);
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.port < b.port; });
  std::vector<std::string> sorted = ports;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(records[i].port, sorted[i]);
    EXPECT_EQ(records[i].part, "ATmega8/8A");
    EXPECT_EQ(records[i].result, production::PartResult::Done);
  }
}

// Cancel while a board transfers stops every board: the transferring board's tile says FAIL
// and that the station cancelled it, and the board answers the next round as before.
TEST_F(StationViewTest, CancelStopsTheRoundAndTheNextRoundRuns) {
  sim::BoardOptions paced = Numbered(1);
  paced.pace = true;
  const std::vector<std::string> ports = {AddBoard(paced)};
  StationView view(Boards(ports), WriteProject(8 * 1024, '\x33'), SettingsPath());
  view.show();
  QTest::keyClick(&view, Qt::Key_Space);
  ASSERT_TRUE(view.running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.tile(0).percent > 0; }, 60000)) << "the transfer did not begin";
  QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.running(); }, 60000));
  EXPECT_EQ(view.tile(0).word, "FAIL");
  EXPECT_EQ(view.tile(0).check, "Cancelled at the station");
  EXPECT_EQ(view.partsFailed(), 1);
  RunRound(view);
  EXPECT_EQ(view.tile(0).word, "PASS") << view.tile(0).check.toStdString();
  EXPECT_EQ(view.partsDone(), 1);
}

// Four boards, one of which stops answering in the middle of its part: its tile says FAIL,
// names the step and says what to check; the other three parts are programmed and their tiles
// say PASS, the stalled board holding none of them back. The round ends with the FAIL sound. In
// either language.
TEST_F(StationViewTest, AStalledBoardFailsAndTheOthersPass) {
  struct Language {
    bool russian;
    const char* waiting;
    const char* pass;
    const char* fail;
    const char* step;
  };
  const Language languages[] = {
      {false, "waiting", "PASS", "FAIL", "Program Flash"},
      {true, "ожидание", "ГОДНА", "БРАК", "Программирование Flash"},
  };
  const std::string project = WriteProject(512, '\x5A');
  for (const Language& language : languages) {
    SCOPED_TRACE(language.russian ? "Russian" : "English");
    SetRussian(language.russian);
    // The serial number is read first, then the socket looked into; the part stops after its
    // Flash has begun.
    sim::BoardOptions silent = Numbered(4);
    silent.faults.silentAfter = kStallAfter;
    const size_t first = m_boards.size();
    const std::vector<std::string> ports = {AddBoard(Numbered(1)), AddBoard(Numbered(2)), AddBoard(Numbered(3)),
                                            AddBoard(silent)};
    StationView view(Boards(ports), project, SettingsPath());
    std::vector<bool> sounds;
    view.SetSoundHook([&sounds](bool pass) { sounds.push_back(pass); });
    view.show();
    EXPECT_EQ(view.tile(3).word, QString::fromUtf8(language.waiting));
    Shoot(view, "station_idle");
    QTest::mouseClick(view.startButton(), Qt::LeftButton);
    ASSERT_TRUE(view.running());
    if (QTest::qWaitFor([&] { return view.tile(0).percent > 0 && view.running(); }, 20000)) {
      Shoot(view, "station_programming");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.running(); }, 120000)) << "the round did not end";
    for (size_t i = 0; i < 3; ++i) {
      const StationView::TileView good = view.tile(i);
      EXPECT_EQ(good.state, StationView::TileState::Pass) << good.check.toStdString();
      EXPECT_EQ(good.word, QString::fromUtf8(language.pass));
      const std::vector<uint8_t> flash = Flash(first + i);
      EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + 512, [](uint8_t b) { return b == 0x5A; }));
    }
    const StationView::TileView stalled = view.tile(3);
    EXPECT_EQ(stalled.state, StationView::TileState::Fail);
    EXPECT_EQ(stalled.word, QString::fromUtf8(language.fail));
    EXPECT_EQ(stalled.serial, "C0 00 00 00 04");
    EXPECT_EQ(stalled.step, QString::fromUtf8(language.step));
    EXPECT_FALSE(stalled.check.isEmpty());
    EXPECT_EQ(view.partsDone(), 3);
    EXPECT_EQ(view.partsFailed(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sounds.empty() && !sounds.back(); }, 5000)) << "no FAIL sound";
    Shoot(view, "station_mixed");
  }
}

// A board whose socket is empty says "no part", not FAIL, and counts neither way; the board
// beside it programs its part. No number is taken for the empty socket.
TEST_F(StationViewTest, AnEmptySocketSaysNoPartAndCountsNeitherWay) {
  sim::BoardOptions empty = Numbered(2);
  empty.noPart = true;
  const std::vector<std::string> ports = {AddBoard(Numbered(1)), AddBoard(empty)};
  StationView view(Boards(ports), WriteProject(256, '\x42'), SettingsPath());
  view.show();
  RunRound(view);
  EXPECT_EQ(view.tile(0).word, "PASS") << view.tile(0).check.toStdString();
  const StationView::TileView none = view.tile(1);
  EXPECT_EQ(none.state, StationView::TileState::NoPart);
  EXPECT_EQ(none.word, "no part");
  EXPECT_NE(none.check.indexOf("insert one"), -1) << none.check.toStdString();
  EXPECT_EQ(view.partsDone(), 1);
  EXPECT_EQ(view.partsFailed(), 0);
  Shoot(view, "station_no_part");
}

// With a store, the figures under the tiles are the store's: the next serial number shown is
// the one the next part gets, the counts are those of its records, and each tile shows the
// last number its board's part got. A scan ends with Enter without starting a round; one
// taken while a round runs waits for the next part, which records it.
TEST_F(StationViewTest, FiguresComeFromTheStoreAndAScanReachesItsPart) {
  const std::string address = "sqlite:" + (m_folder.path() / "line.db").string();
  ASSERT_TRUE(SettingsStore(SettingsPath()).WriteProductionStore(address));
  const std::vector<std::string> ports = {AddBoard(Numbered(1)), AddBoard(Numbered(2))};
  StationSettings station = Boards(ports);
  station.scanner = true;
  StationView view(station, WriteCountingProject(256), SettingsPath());
  view.show();
  const auto figuresRead = [&view] {
    return QTest::qWaitFor([&view] { return view.figures().read; }, 30000);
  };
  ASSERT_TRUE(figuresRead());
  EXPECT_EQ(view.figures().next, 100) << "before the first part: the image's number";

  QLineEdit* field = view.scanField();
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, "LOT-1");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(view.running()) << "the scanner's Enter started a round";
  EXPECT_EQ(view.queuedScans(), 1u);
  QTest::keyClick(field, Qt::Key_Space);  // the foot switch on the empty field
  ASSERT_TRUE(view.running());
  QTest::keyClicks(field, "LOT-2");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(view.queuedScans(), 1u) << "the scan during the round was not kept for the next part";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.running(); }, 120000));
  ASSERT_TRUE(figuresRead());
  const long long shownNext = *view.figures().next;
  EXPECT_EQ(shownNext, 102);

  RunRound(view);
  ASSERT_TRUE(figuresRead());
  const std::vector<production::LogRecord> records =
      production::OpenStore(address, production::Access::Read)->Records(production::LogQuery{});
  ASSERT_EQ(records.size(), 4u);
  int done = 0;
  long long secondRoundFirst = 1000000;
  for (size_t r = 0; r < records.size(); ++r) {
    const production::LogRecord& record = records[r];
    SCOPED_TRACE(record.port + " " + std::to_string(record.eepromSerial.value_or(-1)));
    done += record.result == production::PartResult::Done ? 1 : 0;
    const bool firstBoard = record.port == ports[0];
    const bool secondRound = r >= 2;
    if (secondRound) secondRoundFirst = std::min<long long>(secondRoundFirst, record.eepromSerial.value_or(0));
    EXPECT_EQ(record.scan, firstBoard ? (secondRound ? "LOT-2" : "LOT-1") : "");
  }
  EXPECT_EQ(secondRoundFirst, shownNext) << "the next number shown is not the one the next part got";
  const StationView::Figures& figures = view.figures();
  EXPECT_EQ(figures.doneSinceOpen, done);
  EXPECT_EQ(figures.failedSinceOpen, 4 - done);
  EXPECT_EQ(figures.doneToday, done);
  EXPECT_EQ(figures.next, 104);
  EXPECT_EQ(view.partsDone(), done);
  Shoot(view, "station_store");
  for (size_t i = 0; i < 2; ++i) {
    const auto last = std::find_if(records.rbegin(), records.rend(), [&](const auto& r) { return r.port == ports[i]; });
    EXPECT_EQ(view.tile(i).lastNumber, QString::number(last->eepromSerial.value_or(-1)));
  }
}

// A unit list from the station's settings ([Station] Units, UnitsWarn): every part takes a row of
// its own, whose MAC address its chip holds at EEPROM 0x10 beside the number its record names;
// the part that leaves fewer rows than UnitsWarn says so under PASS. A list with one row left
// for two boards programs one part and fails the other, taking nothing; a list that has run out
// refuses each part before its board is touched (an empty socket is not even looked into), in
// either language.
TEST_F(StationViewTest, EachPartTakesAUnitRowUntilTheListRunsOut) {
  const std::string address = "sqlite:" + (m_folder.path() / "line.db").string();
  const std::vector<std::vector<uint8_t>> macs = {
      {0x02, 0x11, 0x22, 0x33, 0x44, 0x01}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x02}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x03}};
  {
    std::vector<std::vector<production::UnitField>> rows;
    for (const auto& mac : macs) rows.push_back({{production::Memory::Eeprom, 0x10, mac}});
    production::OpenStore(address)->ImportUnits("macs", "macs.csv", rows);
  }
  const std::vector<std::string> ports = {AddBoard(Numbered(1)), AddBoard(Numbered(2))};
  {
    SettingsStore settings(SettingsPath());
    ASSERT_TRUE(settings.WriteProductionStore(address));
    ASSERT_TRUE(settings.WriteString("Station", "Boards", ports[0] + ";" + ports[1]));
    ASSERT_TRUE(settings.WriteString("Station", "Units", "macs"));
    ASSERT_TRUE(settings.WriteInt("Station", "UnitsWarn", 2));
  }
  // An EEPROM of 32 bytes counted from 100 in its bytes 0 to 3, room for the address at 0x10.
  const std::filesystem::path eeprom = m_folder.path() / "units.bin";
  std::ofstream(eeprom, std::ios::binary) << std::string("\x00\x00\x00\x64", 4) << std::string(28, '\xFF');
  const std::filesystem::path project = m_folder.path() / "units.qx2";
  std::ofstream(project) << "[Files]\nFlash=[Unspecified]\nEeprom=" << eeprom.string()
                         << "\n[Settings]\nResetStrobeLength=20\nCheckSign=1\n[AutoProgram]\n"
                            "AutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=3\n[Device]\nDeviceNo=17\n";
  const auto chipEeprom = [this](size_t board) {
    return m_boards[board]->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).eeprom(); });
  };
  const auto records = [&address] { return production::OpenStore(address, production::Access::Read)->Records({}); };

  StationView view(ReadStationSettings(SettingsStore(SettingsPath()), "COM1"), project.string(), SettingsPath());
  view.show();
  ASSERT_EQ(view.tileCount(), 2u);
  RunRound(view);
  std::vector<production::LogRecord> logged = records();
  ASSERT_EQ(logged.size(), 2u) << view.tile(0).check.toStdString() << "\n" << view.tile(1).check.toStdString();
  for (const production::LogRecord& record : logged) {
    SCOPED_TRACE(record.port);
    ASSERT_EQ(record.result, production::PartResult::Done) << record.status;
    ASSERT_TRUE(record.unitRow && record.eepromSerial);
    const size_t board = record.port == ports[0] ? 0 : 1;
    const std::vector<uint8_t> chip = chipEeprom(board);
    EXPECT_EQ(std::vector<uint8_t>(chip.begin() + 0x10, chip.begin() + 0x16), macs.at(static_cast<size_t>(*record.unitRow - 1)));
    EXPECT_EQ(static_cast<int64_t>(chip[3]), *record.eepromSerial) << "the chip holds the number its record names";
    // Row 2 left one row: fewer than two.
    const StationView::TileView tile = view.tile(board);
    EXPECT_EQ(tile.state, StationView::TileState::Pass);
    EXPECT_EQ(tile.check.toStdString(), *record.unitRow == 2 ? "Unit list 'macs': 1 unused row(s) left" : "");
  }
  EXPECT_NE(logged[0].unitRow, logged[1].unitRow);

  // One row for two boards: one part gets it, the other fails without a row or a number.
  RunRound(view);
  EXPECT_EQ(view.partsDone(), 3);
  EXPECT_EQ(view.partsFailed(), 1);
  logged = records();
  ASSERT_EQ(logged.size(), 3u) << "the part without a row has no record";
  EXPECT_EQ(logged[2].unitRow, 3);
  const size_t without = logged[2].port == ports[0] ? 1 : 0;
  EXPECT_EQ(view.tile(without).state, StationView::TileState::Fail);
  EXPECT_NE(view.tile(without).check.indexOf("has no unused row left"), -1) << view.tile(without).check.toStdString();

  // Run out: refused before the boards are touched, the empty socket included.
  struct Language {
    bool russian;
    const char* check;
  };
  const Language languages[] = {
      {false, "Unit list 'macs' has no unused row left: import more rows or name another list; nothing was programmed"},
      {true, "В списке изделий 'macs' не осталось неиспользованных строк: импортируйте новые строки или укажите "
             "другой список; ничего не запрограммировано"},
  };
  SetPartPresent(without, false);
  const std::vector<uint8_t> before[] = {chipEeprom(0), chipEeprom(1)};
  for (const Language& language : languages) {
    SCOPED_TRACE(language.russian ? "Russian" : "English");
    SetRussian(language.russian);
    RunRound(view);
    for (size_t i = 0; i < 2; ++i) {
      const StationView::TileView tile = view.tile(i);
      EXPECT_EQ(tile.state, StationView::TileState::Fail) << i;
      EXPECT_EQ(tile.check.toStdString(), language.check) << i;
      EXPECT_EQ(chipEeprom(i), before[i]) << i;
    }
  }
  EXPECT_EQ(records().size(), 3u);
  const production::UnitCounts counts = production::OpenStore(address)->CountUnits("macs");
  EXPECT_EQ(counts.used, 3);
  EXPECT_EQ(counts.reserved + counts.spoiled + counts.unused, 0);
  EXPECT_EQ(production::OpenStore(address)->Numbers("units", production::Memory::Eeprom).size(), 3u)
      << "no number was taken for a refused part";
}

// With start-on-insert an idle board is looked at a few times a second: an empty socket starts
// nothing; a part put in is programmed once, and not again while it stays; taken out and put
// back, it is programmed again.
TEST_F(StationViewTest, APartPutIntoTheSocketStartsOnceUntilItIsTakenOut) {
  sim::BoardOptions empty = Numbered(1);
  empty.noPart = true;
  empty.trace = (m_folder.path() / "trace.txt").string();
  const std::vector<std::string> ports = {AddBoard(empty)};
  StationSettings station = Boards(ports);
  station.startOnInsert = true;
  const auto opened = std::chrono::steady_clock::now();
  StationView view(station, WriteProject(256, '\x24'), SettingsPath());
  view.show();
  QTest::qWait(1200);
  EXPECT_EQ(view.partsDone() + view.partsFailed(), 0);
  EXPECT_EQ(view.tile(0).state, StationView::TileState::Waiting);
  // Every look is one session of the board's port.
  std::ifstream trace(empty.trace);
  int looks = 0;
  for (std::string line; std::getline(trace, line);) looks += line.find("host opened") != std::string::npos ? 1 : 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
  EXPECT_GE(looks, 1);
  EXPECT_LE(looks, 4 * seconds + 1) << looks << " looks in " << seconds << " s";

  SetPartPresent(0, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.partsDone() == 1; }, 30000)) << view.tile(0).check.toStdString();
  EXPECT_EQ(view.tile(0).state, StationView::TileState::Pass);
  const std::vector<uint8_t> flash = Flash(0);
  EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + 256, [](uint8_t b) { return b == 0x24; }));
  QTest::qWait(1500);
  EXPECT_EQ(view.partsDone(), 1) << "the part in the socket was programmed again";
  EXPECT_EQ(view.tile(0).state, StationView::TileState::Pass) << "PASS stays until the next part starts";

  SetPartPresent(0, false);
  QTest::qWait(1000);
  EXPECT_EQ(view.partsDone() + view.partsFailed(), 1);
  SetPartPresent(0, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.partsDone() == 2; }, 30000)) << view.tile(0).check.toStdString();
}

// Leaving asks first. With a PIN in the settings only the PIN lets the person out: no answer
// or a wrong PIN keeps the view open and says so. Without one, a yes is enough.
TEST_F(StationViewTest, LeavingTakesThePinWhenOneIsSet) {
  const std::vector<std::string> ports = {AddBoard(Numbered(1))};
  const std::string project = WriteProject(16, '\x01');
  struct Case {
    const char* pin;  // the station's PIN; empty: none
    std::vector<std::optional<QString>> answers;
  };
  const Case cases[] = {
      {"4711", {std::nullopt, QString("1234"), QString("4711")}},
      {"", {std::nullopt, QString()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    StationSettings station = Boards(ports);
    if (*c.pin != '\0') station.pinHash = HashPin(c.pin);
    StationView view(station, project, SettingsPath());
    size_t asked = 0;
    std::vector<bool> pinAsked;
    view.SetLeaveQuestion([&](bool pin) {
      pinAsked.push_back(pin);
      return c.answers.at(asked++);
    });
    view.show();
    for (size_t k = 0; k + 1 < c.answers.size(); ++k) {
      QTest::keyClick(&view, Qt::Key_Escape);
      EXPECT_TRUE(view.isVisible()) << "left after answer " << k;
    }
    view.close();
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(asked, c.answers.size());
    EXPECT_EQ(pinAsked, std::vector<bool>(c.answers.size(), *c.pin != '\0'));
  }
}

// Every board loads the project from its file: a project never saved, or one with changes not
// saved, is refused with a box and no view opens.
TEST_F(StationViewTest, TheCommandRefusesAProjectNotAsSaved) {
  testing::ScriptedUserInterface ui;
  SettingsStore settings(SettingsPath());
  Workbench window(ui, settings);
  EXPECT_FALSE(RunStationCommand(nullptr, window, ui));
  ASSERT_EQ(ui.boxTexts().size(), 1u);
  EXPECT_NE(ui.boxTexts()[0].find("save the project first"), std::string::npos) << ui.boxTexts()[0];

  const std::string project = WriteProject(16, '\x01');
  ASSERT_TRUE(window.project().LoadProject(project));
  window.project().MarkModified();
  EXPECT_FALSE(RunStationCommand(nullptr, window, ui));
  ASSERT_EQ(ui.boxTexts().size(), 2u);
  EXPECT_NE(ui.boxTexts()[1].find(project + "' has unsaved changes"), std::string::npos) << ui.boxTexts()[1];
}

}  // namespace
}  // namespace torvu

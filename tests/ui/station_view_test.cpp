// The station view on two virtual boards over pseudo-terminals: a round programs a part on
// each, and every tile says how its board's part ended.
#include "ui/station_view.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/settings_store.h"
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
  StationView view(ports, WriteProject(512, '\x3C'), SettingsPath());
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
  StationView view(ports, WriteProject(256, '\x11'), SettingsPath());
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
  StationView view(ports, WriteProject(8 * 1024, '\x33'), SettingsPath());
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

// One board stops answering in the middle of its part: its tile says FAIL, names the step and
// says what to check; the other board's part is programmed and its tile says PASS. In either
// language.
TEST_F(StationViewTest, AStalledBoardFailsAndTheOtherPasses) {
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
    // The serial number is read first (some 20 host bytes); the part stops after it has begun.
    sim::BoardOptions silent = Numbered(2);
    silent.faults.silentAfter = 45;
    const std::vector<std::string> ports = {AddBoard(Numbered(1)), AddBoard(silent)};
    StationView view(ports, project, SettingsPath());
    view.show();
    EXPECT_EQ(view.tile(1).word, QString::fromUtf8(language.waiting));
    Shoot(view, "station_idle");
    RunRound(view);
    const StationView::TileView good = view.tile(0);
    EXPECT_EQ(good.state, StationView::TileState::Pass);
    EXPECT_EQ(good.word, QString::fromUtf8(language.pass));
    const StationView::TileView stalled = view.tile(1);
    EXPECT_EQ(stalled.state, StationView::TileState::Fail);
    EXPECT_EQ(stalled.word, QString::fromUtf8(language.fail));
    EXPECT_EQ(stalled.serial, "C0 00 00 00 02");
    EXPECT_EQ(stalled.step, QString::fromUtf8(language.step));
    EXPECT_FALSE(stalled.check.isEmpty());
    EXPECT_EQ(view.partsDone(), 1);
    EXPECT_EQ(view.partsFailed(), 1);
    const std::vector<uint8_t> flash = Flash(m_boards.size() - 2);
    EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + 512, [](uint8_t b) { return b == 0x5A; }));
    Shoot(view, "station_mixed");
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

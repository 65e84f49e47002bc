#include "ui/window_commands.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QTimer>
#include <array>
#include <functional>

#include "app/message_ids.h"
#include "app/messages.h"
#include "production/store.h"
#include "scripted_ui.h"
#include "ui/dialog_builder.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/main_menu.h"
#include "ui/resizing_dialog.h"
#include "ui/small_dialogs.h"
#include "ui/translate_window.h"
#include "ui/window_rules.h"

namespace torvu {
namespace {

// Acts on the next modal dialog once it is open: `act` gets the dialog, then `button` (1 OK,
// 2 Cancel) is pressed.
void OnNextDialog(std::function<void(QWidget*)> act, int button) {
  QTimer::singleShot(0, [act, button] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    if (act) act(dialog);
    QTest::mouseClick(FindControlAs<QPushButton>(dialog, button), Qt::LeftButton);
  });
}

void Tick(QWidget* dialog, int id) {
  auto* radio = FindControlAs<QRadioButton>(dialog, id);
  QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
}

class SettingsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    path = (folder.path() + "/torvu.ini").toStdString();
  }
  void TearDown() override { SetRussian(false); }

  QTemporaryDir folder;
  std::filesystem::path path;
};

TEST_F(SettingsCommandTest, BoardSettingsShowsStoredPortAndWritesTheChoice) {
  SettingsStore settings(path);
  settings.WritePortAndSpeed(15, 2);
  BoardConnectionSettings connect;
  int shownPort = 0;
  OnNextDialog(
      [&](QWidget* d) {
        shownPort = ControlText(FindControl(d, 3005)).toInt();
        Tick(d, 1055);
      },
      layouts::kIdOk);
  EXPECT_TRUE(RunBoardSettingsCommand(nullptr, settings, connect));
  EXPECT_EQ(shownPort, 15);
  EXPECT_EQ(connect.com, 15);
  EXPECT_EQ(connect.highSpeed, 0);
  const BoardConnectionSettings stored = SettingsStore(path).ReadConnect();
  EXPECT_EQ(stored.com, 15);
  EXPECT_EQ(stored.highSpeed, 0);

  // A path typed for the port goes into the port table, and shows again the next time.
  QString shownPath;
  OnNextDialog(
      [&](QWidget* d) {
        auto* box = FindControlAs<QComboBox>(d, 3005);
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), "/dev/pts/41");
      },
      layouts::kIdOk);
  EXPECT_TRUE(RunBoardSettingsCommand(nullptr, settings, connect));
  EXPECT_EQ(connect.com, 15);
  EXPECT_EQ(SettingsStore(path).PortPath(15), "/dev/pts/41");
  OnNextDialog([&](QWidget* d) { shownPath = ControlText(FindControl(d, 3005)); }, layouts::kIdCancel);
  EXPECT_FALSE(RunBoardSettingsCommand(nullptr, settings, connect));
  EXPECT_EQ(shownPath, "/dev/pts/41");
}

TEST_F(SettingsCommandTest, BoardSettingsCancelKeepsTheStoredValues) {
  SettingsStore settings(path);
  settings.WritePortAndSpeed(4, 1);
  BoardConnectionSettings connect;
  connect.com = 9;  // whatever the window held before
  OnNextDialog([](QWidget* d) { Tick(d, 1056); }, layouts::kIdCancel);
  EXPECT_FALSE(RunBoardSettingsCommand(nullptr, settings, connect));
  EXPECT_EQ(connect.com, 4);
  EXPECT_EQ(connect.highSpeed, 1);
  EXPECT_EQ(SettingsStore(path).ReadConnect().com, 4);
}

TEST_F(SettingsCommandTest, FirstRunAsksAndStoresCom1LowSpeed) {
  SettingsStore settings(path);
  BoardConnectionSettings connect = settings.ReadConnect();
  ASSERT_EQ(connect.com, 0);
  OnNextDialog({}, layouts::kIdOk);
  AskPortOnFirstRun(nullptr, settings, connect);
  EXPECT_EQ(connect.com, 1);
  EXPECT_EQ(connect.highSpeed, 0);
  SettingsStore reread(path);
  EXPECT_EQ(reread.ReadConnect().com, 1);
  EXPECT_EQ(reread.ReadInt("Connect", "HighSpeed", -1), 0);
  EXPECT_EQ(reread.ReadInt("Language", "Russian", -1), 0);
}

TEST_F(SettingsCommandTest, FirstRunCancelledLeavesNoPortAndKnownPortAsksNothing) {
  SettingsStore settings(path);
  BoardConnectionSettings connect;
  OnNextDialog({}, layouts::kIdCancel);
  AskPortOnFirstRun(nullptr, settings, connect);
  EXPECT_EQ(connect.com, 0);
  EXPECT_EQ(SettingsStore(path).ReadInt("Connect", "COM", -1), 0);

  // With a port chosen no dialog opens; the Russian flag is written back as 1.
  connect.com = 3;
  SetRussian(true);
  AskPortOnFirstRun(nullptr, settings, connect);
  EXPECT_EQ(SettingsStore(path).ReadInt("Connect", "COM", -1), 3);
  EXPECT_EQ(SettingsStore(path).ReadInt("Language", "Russian", -1), 1);
}

TEST_F(SettingsCommandTest, AdvancedBoardSettingsWritesTheDelaysOnOkOnly) {
  SettingsStore settings(path);
  settings.WriteSpecials({1, 2, 3, 4});
  BoardConnectionSettings connect;
  OnNextDialog([](QWidget* d) { FindControlAs<QLineEdit>(d, 1078)->setText("250"); }, layouts::kIdOk);
  EXPECT_TRUE(RunAdvancedBoardSettingsCommand(nullptr, settings, connect));
  EXPECT_EQ(connect.special, (std::array<int, 4>{1, 2, 250, 4}));
  EXPECT_EQ(SettingsStore(path).ReadConnect().special, (std::array<int, 4>{1, 2, 250, 4}));

  OnNextDialog([](QWidget* d) { FindControlAs<QLineEdit>(d, 1076)->setText("7"); }, layouts::kIdCancel);
  EXPECT_FALSE(RunAdvancedBoardSettingsCommand(nullptr, settings, connect));
  EXPECT_EQ(SettingsStore(path).ReadConnect().special, (std::array<int, 4>{1, 2, 250, 4}));
}

// The Production Store dialog writes the address on OK only, and refuses one that carries a
// password: the settings file keeps no secret.
TEST_F(SettingsCommandTest, ProductionStoreIsKeptWithoutAPassword) {
  SettingsStore settings(path);
  const int edit = ids::production_store::kStoreEdit;
  OnNextDialog([&](QWidget* d) { FindControlAs<QLineEdit>(d, edit)->setText("  sqlite:/srv/line.db "); }, layouts::kIdOk);
  EXPECT_TRUE(RunProductionStoreCommand(nullptr, settings));
  EXPECT_EQ(SettingsStore(path).ReadProductionStore(), "sqlite:/srv/line.db");

  QString warning;
  OnNextDialog(
      [&](QWidget* d) {
        FindControlAs<QLineEdit>(d, edit)->setText("postgresql://line:s3cret@db.example/line");
        // OK opens the warning; it is read and closed, then the dialog is cancelled.
        QTimer::singleShot(0, [&warning, d] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          ASSERT_NE(box, nullptr);
          warning = box->text();
          box->accept();
          QTimer::singleShot(0, [d] { QTest::mouseClick(FindControlAs<QPushButton>(d, layouts::kIdCancel), Qt::LeftButton); });
        });
      },
      layouts::kIdOk);
  EXPECT_FALSE(RunProductionStoreCommand(nullptr, settings));
  EXPECT_EQ(warning.toStdString(), LookupMessage(2081));
  EXPECT_EQ(SettingsStore(path).ReadProductionStore(), "sqlite:/srv/line.db");

  struct Case {
    const char* address;
    bool password;
  };
  const Case cases[] = {
      {"postgresql://line:s3cret@db/line", true},       {"postgresql://db/line?user=x&password=y", true},
      {"postgresql://line@db:5432/line", false},        {"postgres://db/line?host=/run/postgresql", false},
      {"sqlite:/srv/a:b@c.db", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressHoldsPassword(c.address), c.password) << c.address;
}

// Production Log shows the store's records with a summary, in either language, and saves them
// as the CSV that torvu-cli log --csv writes; without a store a box says where to set one.
TEST_F(SettingsCommandTest, ProductionLogShowsAndSavesTheStoresRecords) {
  SettingsStore settings(path);
  testing::ScriptedUserInterface ui;
  EXPECT_FALSE(RunProductionLogCommand(nullptr, settings, ui));
  ASSERT_EQ(ui.boxTexts().size(), 1u);
  EXPECT_EQ(ui.boxTexts()[0], LookupMessage(msg::kNoProductionStore));

  const std::string address = "sqlite:" + (folder.path() + "/line.db").toStdString();
  settings.WriteProductionStore(address);
  std::vector<production::LogRecord> records(3);
  for (int i = 0; i < 3; ++i) {
    records[i].time = "2026-12-17T08:0" + std::to_string(i) + ":00Z";
    records[i].station = "bench-1";
    records[i].port = "/dev/ttyUSB0";
    records[i].part = "ATmega8/8A";
    records[i].eepromSerial = 100 + i;
    records[i].counter = "line";
    records[i].status = i == 1 ? "Autoprogram: ERROR verifying Eeprom" : "Autoprogram: DONE (4 Eeprom bytes programmed)";
    records[i].result = i == 1 ? production::PartResult::Failed : production::PartResult::Done;
  }
  records[2].station = "bench, \"east\"";  // quoted in the CSV
  {
    const std::unique_ptr<production::Store> store = production::OpenStore(address);
    for (const production::LogRecord& r : records) store->Log(r);
  }

  const std::string saved = (folder.path() + "/log.csv").toStdString();
  ui.AnswerFileName(saved);
  OnNextDialog(
      [&](QWidget* d) {
        EXPECT_EQ(ControlText(FindControl(d, CProductionLogDlg::kSummary)).toStdString(),
                  address + ": 3 part(s) in the log, 2 done, 1 failed, 0 cancelled");
        auto* table = FindControlAs<QTableView>(d, CProductionLogDlg::kTable);
        ASSERT_EQ(table->model()->rowCount(), 3);
        EXPECT_EQ(table->model()->headerData(6, Qt::Horizontal).toString(), "EEPROM No.");
        EXPECT_EQ(table->model()->index(1, 6).data().toString(), "101");
        EXPECT_EQ(table->model()->index(1, 7).data().toString(), "failed");
        EXPECT_EQ(table->model()->index(2, 4).data().toString(), "line");
        QTest::mouseClick(FindControlAs<QPushButton>(d, CProductionLogDlg::kSaveCsv), Qt::LeftButton);
      },
      layouts::kIdOk);
  EXPECT_TRUE(RunProductionLogCommand(nullptr, settings, ui));
  QFile csv(QString::fromStdString(saved));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll().toStdString(), production::LogCsv(records));

  SetRussian(true);
  OnNextDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Производственный журнал");
        auto* table = FindControlAs<QTableView>(d, CProductionLogDlg::kTable);
        EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "Время");
      },
      layouts::kIdOk);
  EXPECT_TRUE(RunProductionLogCommand(nullptr, settings, ui));

  // A store that cannot be read: a box names it, and no dialog opens.
  settings.WriteProductionStore("sqlite:" + (folder.path() + "/no/such/folder/line.db").toStdString());
  EXPECT_FALSE(RunProductionLogCommand(nullptr, settings, ui));
  EXPECT_NE(ui.boxTexts().back().find("/no/such/folder/line.db"), std::string::npos) << ui.boxTexts().back();
}

// The log shows times in local time, marks the parts that did not end with DONE, and filters by a
// local time on and by counter: the summary and Save as CSV follow what is shown. A time that
// is no time is said, and filters nothing.
TEST(ProductionLogDialogTest, ShowsLocalTimesMarksFailuresAndFilters) {
  const QByteArray oldZone = qgetenv("TZ");
  qputenv("TZ", "UTC-3");  // three hours ahead of UTC, no daylight saving time
  tzset();
  std::vector<production::LogRecord> records(4);
  const char* counters[] = {"line", "other", "line", "line"};
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].time = "2026-12-17T0" + std::to_string(6 + i) + ":30:00Z";
    records[i].counter = counters[i];
    records[i].result = i == 2 ? production::PartResult::Failed : production::PartResult::Done;
  }
  testing::ScriptedUserInterface ui;
  CProductionLogDlg log("sqlite:/tmp/line.db", records, ui, nullptr, "2026-12-17T07:00:00Z", "line");
  auto* table = FindControlAs<QTableView>(&log, CProductionLogDlg::kTable);
  auto* since = FindControlAs<QLineEdit>(&log, CProductionLogDlg::kSince);
  auto* counter = FindControlAs<QComboBox>(&log, CProductionLogDlg::kCounter);
  const auto times = [&log] {
    std::string all;
    for (const auto& r : log.shown()) all += r.time.substr(11, 2);
    return all;
  };
  EXPECT_EQ(since->text(), "2026-12-17 10:00");
  EXPECT_EQ(counter->currentText(), "line");
  EXPECT_EQ(times(), "0809");
  EXPECT_EQ(table->model()->index(0, 0).data().toString(), "2026-12-17 11:30:00");
  EXPECT_TRUE(table->model()->index(0, 3).data(Qt::BackgroundRole).isValid()) << "the failed part is not marked";
  EXPECT_EQ(table->model()->index(1, 0).data(Qt::BackgroundRole), QVariant());
  EXPECT_EQ(ControlText(FindControl(&log, CProductionLogDlg::kSummary)).toStdString(),
            "sqlite:/tmp/line.db: 2 part(s) in the log, 1 done, 1 failed, 0 cancelled");

  counter->setCurrentIndex(counter->findText(QString::fromUtf8(LookupMessage(msg::kAllCounters))));
  EXPECT_EQ(times(), "070809");
  since->setText("2026-12-17");
  emit since->editingFinished();
  EXPECT_EQ(times(), "06070809");
  since->setText("2026-12-17 12:30");
  emit since->editingFinished();
  EXPECT_EQ(times(), "09");
  since->setText("yesterday");
  emit since->editingFinished();
  EXPECT_EQ(times(), "06070809");
  EXPECT_NE(ControlText(FindControl(&log, CProductionLogDlg::kSummary)).toStdString().find("'yesterday' is no time"),
            std::string::npos);
  if (oldZone.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", oldZone);
  }
  tzset();
}

TEST(LanguageCommandTest, SwitchesAndTranslatesTheMainWindow) {
  QScopedPointer<CResizingDialog> window(new CResizingDialog(layouts::kMainWindowLayout));
  window->SetMenuBar(BuildMainMenu({}, window.data()));
  OnNextDialog([](QWidget* d) { Tick(d, 1126); }, layouts::kIdOk);
  EXPECT_TRUE(RunLanguageCommand(window.data()));
  EXPECT_TRUE(IsRussian());
  EXPECT_EQ(TopLevelMenuActions(FindMenuBar(window.data()))[0]->text(), "&Проект");
  EXPECT_EQ(ControlText(FindControl(window.data(), 1013)), "Чтение Flash");

  OnNextDialog([](QWidget* d) { Tick(d, 1125); }, layouts::kIdCancel);
  EXPECT_FALSE(RunLanguageCommand(window.data()));
  EXPECT_TRUE(IsRussian());
  SetRussian(false);
}

TEST(MainMenuTest, RecentProjectsReplaceThePlaceholder) {
  QWidget window;
  const std::array<std::string, 8> recent = {"/p/a.qx2", "/p/R&D.qx2", "[Unspecified]", "/p/never.qx2",
                                             "[Unspecified]", "[Unspecified]", "[Unspecified]", "[Unspecified]"};
  QMenuBar* bar = BuildMainMenu(recent, &window);
  EXPECT_EQ(FindMenuCommand(bar, layouts::kRecentPlaceholderCommand), nullptr);
  ASSERT_NE(FindMenuCommand(bar, 32801), nullptr);
  EXPECT_EQ(FindMenuCommand(bar, 32801)->text(), "/p/a.qx2");
  EXPECT_EQ(FindMenuCommand(bar, 32802)->text(), "/p/R&&D.qx2");
  EXPECT_EQ(FindMenuCommand(bar, 32803), nullptr) << "the list ends at the first empty entry";
  // The items stand where the placeholder stood: after Auto-program, Production Station and
  // their separator.
  const QList<QAction*> project = TopLevelMenuActions(bar)[0]->menu()->actions();
  const int first = static_cast<int>(project.indexOf(FindMenuCommand(bar, 32801)));
  EXPECT_EQ(project[first - 3]->data().toInt(), 1015);
  EXPECT_EQ(project[first - 2]->data().toInt(), 32913);
  EXPECT_EQ(project[first + 2]->isSeparator(), true);
  EXPECT_EQ(project[first + 3]->data().toInt(), 1056);
}

TEST(MainMenuTest, EmptyListKeepsTheGreyedPlaceholderAndSearchBoardIsOffered) {
  QWidget window;
  SetRussian(true);
  QMenuBar* bar = BuildMainMenu({}, &window);
  SetRussian(false);
  QAction* placeholder = FindMenuCommand(bar, layouts::kRecentPlaceholderCommand);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_FALSE(placeholder->isEnabled());
  EXPECT_EQ(placeholder->text(), "Проекты");
  EXPECT_NE(FindMenuCommand(bar, ids::main_window::kSearchBoard), nullptr);
}

class HelpCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    previous = QDir::currentPath();
    QDir::setCurrent(work.path());
  }
  void TearDown() override { QDir::setCurrent(previous); }

  static void WriteManual(const QString& folder) {
    QDir().mkpath(folder);
    QFile file(folder + "/torvu.htm");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
  }

  QTemporaryDir work;
  QTemporaryDir data;
  QString previous;
  testing::ScriptedUserInterface ui;
};

TEST_F(HelpCommandTest, MissingManualShowsMessage1199) {
  QString opened;
  RunHelpCommand(nullptr, ui, {data.path()}, [&](const QString& file) { return !(opened = file).isEmpty(); });
  EXPECT_TRUE(opened.isEmpty());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Cannot find help file \"help/torvu.htm\".");
  EXPECT_EQ(ui.boxes()[0].icon, BoxIcon::Information);
}

TEST_F(HelpCommandTest, WithoutADesktopHandlerTheManualOpensInAWindowOfItsOwnWithWorkingLinks) {
  QDir().mkpath(work.path() + "/help");
  QFile manual(work.path() + "/help/torvu.htm");
  ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
  manual.write("<html><body><h1>Manual</h1><p>See <a href=\"more.htm\">more</a>.</p></body></html>");
  manual.close();
  QFile more(work.path() + "/help/more.htm");
  ASSERT_TRUE(more.open(QIODevice::WriteOnly));
  more.write("<html><body><p>The second page.</p></body></html>");
  more.close();

  // The owner low on the screen: the manual's window still opens wholly on it.
  QWidget owner;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  owner.setGeometry(screen.left() + 20, screen.bottom() - 150, 400, 120);
  owner.show();
  int asked = 0;
  const auto noHandler = [&](const QString&) {
    ++asked;
    return false;
  };
  RunHelpCommand(&owner, ui, {data.path()}, noHandler);
  EXPECT_EQ(asked, 1);
  QWidget* help = FindHelpWindow(&owner);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isWindow());
  EXPECT_TRUE(help->isVisible());
  EXPECT_FALSE(help->windowTitle().isEmpty());
  EXPECT_TRUE(screen.contains(help->frameGeometry())) << help->frameGeometry().y() << "+" << help->frameGeometry().height();
  auto* browser = help->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->source(), QUrl::fromLocalFile(QFileInfo(manual).absoluteFilePath()));
  EXPECT_TRUE(browser->toPlainText().contains("Manual"));

  // The link is followed inside the window, as a click or the keyboard would.
  browser->setFocus();
  QTest::keyClick(browser, Qt::Key_Tab);
  QTest::keyClick(browser, Qt::Key_Return);
  EXPECT_EQ(browser->source().fileName(), "more.htm");
  EXPECT_TRUE(browser->toPlainText().contains("second page"));

  // Help again brings the same window back.
  RunHelpCommand(&owner, ui, {data.path()}, noHandler);
  EXPECT_EQ(FindHelpWindow(&owner), help);
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(HelpCommandTest, CurrentDirectoryComesBeforeTheInstalledManual) {
  WriteManual(data.path() + "/torvu/help");
  QString opened;
  auto open = [&](const QString& file) {
    opened = file;
    return true;
  };
  RunHelpCommand(nullptr, ui, {data.path()}, open);
  EXPECT_EQ(opened, QFileInfo(data.path() + "/torvu/help/torvu.htm").absoluteFilePath());
  WriteManual(work.path() + "/help");
  RunHelpCommand(nullptr, ui, {data.path()}, open);
  EXPECT_EQ(opened, QFileInfo(work.path() + "/help/torvu.htm").absoluteFilePath());
  EXPECT_TRUE(ui.boxes().empty());
  // The desktop took it: no window of the program's own.
  QWidget owner;
  RunHelpCommand(&owner, ui, {data.path()}, open);
  EXPECT_EQ(FindHelpWindow(&owner), nullptr);
}

// Several refreshes of a built main window while the part changes from AT25 to AT45 and back.
TEST(MainWindowRefreshTest, ButtonsAndCaptionFollowThePart) {
  QScopedPointer<CResizingDialog> window(new CResizingDialog(layouts::kMainWindowLayout));
  window->SetMenuBar(BuildMainMenu({}, window.data()));
  TranslateWindow(window.data(), layouts::kMainWindowDialog);
  auto refresh = [&](const char* name, bool flash, bool eeprom) {
    const DeviceRecord& device = DeviceAt(FindByName(name));
    ApplyMainWindowRefresh(window.data(), ComputeEnables(device, device, flash, eeprom), ProgramEepromCaption(device),
                           MainWindowTitle("[Unspecified]", false));
  };
  auto enabled = [&](int id) { return FindControl(window.data(), id)->isEnabled(); };

  refresh("AT25128", true, true);
  EXPECT_FALSE(enabled(1013));
  EXPECT_FALSE(enabled(1008));
  EXPECT_FALSE(enabled(32779));
  EXPECT_FALSE(enabled(1015));
  for (int i = 0; i < 3; ++i) refresh("AT45DB011D", true, false);
  EXPECT_FALSE(enabled(1014));
  EXPECT_FALSE(enabled(1012));
  EXPECT_TRUE(enabled(1011));
  EXPECT_EQ(ControlText(FindControl(window.data(), 1011)), "Set \"power of 2\" bit");
  refresh("ATmega8/8A", false, false);
  EXPECT_EQ(ControlText(FindControl(window.data(), 1011)), "Program Eeprom");
  EXPECT_FALSE(enabled(1011));
  EXPECT_FALSE(enabled(1009));
  EXPECT_TRUE(enabled(1014));
  EXPECT_TRUE(FindMenuCommand(FindMenuBar(window.data()), 32904)->isEnabled());
  EXPECT_EQ(window->windowTitle(), "[Unspecified] - Do-Dizuve Redovidava 11.57");
}

}  // namespace
}  // namespace torvu

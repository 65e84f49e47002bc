// In Russian, what the window shows is Russian: no English leftovers in the main window, its
// menu and the dialogs, and no two commands of one menu or dialog with the same name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTableView>
#include <filesystem>

#include "app/messages.h"
#include "app/settings_store.h"
#include "devices/device_catalogue.h"
#include "operations/workbench.h"
#include "production/store.h"
#include "scripted_ui.h"
#include "temp_folder.h"
#include "ui/board_dialogs.h"
#include "ui/dialog_builder.h"
#include "ui/firmware_dialog.h"
#include "ui/lock_fuse_dialog.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/small_dialogs.h"
#include "ui/translate_window.h"

namespace torvu {
namespace {

// Words an English-speaking hand left in the Russian window.
const QRegularExpression kLeftovers(R"(\bms\b|\buS\b|polling|Fuses |Untitled|HEX Files|\bdone\b|\bfailed\b|\bcancelled\b)");

// Every text a person can read in `window`: captions, list entries, table cells, the title.
QStringList VisibleTexts(QWidget* window) {
  // The title is included so that the caption bar is checked along with the children.
  QStringList texts{window->windowTitle()};
  for (QWidget* child : window->findChildren<QWidget*>()) {
    // isVisibleTo is relative to `window`, so a dialog that is never shown is still checked, while
    // its hidden children are left out.
    if (!child->isVisibleTo(window)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(child)) texts << button->text();
    if (auto* label = qobject_cast<QLabel*>(child)) texts << label->text();
    if (auto* group = qobject_cast<QGroupBox*>(child)) texts << group->title();
    if (auto* combo = qobject_cast<QComboBox*>(child)) {
      // Every entry of the list is collected, not only the one shown.
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    // The init-statement skips tables that have no model.
    if (auto* table = qobject_cast<QTableView*>(child); table && table->model()) {
      for (int row = 0; row < table->model()->rowCount(); ++row) {
        for (int column = 0; column < table->model()->columnCount(); ++column) {
          // data() with the default display role gives what the cell shows.
          texts << table->model()->index(row, column).data().toString();
        }
      }
    }
  }
  return texts;
}

void ExpectNoLeftovers(const QStringList& texts, const char* where) {
  for (const QString& text : texts) {
    // The message names the place and the text, so a failure shows which caption to translate.
    EXPECT_FALSE(kLeftovers.match(text).hasMatch()) << where << ": \"" << text.toStdString() << "\"";
  }
}

class RussianTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is switched before the settings and the windows are made; TearDown switches it
    // back so that later tests in the process run in English.
    SetRussian(true);
    settings = std::make_unique<SettingsStore>(folder.path() / "torvu.ini");
    settings->WritePortAndSpeed(1, 0);
    settings->WriteRussian(true);  // the window takes its language from the settings
  }
  void TearDown() override { SetRussian(false); }

  // Each test gets its own folder, and the settings file lives in it.
  testing::TempFolder folder{"torvu-russian"};
  std::unique_ptr<SettingsStore> settings;
};

TEST_F(RussianTextsTest, TheMainWindowAndItsMenu) {
  CQX1Dlg window(*settings);
  window.Initialise("\"torvu\"", folder.path().string());
  window.show();
  QApplication::processEvents();
  QStringList texts = VisibleTexts(&window);
  // The SCK list must show Russian units; the English ones would also trip kLeftovers.
  EXPECT_TRUE(texts.contains(QString::fromUtf8("4 мкс (250 кГц)"))) << "the SCK list";
  QMenuBar* bar = FindMenuBar(&window);
  ASSERT_NE(bar, nullptr);
  // Menu commands are QActions, not widgets, so VisibleTexts misses them and they are collected
  // here.
  for (QAction* top : TopLevelMenuActions(bar)) {
    texts << top->text();
    QStringList names;
    for (QAction* item : top->menu()->actions()) {
      // Separators carry no text and would otherwise count as duplicate names.
      if (item->isSeparator()) continue;
      texts << item->text();
      // Duplicates are compared on ShownCaption's form of the text rather than on the raw text.
      const QString name = ShownCaption(item->text());
      EXPECT_FALSE(names.contains(name)) << top->text().toStdString() << ": two commands read " << name.toStdString();
      names << name;
    }
  }
  ExpectNoLeftovers(texts, "main window");
}

TEST_F(RussianTextsTest, TheChangedDialogs) {
  testing::ScriptedUserInterface ui;
  Workbench bench(ui, *settings);

  ProjectSettings project;
  // The dialog is never shown; isVisibleTo still tells which of its children would show.
  COptionsDlg options(project, {});
  const QStringList optionTexts = VisibleTexts(&options);
  ExpectNoLeftovers(optionTexts, "Project Settings");
  // The auto-program steps: Blank Check and Verify do not share a name.
  EXPECT_NE(ControlText(FindControl(&options, ids::options::kBlankCheck)),
            ControlText(FindControl(&options, ids::options::kFlashVerify)));
  // The options dialog must show the Russian milliseconds unit.
  EXPECT_TRUE(optionTexts.contains(QString::fromUtf8("мс")));

  CBoardDlg board(0, 0, nullptr, DescribePorts(*settings, 12));
  ExpectNoLeftovers(VisibleTexts(&board), "Board Settings");

  CSelfProgramSettings firmware(LookupMessage(1189), "1.0c");
  ExpectNoLeftovers(VisibleTexts(&firmware), "Self-Program Settings");

  // This dialog is shown and its events processed before reading; reject closes it again.
  CLockFuseDlg lockFuse(bench, FindByName("ATmega8/8A"), LockFuseSettings{});
  lockFuse.show();
  QApplication::processEvents();
  ExpectNoLeftovers(VisibleTexts(&lockFuse), "Lock/Fuse Bits");
  lockFuse.reject();

  // One record of each result, so the log shows all three result words that kLeftovers catches in
  // English.
  std::vector<production::LogRecord> records(3);
  records[0].result = production::PartResult::Done;
  records[1].result = production::PartResult::Failed;
  records[2].result = production::PartResult::Cancelled;
  CProductionLogDlg log("sqlite:/tmp/line.db", records, ui);
  ExpectNoLeftovers(VisibleTexts(&log), "Production Log");

  // What the file dialogs show of the core's English words.
  for (const char* word : {"Untitled", "HEX Files", "All Files", "ELF Files", "TORVU Projects (*.torvu)"}) {
    // Each English word of the core is put through ShownFileDialogText and checked on its own.
    ExpectNoLeftovers({ShownFileDialogText(word)}, "file dialog");
  }
  // The translation must keep the pattern in parentheses unchanged, so the file filter still
  // works.
  EXPECT_EQ(ShownFileDialogText("TORVU Projects (*.torvu)"), QString::fromUtf8("Проекты TORVU (*.torvu)"));
}

}  // namespace
}  // namespace torvu

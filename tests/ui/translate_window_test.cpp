#include "ui/translate_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScopedPointer>
#include <QKeySequence>
#include <QMap>
#include <QSet>
#include <QTest>

#include "app/messages.h"
#include "scripted_ui.h"
#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/main_menu.h"
#include "ui/resizing_dialog.h"

namespace torvu {
namespace {

using namespace layouts;

class TranslateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.reset(new CResizingDialog(kMainWindowLayout));
    window->SetMenuBar(BuildMenuBar(kMainMenuLayout, window.data()));
  }
  void TearDown() override { SetRussian(false); }

  QMenuBar* bar() { return FindMenuBar(window.data()); }
  QString TopLevel(int position) { return TopLevelMenuActions(bar())[position]->text(); }
  QString Command(int command) { return FindMenuCommand(bar(), command)->text(); }
  QString Control(int id) { return ControlText(FindControl(window.data(), id)); }

  QScopedPointer<CResizingDialog> window;
  testing::ScriptedUserInterface ui;
};

TEST_F(TranslateWindowTest, RussianMenuAndControlsFlashMenuUnchanged) {
  SetRussian(true);
  TranslateWindow(window.data(), kMainWindowDialog, &ui);
  EXPECT_EQ(TopLevel(0), "&Проект");
  EXPECT_EQ(Command(32784), "&Новый");
  EXPECT_EQ(TopLevel(1), "&Flash");
  EXPECT_EQ(TopLevel(2), "&Eeprom");
  EXPECT_EQ(TopLevel(3), "&Настройки");
  EXPECT_EQ(TopLevel(5), "По&мощь");
  EXPECT_EQ(Command(16), "&О программе...");
  EXPECT_EQ(Command(32788), "&Поиск платы");
  EXPECT_EQ(Control(1009), "Программир. Flash");
  EXPECT_EQ(Control(32779), "Проверка на чистоту");
  // Controls without a row keep their layout captions.
  EXPECT_EQ(Control(1059), "Inv");
  EXPECT_EQ(Control(1111), "Flash");
  EXPECT_TRUE(ui.texts().empty());
}

TEST_F(TranslateWindowTest, HelpStaysAtTheRightEndInBothLanguages) {
  window->resize(900, 500);
  window->show();
  for (bool russian : {true, false, false}) {
    SetRussian(russian);
    TranslateWindow(window.data(), kMainWindowDialog, &ui);
    QApplication::processEvents();
    const QList<QAction*> top = TopLevelMenuActions(bar());
    ASSERT_EQ(top.size(), 6);
    QAction* help = top[5];
    EXPECT_FALSE(bar()->actions().contains(help));
    QWidget* corner = bar()->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(corner, nullptr);
    const int advancedRight = bar()->actionGeometry(top[4]).right();
    EXPECT_GT(corner->geometry().left(), advancedRight);
    EXPECT_GE(corner->geometry().right(), bar()->width() - 12) << "flush with the bar's right end";
  }
  EXPECT_EQ(TopLevel(5), "&Help");
  EXPECT_EQ(Command(32907), "Select Lan&guage...");
}

// The controls whose captions are symbols (">>", "!", "Inv", "Inc") or absent (the lists)
// explain themselves in a tooltip, in the window's language.
TEST_F(TranslateWindowTest, SymbolAndListControlsHaveTooltipsInBothLanguages) {
  const int controls[] = {1006, 32790, 1059, 1007, 32791, 1060, 1148};
  QStringList english;
  for (int id : controls) {
    TranslateWindow(window.data(), kMainWindowDialog, &ui);
    english << FindControl(window.data(), id)->toolTip();
    EXPECT_FALSE(english.back().isEmpty()) << id;
  }
  SetRussian(true);
  TranslateWindow(window.data(), kMainWindowDialog, &ui);
  for (size_t i = 0; i < std::size(controls); ++i) {
    const QString russian = FindControl(window.data(), controls[i])->toolTip();
    EXPECT_FALSE(russian.isEmpty()) << controls[i];
    EXPECT_NE(russian, english[static_cast<qsizetype>(i)]) << controls[i];
  }
  // The two image groups do not share their texts.
  EXPECT_NE(english[0], english[3]);
  EXPECT_NE(english[1], english[4]);
}

TEST_F(TranslateWindowTest, SameLanguageAgainLooksTheSame) {
  SetRussian(true);
  TranslateWindow(window.data(), kMainWindowDialog, &ui);
  const QString before = TopLevel(4) + Command(32901) + Control(1012);
  TranslateWindow(window.data(), kMainWindowDialog, &ui);
  EXPECT_EQ(TopLevel(4) + Command(32901) + Control(1012), before);
  EXPECT_EQ(TopLevelMenuActions(bar()).size(), 6);
}

TEST_F(TranslateWindowTest, RecentPlaceholderRowDoesNothingOnceReplaced) {
  // The recent items replace the placeholder; its row then finds no item.
  QAction* placeholder = FindMenuCommand(bar(), kRecentPlaceholderCommand);
  placeholder->setData(kFirstRecentCommand);
  placeholder->setText("1 /p/a.qx2");
  SetRussian(true);
  TranslateWindow(window.data(), kMainWindowDialog, &ui);
  EXPECT_EQ(Command(kFirstRecentCommand), "1 /p/a.qx2");
}

TEST(TranslateWindowNoMenuTest, WithoutMenuBarTheBoxComesAndControlsAreTranslated) {
  QScopedPointer<CResizingDialog> window(new CResizingDialog(kMainWindowLayout));
  testing::ScriptedUserInterface ui;
  SetRussian(true);
  TranslateWindow(window.data(), kMainWindowDialog, &ui);
  SetRussian(false);
  ASSERT_EQ(ui.boxes().size(), 1u);
  const MessageBoxRequest box = ui.boxes()[0];
  EXPECT_EQ(box.text, "Cannot translate menu.");
  EXPECT_EQ(box.caption, "Error");
  EXPECT_EQ(box.icon, BoxIcon::Stop);
  EXPECT_EQ(box.buttons, BoxButtons::Ok);
  EXPECT_EQ(box.owner, BoxOwner::None);
  EXPECT_EQ(ControlText(FindControl(window.data(), 1015)), "Автопрограммирование");
}

TEST(TranslateWindowDialogTest, TitleAndItemsOfADialogRow) {
  QScopedPointer<QWidget> dialog(new QWidget);
  BuildControls(kLoadAddressLayout, dialog.data());
  SetRussian(true);
  TranslateWindow(dialog.data(), kLoadAddressDialog);
  EXPECT_EQ(dialog->windowTitle(), "Загрузить по адресу");
  EXPECT_EQ(ControlText(FindControl(dialog.data(), 1130)), "Шестнадцатиричный");
  EXPECT_EQ(ControlText(FindControl(dialog.data(), kIdCancel)), "Отмена");
  EXPECT_EQ(ControlText(FindControl(dialog.data(), kIdOk)), "OK");
  SetRussian(false);
  TranslateWindow(dialog.data(), kLoadAddressDialog);
  EXPECT_EQ(dialog->windowTitle(), "Load Address");
  // A dialog without a row is left as it is.
  dialog->setWindowTitle("Advanced Board Settings");
  TranslateWindow(dialog.data(), kBoardAdvancedDialog);
  EXPECT_EQ(dialog->windowTitle(), "Advanced Board Settings");
}

}  // namespace
}  // namespace torvu

namespace torvu {
namespace {

// The letter after a single "&" of a caption, lower-cased; 0 when it has none.
QChar Mnemonic(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption[i + 1].toLower();
  }
  return QChar();
}

// Every menu of the bar (the top-level bar as one more "menu" of its own), in both languages:
// each item has a mnemonic no other item of its menu has, and no two items of a menu read
// alike. The keys of the frequent commands are the same in both languages and unique.
TEST(MenuKeysTest, MnemonicsAndNamesAreUniqueInEveryMenuInBothLanguages) {
  struct Key {
    int command;
    const char* key;
  };
  const Key keys[] = {{32780, "Ctrl+O"}, {32781, "Ctrl+S"}, {1009, "Ctrl+P"}, {1010, "Ctrl+V"}, {1015, "Ctrl+A"}};
  for (bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "Russian" : "English");
    SetRussian(russian);
    QScopedPointer<QWidget> window(new QWidget);
    QMenuBar* bar = BuildMainMenu({}, window.data());
    std::vector<std::pair<QString, QList<QAction*>>> menus = {{"the menu bar", TopLevelMenuActions(bar)}};
    for (QAction* top : TopLevelMenuActions(bar)) menus.push_back({top->text(), top->menu()->actions()});
    QStringList shortcuts;
    for (const auto& [menu, actions] : menus) {
      SCOPED_TRACE(menu.toStdString());
      QMap<QChar, QString> taken;
      QMap<QString, QString> names;
      for (QAction* action : actions) {
        if (action->isSeparator() || !action->isEnabled()) continue;  // the greyed "Recent Projects"
        const QString caption = action->text();
        const QChar key = Mnemonic(caption);
        EXPECT_FALSE(key.isNull()) << caption.toStdString() << " has no mnemonic";
        if (!key.isNull()) {
          EXPECT_FALSE(taken.contains(key)) << caption.toStdString() << " and " << taken.value(key).toStdString()
                                            << " share " << QString(key).toStdString();
          taken.insert(key, caption);
        }
        const QString name = ShownCaption(caption);
        EXPECT_FALSE(names.contains(name)) << "two commands read " << name.toStdString();
        names.insert(name, caption);
        if (!action->shortcut().isEmpty()) shortcuts << action->shortcut().toString();
      }
    }
    EXPECT_EQ(shortcuts.size(), QSet<QString>(shortcuts.begin(), shortcuts.end()).size()) << shortcuts.join(' ').toStdString();
    for (const Key& key : keys) {
      EXPECT_EQ(FindMenuCommand(bar, key.command)->shortcut(), QKeySequence(key.key)) << key.command;
    }
  }
  SetRussian(false);
}

// The key runs the command as the menu item does: the bar reports it with its identifier.
TEST(MenuKeysTest, AShortcutRunsItsCommand) {
  QScopedPointer<CResizingDialog> window(new CResizingDialog(layouts::kMainWindowLayout));
  window->SetMenuBar(BuildMainMenu({}, window.data()));
  window->show();
  QApplication::setActiveWindow(window.data());
  QApplication::processEvents();
  QList<int> commands;
  QObject::connect(FindMenuBar(window.data()), &QMenuBar::triggered,
                   [&](QAction* action) { commands << action->data().toInt(); });
  QTest::keyClick(window.data(), Qt::Key_P, Qt::ControlModifier);
  QTest::keyClick(window.data(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(commands, (QList<int>{1009, 32780}));
}

}  // namespace
}  // namespace torvu

// One check over every layout row, and the builder's conversion of them into widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedPointer>
#include <QTest>
#include <set>

#include "app/messages.h"
#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"

namespace torvu {
namespace {

using namespace layouts;

const DialogLayout* const kAllLayouts[] = {&kMainWindowLayout, &kProgressLayout,      &kBoardLayout,
                                           &kAboutLayout,      &kBoardAdvancedLayout, &kLanguageLayout,
                                           &kLoadAddressLayout};

TEST(LayoutTablesTest, EveryRowIsSound) {
  for (const DialogLayout* layout : kAllLayouts) {
    SCOPED_TRACE(layout->dialog);
    EXPECT_EQ(FindDialogLayout(layout->dialog), layout);
    std::set<int> ids;
    for (const ControlLayout& row : layout->controls) {
      SCOPED_TRACE(row.id);
      if (row.id >= 0) {
        EXPECT_TRUE(ids.insert(row.id).second) << "identifier used twice";
      }
      EXPECT_GT(row.width, 0);
      EXPECT_GT(row.height, 0);
      EXPECT_LE(row.x + row.width, layout->width);
      // A drop-down list's height is that of its opened list and may leave the dialog.
      if (row.kind != ControlKind::DropDownList) {
        EXPECT_LE(row.y + row.height, layout->height);
      }
      if (row.resize & resize::kStretchRight) {
        EXPECT_FALSE(row.resize & resize::kFollowRight);
      }
      if (row.resize & resize::kStretchDown) {
        EXPECT_FALSE(row.resize & resize::kFollowBottom);
      }
    }
    // Every caption the translation table replaces belongs to a control of the layout.
    if (const DialogTranslation* translation = FindDialogTranslation(layout->dialog)) {
      for (const DialogItemTranslation& item : translation->items) {
        EXPECT_TRUE(ids.count(item.control)) << "translated control " << item.control << " is not in the layout";
      }
    }
  }
  EXPECT_EQ(kMainWindowLayout.controls.size(), 27u);
}

TEST(LayoutTablesTest, MenuHoldsEveryTranslatedCommandOnce) {
  std::set<int> commands;
  int rightJustified = 0;
  for (const MenuLayout& menu : kMainMenuLayout) {
    if (menu.rightJustified) ++rightJustified;
    for (const MenuItemLayout& item : menu.items) {
      if (item.kind == MenuItemKind::Separator) continue;
      EXPECT_TRUE(commands.insert(item.command).second) << item.command;
    }
  }
  EXPECT_EQ(kMainMenuLayout.size(), 6u);
  EXPECT_TRUE(kMainMenuLayout.back().rightJustified);
  EXPECT_EQ(rightJustified, 1);
  for (const MenuTranslation& row : kMenuTranslations) {
    if (row.code > 0) {
      EXPECT_TRUE(commands.count(row.code)) << row.code;
    } else {
      EXPECT_LT(-row.code, static_cast<int>(kMainMenuLayout.size()));
    }
  }
}

TEST(DialogUnitsTest, ConvertsByTheFontsBaseUnits) {
  const DialogUnits units(6, 13);  // a font 6 pixels wide on average and 13 high
  EXPECT_EQ(units.X(4), 6);
  EXPECT_EQ(units.Y(8), 13);
  EXPECT_EQ(units.Size(448, 262), QSize(672, 426));
  // Edges are converted, so neighbours stay flush.
  const QRect a = units.Rect(350, 115, 85, 15);
  const QRect b = units.Rect(350, 130, 85, 15);
  EXPECT_EQ(a.bottom() + 1, b.top());
  EXPECT_EQ(a.left(), 525);
}

TEST(BuilderTest, BuildsEveryControlRegisteredByItsIdentifier) {
  QScopedPointer<QWidget> window(new QWidget);
  DialogUnits units(1, 1);
  const QSize size = BuildControls(kMainWindowLayout, window.data(), &units);
  EXPECT_EQ(size, units.Size(448, 262));
  // The units are the font's, or wider where a caption needs it; never narrower.
  const DialogUnits fontUnits(window->font());
  EXPECT_GE(units.baseWidth(), fontUnits.baseWidth());
  EXPECT_GE(units.baseHeight(), fontUnits.baseHeight());
  for (const ControlLayout& row : kMainWindowLayout.controls) {
    QWidget* control = FindControl(window.data(), row.id);
    ASSERT_NE(control, nullptr) << row.id;
    EXPECT_EQ(ControlId(control), row.id);
    EXPECT_EQ(control->geometry().topLeft(), QPoint(units.X(row.x), units.Y(row.y))) << row.id;
    if (row.kind != ControlKind::DropDownList) {
      EXPECT_EQ(control->width(), units.X(row.x + row.width) - units.X(row.x));
    }
  }
  EXPECT_TRUE(FindControl(window.data(), 1002)->isHidden());
  EXPECT_TRUE(FindControl(window.data(), 1001)->isHidden());
  EXPECT_NE(qobject_cast<ClickableLabel*>(FindControl(window.data(), 1057)), nullptr);
  EXPECT_NE(FindControlAs<QComboBox>(window.data(), 1148), nullptr);
  EXPECT_EQ(ControlText(FindControl(window.data(), 1011)), "Program EEPROM");
  EXPECT_EQ(FindControl(window.data(), 4242), nullptr);
}

TEST(BuilderTest, ControlsOfAChildWindowAreNotFound) {
  QScopedPointer<QWidget> window(new QWidget);
  BuildControls(kLanguageLayout, window.data());
  auto* child = new QWidget(window.data(), Qt::Dialog);
  BuildControls(kLoadAddressLayout, child);
  EXPECT_NE(FindControl(window.data(), 1125), nullptr);
  EXPECT_EQ(FindControl(window.data(), 1128), nullptr);
  EXPECT_NE(FindControl(child, 1128), nullptr);
}

TEST(BuilderTest, RadioGroupsAreExclusiveOnlyWithinThemselves) {
  QScopedPointer<QWidget> window(new QWidget);
  BuildControls(kBoardLayout, window.data());
  auto* com3 = FindControlAs<QRadioButton>(window.data(), 1058);
  auto* com12 = FindControlAs<QRadioButton>(window.data(), 1156);
  auto* other = FindControlAs<QRadioButton>(window.data(), 1157);
  auto* standard = FindControlAs<QRadioButton>(window.data(), 1054);
  com3->setChecked(true);
  standard->setChecked(true);
  EXPECT_TRUE(com3->isChecked());
  com12->setChecked(true);
  EXPECT_FALSE(com3->isChecked());
  other->setChecked(true);
  EXPECT_FALSE(com12->isChecked());
  EXPECT_TRUE(standard->isChecked());
  EXPECT_TRUE(FindControl(window.data(), 1060)->isHidden());
  // The port edit takes digits only.
  auto* edit = FindControlAs<QLineEdit>(window.data(), 3005);
  QTest::keyClicks(edit, "1a2");
  EXPECT_EQ(edit->text(), "12");
}

TEST(MenuBuilderTest, BuildsTheMenuWithCommandsAndTheGreyedPlaceholder) {
  QScopedPointer<QWidget> window(new QWidget);
  QMenuBar* bar = BuildMenuBar(kMainMenuLayout, window.data());
  EXPECT_EQ(FindMenuBar(window.data()), bar);
  const QList<QAction*> top = TopLevelMenuActions(bar);
  ASSERT_EQ(top.size(), 6);
  EXPECT_EQ(top[1]->text(), "&Flash");
  EXPECT_EQ(top[5]->text(), "&Help");
  EXPECT_FALSE(bar->actions().contains(top[5])) << "Help stands at the right end";
  QAction* placeholder = FindMenuCommand(bar, kRecentPlaceholderCommand);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_FALSE(placeholder->isEnabled());
  QAction* about = FindMenuCommand(bar, 16);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->data().toInt(), 16);
  // The project menu: New ... Exit with three separators.
  EXPECT_EQ(top[0]->menu()->actions().size(), 12);
  EXPECT_EQ(FindMenuCommand(bar, 1056)->text(), "&Exit");
}

}  // namespace
}  // namespace torvu

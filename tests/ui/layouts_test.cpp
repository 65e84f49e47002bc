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

#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolTip>

#include "app/messages.h"
#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/translate_window.h"

#include <QApplication>
#include <optional>

namespace torvu {
namespace {

using namespace layouts;

// For each layout: looking up its dialog id must give back the same table, non-negative ids must
// be unique, and every control must have a positive size and fit within the dialog's width.
// Controls must also fit its height, except drop-down lists.
TEST(LayoutTablesTest, EveryRowIsSound) {
  for (const DialogLayout* layout : AllDialogLayouts()) {
    SCOPED_TRACE(layout->dialog);
    EXPECT_EQ(FindDialogLayout(layout->dialog), layout);
    std::set<int> ids;
    for (const ControlLayout& row : layout->controls) {
      SCOPED_TRACE(row.id);
      // Negative ids are left out of the duplicate check, so several rows may share one.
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
      // In each direction a row may either stretch or follow the edge, never both.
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
  // The main window's table has exactly 27 rows, so adding or removing a row must change this
  // count too.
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
  // A translation row with a positive code names a menu command. Zero or a negative code -n names
  // top menu n, which must be below the menu count.
  for (const MenuTranslation& row : kMenuTranslations) {
    if (row.code > 0) {
      EXPECT_TRUE(commands.count(row.code)) << row.code;
    } else {
      EXPECT_LT(-row.code, static_cast<int>(kMainMenuLayout.size()));
    }
  }
}

TEST(DialogUnitsTest, ConvertsByTheFontsBaseUnits) {
  // With base units 6 by 13, X(4) = 6 and Y(8) = 13, so X(n) is n*6/4 and Y(n) is n*13/8, rounded.
  // Size(448, 262) gives 672 by 425.75, which rounds to 426.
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
  // units starts at 1 by 1, and BuildControls fills it with the units it used. These must be at
  // least the window font's own units.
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
    // Positions are compared in converted units, and widths as the difference of converted edges,
    // as Rect does. Drop-down list widths are not compared.
    EXPECT_EQ(control->geometry().topLeft(), QPoint(units.X(row.x), units.Y(row.y))) << row.id;
    if (row.kind != ControlKind::DropDownList) {
      EXPECT_EQ(control->width(), units.X(row.x + row.width) - units.X(row.x));
    }
  }
  // 1002 and 1001 start hidden, 1057 is built as a ClickableLabel and 1148 as a combo box. 4242 is
  // in no layout, so its lookup gives null.
  EXPECT_TRUE(FindControl(window.data(), 1002)->isHidden());
  EXPECT_TRUE(FindControl(window.data(), 1001)->isHidden());
  EXPECT_NE(qobject_cast<ClickableLabel*>(FindControl(window.data(), 1057)), nullptr);
  EXPECT_NE(FindControlAs<QComboBox>(window.data(), 1148), nullptr);
  EXPECT_EQ(ControlText(FindControl(window.data(), 1011)), "Program EEPROM");
  EXPECT_EQ(FindControl(window.data(), 4242), nullptr);
}

// FindControl finds only the window's own controls, not those of a child built as a separate
// Qt::Dialog window. The child still finds its own.
TEST(BuilderTest, ControlsOfAChildWindowAreNotFound) {
  QScopedPointer<QWidget> window(new QWidget);
  BuildControls(kLanguageLayout, window.data());
  auto* child = new QWidget(window.data(), Qt::Dialog);
  BuildControls(kLoadAddressLayout, child);
  EXPECT_NE(FindControl(window.data(), 1125), nullptr);
  EXPECT_EQ(FindControl(window.data(), 1128), nullptr);
  EXPECT_NE(FindControl(child, 1128), nullptr);
}

// In the board layout, 1058, 1156 and 1157 exclude one another, while 1054 stays checked
// throughout, so the two sets are separate radio groups. 1060 is built hidden.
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
  // The port box takes a number or a device path, typed.
  auto* box = FindControlAs<QComboBox>(window.data(), 3005);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isEditable());
  // Text typed into the editable box comes back whole from ControlText.
  QTest::keyClicks(box->lineEdit(), "/dev/pts/3");
  EXPECT_EQ(ControlText(box), "/dev/pts/3");
}

// Six top menus. The recent-file placeholder is disabled, and each command's action carries its
// command number as data, 16 here.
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
  // The project menu: New ... Exit with three separators, Production Station after Auto-program.
  EXPECT_EQ(top[0]->menu()->actions().size(), 13);
  EXPECT_EQ(FindMenuCommand(bar, 1056)->text(), "&Exit");
}

// Where `control` leaves room for a caption of `width` pixels: its own style's content area,
// measured at its real size. Empty when the control shows no caption.
std::optional<int> RoomForCaption(QWidget* control, const QString& shown) {
  // Buttons give the style's contents rectangle for their kind (push, check or radio), clipped to
  // the button's own rect. A group box loses its title's left inset on both sides. A label gives
  // its contentsRect width. Any other control gives nullopt, so the test skips it.
  QStyle* style = control->style();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = shown;
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(control)) element = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(control)) element = QStyle::SE_RadioButtonContents;
    return style->subElementRect(element, &option, button).intersected(button->rect()).width();
  }
  if (auto* group = qobject_cast<QGroupBox*>(control)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = shown;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // For example, a group box 200 pixels wide whose title starts at x 8 leaves 200 - 16 = 184
    // pixels.
    return group->width() - 2 * std::max(0, label.left());
  }
  if (auto* label = qobject_cast<QLabel*>(control)) return label->contentsRect().width();
  return std::nullopt;
}

// Builds every layout of the table, in both languages and in the default font and a larger
// one, and checks that no caption a control can show is wider (or, over several lines,
// taller) than the room the control gives it. A dialog added to the table is checked too.
TEST(CaptionsFitTest, EveryCaptionOfEveryLayoutFitsInBothLanguages) {
  QFont larger = QApplication::font();
  // A font set in points grows by a factor of 1.4. A font set in pixels (pointSizeF not above 0)
  // grows by 7/5 in whole pixels, so 13 px becomes 18.
  if (larger.pointSizeF() > 0) {
    larger.setPointSizeF(larger.pointSizeF() * 1.4);
  } else {
    larger.setPixelSize(larger.pixelSize() * 7 / 5);
  }
  for (const QFont& font : {QApplication::font(), larger}) {
    for (const DialogLayout* layout : AllDialogLayouts()) {
      QScopedPointer<QWidget> window(new QWidget);
      window->setFont(font);
      BuildControls(*layout, window.data());
      // The main window's translation wants its menu bar.
      if (layout->dialog == kMainWindowDialog) BuildMenuBar(kMainMenuLayout, window.data());
      for (const bool russian : {false, true}) {
        // SetRussian is global: it is set before each TranslateWindow and reset to English on the
        // test's last line so later tests are not affected.
        SetRussian(russian);
        TranslateWindow(window.data(), layout->dialog);
        for (const ControlLayout& row : layout->controls) {
          QWidget* control = row.id >= 0 ? FindControl(window.data(), row.id) : nullptr;
          if (!control) continue;
          QStringList captions = {ControlText(control)};
          // Captions the program sets at run time for this dialog and control are checked against
          // the same room.
          for (const RuntimeCaption& extra : RuntimeCaptions()) {
            if (extra.dialog == layout->dialog && extra.control == row.id) captions << QString::fromUtf8(extra.text);
          }
          for (const QString& caption : captions) {
            const QString shown = ShownCaption(caption);
            const std::optional<int> room = RoomForCaption(control, shown);
            // Empty captions, and controls RoomForCaption does not measure, are skipped.
            if (shown.isEmpty() || !room) continue;
            SCOPED_TRACE(::testing::Message() << "dialog " << layout->dialog << ", control " << row.id << ", \""
                                              << shown.toStdString() << "\", font " << QFontInfo(font).pixelSize() << " px"
                                              << (russian ? ", Russian" : ", English"));
            const QFontMetrics metrics(control->font());
            auto* label = qobject_cast<QLabel*>(control);
            // A word-wrapped label is wrapped into the room's width with plenty of height. The
            // wrapped block must then fit the label's content height.
            if (label && label->wordWrap()) {
              const QRect needed = metrics.boundingRect(QRect(0, 0, *room, 100000), Qt::TextWordWrap, shown);
              EXPECT_LE(needed.width(), *room);
              EXPECT_LE(needed.height(), label->contentsRect().height());
              continue;
            }
            int width = 0;
            // Other captions are measured at their widest line, and the width needs 4 pixels to
            // spare: a 100-pixel line needs a room of at least 104. Height allows one lineSpacing
            // per line against the control's whole height.
            for (const QString& line : shown.split('\n')) width = std::max(width, metrics.horizontalAdvance(line));
            // Not touching the control's edges either: a pixel of air or two on each side.
            EXPECT_LE(width + 4, *room);
            EXPECT_LE(static_cast<int>(shown.count('\n') + 1) * metrics.lineSpacing(), control->height());
          }
        }
      }
    }
  }
  SetRussian(false);
}

// The folder part is taken out from the middle, while the file name with its trailing "*" is kept
// when the width is twice the name's own, and the leading "/home" stays too.
TEST(ElidedLabelTest, PathsLoseTheirMiddleAndKeepTheFileNameAndItsMark) {
  const QFontMetrics metrics(QApplication::font());
  const QString folder = "/home/user/projects/very/long/folder/name/for/the/firmware/";
  struct Case {
    QString text;
    int width;  // in pixels
    QString mustEndWith;
    QString mustStartWith;
  };
  const int nameWidth = metrics.horizontalAdvance("blink-atmega8.hex*");
  const Case cases[] = {
      {folder + "blink-atmega8.hex*", 10000, folder + "blink-atmega8.hex*", "/home"},
      {folder + "blink-atmega8.hex*", nameWidth * 2, "/blink-atmega8.hex*", "/home"},
      {folder + "blink-atmega8.hex", nameWidth * 2, "/blink-atmega8.hex", "/home"},
      {"[Unspecified]", 10000, "[Unspecified]", "[Unspecified]"},
      // Too narrow even for the name: its beginning and its end stay, the "*" with them.
      {folder + "a-rather-long-firmware-file-name-for-a-test.hex*", nameWidth, ".hex*", "a-r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.width));
    const QString shown = ElidePath(c.text, metrics, c.width);
    // Every result must fit its width, measured with the same metrics that were given to
    // ElidePath.
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
    EXPECT_TRUE(shown.endsWith(c.mustEndWith)) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(c.mustStartWith)) << shown.toStdString();
  }
}

TEST(ElidedLabelTest, AStatusTooLongIsShortenedAndShownWholeInTheTooltip) {
  QScopedPointer<QWidget> window(new QWidget);
  BuildControls(kMainWindowLayout, window.data());
  // The window is shown so that the labels have real sizes before elision is judged.
  window->show();
  auto* status = qobject_cast<ElidedLabel*>(FindControl(window.data(), 1057));
  auto* path = qobject_cast<ElidedLabel*>(FindControl(window.data(), 1003));
  ASSERT_NE(status, nullptr);
  ASSERT_NE(path, nullptr);

  // A short status fits and stays whole. Two copies of the two formatted messages are too wide:
  // text() keeps the whole string, shownText() ends in an ellipsis (U+2026), and the tooltip shows
  // the whole string.
  status->setText("Flash length: 8192 (0x2000) bytes, Checksum = 0xD846");
  EXPECT_FALSE(status->elided());
  const QString whole = QString::fromUtf8(FormatMessage(1041, 123456, 123456, 0xABCD) + FormatMessage(1036, 1, 2, 3, 4, 5));
  status->setText(whole + whole);
  EXPECT_TRUE(status->elided());
  EXPECT_EQ(status->text(), whole + whole);
  EXPECT_TRUE(status->shownText().endsWith(QChar(0x2026)));
  // A ToolTip help event at (5, 5) makes the label show its tooltip. The text is read back through
  // QToolTip::text, then hidden again so it does not stay up for later tests.
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), status->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(status, &help);
  EXPECT_EQ(QToolTip::text(), whole + whole);
  QToolTip::hideText();

  // The long path label loses part of its folders but keeps "/blink.hex*" at its end.
  path->setText("/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/"
                "blink.hex*");
  EXPECT_TRUE(path->elided());
  EXPECT_TRUE(path->shownText().endsWith("/blink.hex*"));
}

}  // namespace
}  // namespace torvu

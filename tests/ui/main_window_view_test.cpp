#include "ui/main_window_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "fake_preview_source.h"
#include "ui/dialog_builder.h"
#include "ui/preview.h"

namespace torvu {
namespace {

class MainWindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.show();
    QApplication::processEvents();
  }

  // Drops `files` at a point of the client area.
  void Drop(const QStringList& files, QPoint clientPoint) { view.HandleDrop(files, clientPoint); }
  QPoint Inside(int frame) { return FindControl(&view, frame)->geometry().center(); }

  MainWindowView view;
};

TEST_F(MainWindowViewTest, ButtonsMenuItemsCheckBoxesAndStatusLineReportTheirIdentifiers) {
  QSignalSpy spy(&view, &MainWindowView::command);
  QTest::mouseClick(FindControlAs<QPushButton>(&view, 1009), Qt::LeftButton);
  FindMenuCommand(FindMenuBar(&view), 32785)->trigger();
  FindMenuCommand(FindMenuBar(&view), 16)->trigger();  // in the right-hand Help menu
  QTest::mouseClick(FindControl(&view, 1059), Qt::LeftButton, {}, QPoint(4, 4));
  QTest::mouseClick(view.statusLine(), Qt::LeftButton);
  ASSERT_EQ(spy.count(), 5);
  EXPECT_EQ(spy[0][0].toInt(), 1009);
  EXPECT_EQ(spy[1][0].toInt(), 32785);
  EXPECT_EQ(spy[2][0].toInt(), 16);
  EXPECT_EQ(spy[3][0].toInt(), 1059);
  EXPECT_EQ(spy[4][0].toInt(), 1057);
}

TEST_F(MainWindowViewTest, RebuiltMenuStillReportsAndOffersRecentProjects) {
  const std::string recent[] = {"/p/a.qx2"};
  view.RebuildMenu(recent);
  QSignalSpy spy(&view, &MainWindowView::command);
  FindMenuCommand(FindMenuBar(&view), 32801)->trigger();
  FindMenuCommand(FindMenuBar(&view), 32789)->trigger();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].toInt(), 32801);
  EXPECT_EQ(spy[1][0].toInt(), 32789);
}

TEST_F(MainWindowViewTest, EnterAndEscapeDoNothingTheCloseBoxEnds) {
  QSignalSpy finished(&view, &QDialog::finished);
  QTest::mouseClick(FindControlAs<QPushButton>(&view, 1013), Qt::LeftButton);  // focus on a button
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(&view, Qt::Key_Escape);
  QTest::keyClick(&view, Qt::Key_Enter);
  QApplication::processEvents();
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(finished.count(), 0);
  view.close();
  QApplication::processEvents();
  EXPECT_FALSE(view.isVisible());
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].toInt(), QDialog::Rejected);
}

TEST_F(MainWindowViewTest, PreviewsCoverTheirFramesAlsoAfterGrowing) {
  EXPECT_EQ(view.flashPreview()->geometry(), FindControl(&view, 1002)->geometry());
  EXPECT_EQ(view.eepromPreview()->geometry(), FindControl(&view, 1001)->geometry());
  const QRect flash = view.flashPreview()->geometry();
  const QRect eeprom = view.eepromPreview()->geometry();
  view.resize(view.width(), view.height() + 50);
  QApplication::processEvents();
  EXPECT_EQ(view.flashPreview()->geometry(), flash.adjusted(0, 0, 0, 50));
  EXPECT_EQ(view.eepromPreview()->geometry(), eeprom.translated(0, 50));
  EXPECT_EQ(view.flashPreview()->objectName(), "Preview Flash");
  EXPECT_EQ(ControlId(view.eepromPreview()), CPreview::kControlId);
}

TEST_F(MainWindowViewTest, DroppedFilesFollowTheDropRules) {
  QSignalSpy spy(&view, &MainWindowView::fileDropped);
  Drop({"/data/blink.hex"}, Inside(1001));
  Drop({"/data/JOB.QX1"}, QPoint(2, 2));
  Drop({"/data/README"}, QPoint(2, 2));                       // beeps
  Drop({"/data/a.hex", "/data/b.hex"}, Inside(1002));          // two files: nothing
  ASSERT_EQ(spy.count(), 2);
  const auto image = spy[0][0].value<DropDecision>();
  EXPECT_EQ(image.action, DropAction::LoadImage);
  EXPECT_EQ(image.target, DropTarget::Eeprom);
  EXPECT_EQ(image.path, "/data/blink.hex");
  EXPECT_EQ(spy[1][0].value<DropDecision>().action, DropAction::LoadProject);
}

TEST_F(MainWindowViewTest, RightDoubleClickOnTheSurfaceAsksForAdvancedSettings) {
  QSignalSpy spy(&view, &MainWindowView::advancedBoardSettingsRequested);
  QTest::mouseDClick(FindControl(&view, 1009), Qt::RightButton);  // on a control: no
  QTest::mouseDClick(view.client(), Qt::RightButton, {}, QPoint(3, view.client()->height() - 3));
  QTest::mouseDClick(view.client(), Qt::LeftButton, {}, QPoint(3, view.client()->height() - 3));
  EXPECT_EQ(spy.count(), 1);
}

// At the window's smallest size, in the usual font and in a small one (where the frames of
// the layout are narrower and lower than the pane's columns and lines need), each pane shows
// its address, hex and character columns whole, with the scroll bar, when there is one, right
// of them, and the smallest part's EEPROM (64 bytes) without a scroll bar. The test runs with
// two fixed-width fonts of different line heights.
TEST(MainWindowPanesTest, ColumnsAndScrollBarFitAtTheSmallestSize) {
  const QFont usual = QApplication::font();
  QFont small = usual;
  if (small.pointSizeF() > 0) {
    small.setPointSizeF(usual.pointSizeF() * 0.6);
  } else {
    small.setPixelSize(usual.pixelSize() * 3 / 5);
  }
  testing::FakePreviewSource few(64);
  testing::FakePreviewSource many(1 << 16);
  for (const QFont& font : {usual, small}) {
    SCOPED_TRACE(QFontInfo(font).pixelSize());
    QApplication::setFont(font);
    MainWindowView view;
    view.show();
    QApplication::processEvents();
    view.resize(view.minimumSize());
    QApplication::processEvents();
    // The Flash part ends above the EEPROM part, whatever height the EEPROM pane was given.
    EXPECT_LT(FindControl(&view, 1111)->geometry().bottom(), FindControl(&view, 1112)->geometry().top());
    EXPECT_LT(view.flashPreview()->geometry().bottom(), FindControl(&view, 1112)->geometry().top());
    EXPECT_LE(FindControl(&view, 1112)->geometry().top(), FindControl(&view, 1004)->geometry().top());
    for (CPreview* pane : {view.flashPreview(), view.eepromPreview()}) {
      SCOPED_TRACE(pane->objectName().toStdString());
      for (testing::FakePreviewSource* image : {&few, &many}) {
        pane->SetSource(image);
        pane->grab();  // a paint takes the font's metrics
        const PreviewLayout& layout = pane->layout();
        EXPECT_EQ(pane->scrollBarShown(), image == &many);
        if (pane->scrollBarShown()) {
          EXPECT_LE(layout.ColumnsWidth(), pane->scrollBar()->geometry().left());
          EXPECT_EQ(pane->scrollBar()->geometry().right(), pane->width() - 1);
        } else {
          EXPECT_LE(layout.ColumnsWidth(), pane->width());
        }
        // The widest five-digit address ends left of the grid line after it.
        const QFontMetrics metrics(CPreview::PaneFont());
        const CellBox address = layout.AddressBox(0);
        int widest = 0;
        for (QChar digit : QStringLiteral("0123456789ABCDEF")) widest = std::max(widest, metrics.horizontalAdvance(QString(5, digit)));
        EXPECT_LE(widest, address.right - 1 - PreviewLayout::kMaxBorder);
        EXPECT_LT(address.right, layout.AddressSeparatorX());
        // Two hexadecimal digits fit their cell, one character its cell.
        const CellBox hex = layout.HexCellBox(0, 0);
        EXPECT_LT(metrics.horizontalAdvance("BB"), hex.right - hex.left);
        const CellBox character = layout.CharacterCellBox(0, 0);
        EXPECT_LE(metrics.horizontalAdvance(QChar(0x2592)), character.right - character.left);
      }
      pane->SetSource(nullptr);
    }
  }
  QApplication::setFont(usual);
}

}  // namespace
}  // namespace torvu

#include "ui/preview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "fake_preview_source.h"

namespace torvu {
namespace {

using testing::FakePreviewSource;

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pane.resize(700, 200);
    pane.show();
    QApplication::processEvents();
  }

  QPoint HexCell(int row, int column) {
    const CellBox box = pane.layout().HexCellBox(row, column);
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  }
  QPoint CharacterCell(int row, int column) {
    const CellBox box = pane.layout().CharacterCellBox(row, column);
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  }
  // True when some pixel of the cell's box is close to this colour (text is smoothed, so
  // only the middle of a stroke has the colour itself).
  bool CellHasColour(const QImage& image, const CellBox& box, QRgb colour) {
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
            std::abs(qBlue(p) - qBlue(colour)) < 40) {
          return true;
        }
      }
    }
    return false;
  }

  CPreview pane{"Preview Flash"};
};

TEST_F(PreviewTest, ClickAndTypeEditsTheImage) {
  FakePreviewSource image(20);
  pane.SetSource(&image);
  QTest::mouseClick(&pane, Qt::LeftButton, {}, HexCell(0, 0));
  EXPECT_TRUE(pane.focused());
  EXPECT_EQ(pane.cursor().mode(), CursorMode::HexHigh);
  QTest::keyClicks(&pane, "7e");
  EXPECT_EQ(image.bytes[0], 0x7E);
  EXPECT_EQ(image.marks[0], kMarkChanged);
  EXPECT_EQ(pane.cursor().position(), 1u);
  EXPECT_EQ(pane.cursor().mode(), CursorMode::HexHigh);

  // The last cell of the second line is offset 19; typing there removes the cursor.
  QTest::mouseClick(&pane, Qt::LeftButton, {}, CharacterCell(1, 3));
  EXPECT_EQ(pane.cursor().position(), 19u);
  EXPECT_EQ(pane.cursor().mode(), CursorMode::Character);
  QTest::keyClicks(&pane, "Q");
  EXPECT_EQ(image.bytes[19], 'Q');
  EXPECT_FALSE(pane.cursor().shown());

  // Cells past the end take no cursor; a right click removes one.
  QTest::mouseClick(&pane, Qt::LeftButton, {}, HexCell(1, 4));
  EXPECT_FALSE(pane.cursor().shown());
  QTest::mouseClick(&pane, Qt::LeftButton, {}, HexCell(1, 0));
  QTest::mouseClick(&pane, Qt::RightButton, {}, HexCell(1, 0));
  EXPECT_FALSE(pane.cursor().shown());
}

TEST_F(PreviewTest, SwapPairsTypingIntoTheFirstCellChangesOffsetOne) {
  FakePreviewSource image(16, 0x00);
  pane.SetSource(&image);
  pane.SetSwapPairs(true);
  QTest::mouseClick(&pane, Qt::LeftButton, {}, HexCell(0, 0));
  QTest::keyClicks(&pane, "ab");
  EXPECT_EQ(image.bytes[0], 0x00);
  EXPECT_EQ(image.bytes[1], 0xAB);
}

TEST_F(PreviewTest, ColoursFollowMarksCursorAndBusy) {
  FakePreviewSource image(32, 0x88);
  image.marks[0] = 5;  // Invalid: red
  image.marks[1] = 3;  // Verified: green
  pane.SetSource(&image);
  QImage picture = pane.grab().toImage();
  EXPECT_TRUE(CellHasColour(picture, pane.layout().HexCellBox(0, 0), qRgb(0xFF, 0, 0)));
  EXPECT_TRUE(CellHasColour(picture, pane.layout().HexCellBox(0, 1), qRgb(0, 0x80, 0)));

  QTest::mouseClick(&pane, Qt::LeftButton, {}, HexCell(0, 1));
  picture = pane.grab().toImage();
  EXPECT_TRUE(CellHasColour(picture, pane.layout().HexCellBox(0, 1), qRgb(0, 0x80, 0x80)));

  image.busy = true;
  picture = pane.grab().toImage();
  EXPECT_FALSE(CellHasColour(picture, pane.layout().HexCellBox(0, 0), qRgb(0xFF, 0, 0)));
  EXPECT_FALSE(CellHasColour(picture, pane.layout().HexCellBox(0, 1), qRgb(0, 0x80, 0x80)));
}

TEST_F(PreviewTest, FocusThickensTheBorder) {
  FakePreviewSource image(16);
  pane.SetSource(&image);
  pane.clearFocus();
  ASSERT_FALSE(pane.focused());
  QImage picture = pane.grab().toImage();
  EXPECT_NE(picture.pixel(2, pane.height() / 2), qRgb(0, 0, 0));
  QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(pane.focused());
  picture = pane.grab().toImage();
  EXPECT_EQ(picture.pixel(2, pane.height() / 2), qRgb(0, 0, 0));
}

TEST_F(PreviewTest, ScrollBarAppearsOnlyWhenLinesDoNotFitAndStopsAt32768Lines) {
  FakePreviewSource small(32);
  pane.SetSource(&small);
  EXPECT_FALSE(pane.scrollBarShown());

  FakePreviewSource big(1 << 20);
  pane.SetSource(&big);
  ASSERT_TRUE(pane.scrollBarShown());
  const int visible = pane.layout().VisibleLinesForScroll(pane.height());
  EXPECT_EQ(pane.scrollBar()->maximum(), 32768 - visible);
  pane.scrollBar()->setValue(pane.scrollBar()->maximum() + 100);
  EXPECT_EQ(pane.firstLine(), 32768 - visible);
  // Clicking the first visible line finds the offset the scroll position says.
  QTest::mouseClick(&pane, Qt::LeftButton, {}, HexCell(0, 2));
  EXPECT_EQ(pane.cursor().position(), static_cast<size_t>(pane.firstLine()) * 16 + 2);

  // A shorter image takes the cursor away and the bar with it.
  pane.SetSource(&small);
  EXPECT_FALSE(pane.cursor().shown());
  EXPECT_FALSE(pane.scrollBarShown());
  EXPECT_EQ(pane.firstLine(), 0);
}

TEST_F(PreviewTest, OddLengthWithSwapPairsPaintsAndTypesSafely) {
  FakePreviewSource image(5, 0x11);
  pane.SetSource(&image);
  pane.SetSwapPairs(true);
  pane.grab();  // paints the last cell without reading past the end
  QTest::mouseClick(&pane, Qt::LeftButton, {}, HexCell(0, 4));
  QTest::keyClicks(&pane, "22");
  EXPECT_EQ(image.bytes.size(), 5u);
  EXPECT_EQ(image.bytes[4], 0x11);
}

TEST_F(PreviewTest, CursorKeysMoveTheCursorScrollToItAndTypingGoesOn) {
  FakePreviewSource image(4096);
  pane.SetSource(&image);
  ASSERT_TRUE(pane.scrollBarShown());
  const int visible = pane.layout().VisibleLinesForScroll(pane.height());

  // Without a cursor the keys scroll the pane.
  QTest::keyClick(&pane, Qt::Key_Down);
  EXPECT_EQ(pane.firstLine(), 1);
  QTest::keyClick(&pane, Qt::Key_PageDown);
  EXPECT_EQ(pane.firstLine(), 1 + visible);
  QTest::keyClick(&pane, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(pane.firstLine(), 0);

  QTest::mouseClick(&pane, Qt::LeftButton, {}, HexCell(0, 0));
  QTest::keyClick(&pane, Qt::Key_Right);
  QTest::keyClick(&pane, Qt::Key_Down);
  EXPECT_EQ(pane.cursor().position(), 17u);
  QTest::keyClick(&pane, Qt::Key_End);
  EXPECT_EQ(pane.cursor().position(), 31u);
  QTest::keyClick(&pane, Qt::Key_Left);
  QTest::keyClicks(&pane, "5a");
  EXPECT_EQ(image.bytes[30], 0x5A);
  EXPECT_EQ(pane.cursor().position(), 31u);

  // Down past the last visible line scrolls it into view.
  for (int i = 0; i < visible + 2; ++i) QTest::keyClick(&pane, Qt::Key_Down);
  const int line = static_cast<int>(pane.cursor().position() / 16);
  EXPECT_EQ(line, visible + 3);
  EXPECT_GE(line, pane.firstLine());
  EXPECT_LT(line, pane.firstLine() + visible);

  QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(pane.cursor().position(), 4095u);
  EXPECT_EQ(pane.firstLine(), pane.scrollBar()->maximum());
  QTest::keyClick(&pane, Qt::Key_PageUp);
  EXPECT_EQ(pane.cursor().position(), 4095u - 16u * static_cast<size_t>(visible));
  EXPECT_EQ(static_cast<int>(pane.cursor().position() / 16), pane.firstLine());
}

}  // namespace
}  // namespace torvu

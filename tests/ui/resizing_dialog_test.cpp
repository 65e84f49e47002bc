/*
 * Checks that CResizingDialog moves and stretches its controls by the resize rules of its layout.
 * The fixture builds the main window with its menu bar and rules, shows it, and records each
 * control's geometry. Each test then resizes the window and compares the new geometry with that
 * record. QRect::translated stands for a control that follows an edge, and adjusted for one whose
 * right or bottom edge stretches. The tests also cover shrinking back to the start, a request
 * below the built size, a minimise and restore, and rules that must be ignored.
 */
#include "ui/resizing_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScopedPointer>

#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"

namespace torvu {
namespace {

using namespace layouts;

class ResizingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.reset(new CResizingDialog(kMainWindowLayout));
    window->SetMenuBar(BuildMenuBar(kMainMenuLayout, window.data()));
    window->AddResizeRules(kMainWindowLayout);
    window->show();
    // Lets the show and the first layout finish, so the recorded sizes are those of the shown
    // window.
    QApplication::processEvents();
    initialWindow = window->size();
    // One entry per layout row, keyed by control id. The tests look up `before[id]`, so an id
    // missing from the layout would read as an empty QRect.
    for (const ControlLayout& row : kMainWindowLayout.controls) before[row.id] = Geometry(row.id);
  }

  // QWidget::geometry is relative to the parent, so only the resize rules change it, not where the
  // window sits.
  QRect Geometry(int id) { return FindControl(window.data(), id)->geometry(); }
  // Grows relative to the current size, so two calls add up. Events are processed so that the
  // resize has been applied before the geometry is read.
  void Grow(int dx, int dy) {
    window->resize(window->width() + dx, window->height() + dy);
    QApplication::processEvents();
  }

  QScopedPointer<CResizingDialog> window;
  QSize initialWindow;
  std::map<int, QRect> before;
};

TEST_F(ResizingDialogTest, FiftyPixelsTallerStretchesFlashAndMovesTheRestDown) {
  // The client area must start at its built size for the +50 below to count from it.
  ASSERT_EQ(window->client()->size(), window->initialClientSize());
  Grow(0, 50);
  EXPECT_EQ(window->client()->height(), window->initialClientSize().height() + 50);
  // adjusted keeps the top-left corner and moves only the bottom edge: a 100 x 30 rect at (10, 20)
  // becomes 100 x 80 at (10, 20).
  EXPECT_EQ(Geometry(1002), before[1002].adjusted(0, 0, 0, 50));  // the Flash preview's place
  EXPECT_EQ(Geometry(1111), before[1111].adjusted(0, 0, 0, 50));
  // translated keeps the size and shifts the rect 50 down.
  for (int id : {1112, 1004, 1060, 1007, 32791, 1001, 1057, 1148}) {
    EXPECT_EQ(Geometry(id), before[id].translated(0, 50)) << id;
  }
  // The device panel and the Flash line stay where they were.
  for (int id : {1079, 1005, 1016, 1009, 1008, 1003, 1059}) EXPECT_EQ(Geometry(id), before[id]) << id;
}

TEST_F(ResizingDialogTest, WiderMovesTheDevicePanelAndStretchesThePanes) {
  Grow(40, 0);
  for (int id : {1079, 1005, 1016, 1103, 1008, 1059, 1006, 32790, 1060, 1148}) {
    EXPECT_EQ(Geometry(id), before[id].translated(40, 0)) << id;
  }
  for (int id : {1111, 1003, 1002, 1112, 1004, 1001, 1057}) {
    EXPECT_EQ(Geometry(id), before[id].adjusted(0, 0, 40, 0)) << id;
  }
  // Back to the start puts everything back.
  Grow(-40, 0);
  // Shrinking by the same 40 must give back every recorded rect exactly, with no rounding drift.
  for (const auto& [id, rect] : before) EXPECT_EQ(Geometry(id), rect) << id;
}

TEST_F(ResizingDialogTest, CannotBeMadeSmallerThanBuilt) {
  // Asks for 100 pixels less each way. The dialog must keep at least its built size, and no
  // control may move.
  window->resize(initialWindow.width() - 100, initialWindow.height() - 100);
  QApplication::processEvents();
  EXPECT_GE(window->width(), initialWindow.width());
  EXPECT_GE(window->height(), initialWindow.height());
  EXPECT_GE(window->client()->width(), window->initialClientSize().width());
  EXPECT_GE(window->client()->height(), window->initialClientSize().height());
  for (const auto& [id, rect] : before) EXPECT_EQ(Geometry(id), rect) << id;
}

// Window systems report a minimised window's client area as 0 x 0 (the offscreen platform
// reports nothing at all, so the test delivers those sizes itself). Nothing may move then: the
// controls would shrink past nothing on the way down and come back wrong on the way up.
TEST_F(ResizingDialogTest, MinimizeAndRestoreLeaveControlsInPlace) {
  // Growing first puts the controls away from their built places, so a collapse to 0 x 0 followed
  // by a regrow would show up as a difference.
  Grow(30, 20);
  std::map<int, QRect> grown;
  for (const auto& [id, rect] : before) grown[id] = Geometry(id);
  QWidget* client = window->client();
  const QSize normal = client->size();
  window->showMinimized();
  QApplication::processEvents();
  // QResizeEvent takes the new size first and the old size second: here 0 x 0 from the normal
  // size.
  QResizeEvent minimised(QSize(0, 0), normal);
  QApplication::sendEvent(client, &minimised);
  window->showNormal();
  QApplication::processEvents();
  // The reverse event, from 0 x 0 back to the normal size.
  QResizeEvent restored(normal, QSize(0, 0));
  QApplication::sendEvent(client, &restored);
  for (const auto& [id, rect] : grown) EXPECT_EQ(Geometry(id), rect) << id;
}

TEST(ResizingRuleTest, EntriesWithoutFlagsOrControlsAreSkipped) {
  // No AddResizeRules call here, so only the three rules below act on this dialog.
  QScopedPointer<CResizingDialog> window(new CResizingDialog(kLanguageLayout));
  // A rule with no flags: the group box must not move.
  window->AddResizeRule(1104, resize::kNone);
  // An id with no control in this layout: adding the rule must not stop the others from working.
  window->AddResizeRule(4242, resize::kStretchRight);
  window->AddResizeRule(kIdOk, resize::kFollowRight | resize::kStretchRight);  // stretch wins
  window->show();
  QApplication::processEvents();
  const QRect group = FindControl(window.data(), 1104)->geometry();
  const QRect ok = FindControl(window.data(), kIdOk)->geometry();
  // Only the width change matters here; neither rule reacts to the extra 5 pixels of height.
  window->resize(window->width() + 25, window->height() + 5);
  QApplication::processEvents();
  EXPECT_EQ(FindControl(window.data(), 1104)->geometry(), group);
  EXPECT_EQ(FindControl(window.data(), kIdOk)->geometry(), ok.adjusted(0, 0, 25, 0));
}

}  // namespace
}  // namespace torvu

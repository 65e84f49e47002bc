#include "ui/window_fit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

namespace torvu {

namespace {

// The room a title bar takes beside its text: icon and the close, maximise and minimise
// buttons of common window managers.
constexpr int kTitleBarExtra = 160;
// No box is narrower than this many average characters.
constexpr int kMinimumChars = 40;

QScreen* ScreenOf(const QWidget& widget) {
  if (QScreen* screen = widget.screen()) return screen;
  return QGuiApplication::primaryScreen();
}

}  // namespace

int MessageBoxWidthLimit(const QWidget& box) {
  QScreen* screen = ScreenOf(box);
  if (screen == nullptr) return 800;
  const int screenWidth = screen->availableGeometry().width();
  // The toolkit never makes a box wider than this (the whole of a small screen, else the
  // screen less 480 pixels, at most 1000): a text wider than that would be cut at the box's
  // edge, so it must wrap within it.
  const int toolkitLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
  return std::min(screenWidth * 4 / 5, toolkitLimit);
}

void WidenMessageBox(QMessageBox& box) {
  const int limit = MessageBoxWidthLimit(box);

  const QFontMetrics text(box.font());
  int longestLine = 0;
  for (const QString& line : (box.text() + '\n' + box.informativeText()).split('\n')) {
    longestLine = std::max(longestLine, text.horizontalAdvance(line));
  }
  const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  const int title = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
  // The icon and the margins beside the text.
  const int iconRoom = box.icon() != QMessageBox::NoIcon ? box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize) + 30 : 0;
  const int wanted = std::max({title, longestLine + iconRoom + 40, text.averageCharWidth() * kMinimumChars});
  const int width = std::min(wanted, limit);

  // A box sizes itself from its layout: a spacer across the whole grid holds it open, and
  // the text may use the width.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) {
    label->setMinimumWidth(std::max(0, width - iconRoom - 40));
    // A line longer than the box breaks at a blank (or after a "/" of a path).
    label->setWordWrap(true);
  }
}

void KeepOnScreen(QWidget& window) {
  QScreen* screen = ScreenOf(window);
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The frame adds the title bar and borders around the client area.
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  const int extraWidth = std::max(0, frame.width() - client.width());
  const int extraHeight = std::max(0, frame.height() - client.height());
  const int width = std::min(client.width(), available.width() - extraWidth);
  const int height = std::min(client.height(), available.height() - extraHeight);
  if (width != client.width() || height != client.height()) window.resize(width, height);
  const int outerWidth = width + extraWidth;
  const int outerHeight = height + extraHeight;
  const int x = std::clamp(frame.x(), available.left(), available.left() + available.width() - outerWidth);
  const int y = std::clamp(frame.y(), available.top(), available.top() + available.height() - outerHeight);
  if (x != frame.x() || y != frame.y()) window.move(x, y);
}

}  // namespace torvu

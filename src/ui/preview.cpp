/*
 * Paints the hex dump pane and turns mouse, key and wheel input into cursor moves, scrolling and
 * byte edits; every box position comes from PreviewLayout, and the bytes and marks come from the
 * PreviewSource. UpdateScrollRange must run after each change of the image or of the pane's
 * height: it drops a cursor left past the end, shows or hides the scroll bar and repaints.
 * firstLine, read from the scroll bar only while the bar is shown, ties scrolling to painting and
 * hit testing. The texts of all 256 byte values are built on the first paint that has bytes and
 * are reused afterwards.
 */
#include "ui/preview.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

#include "ui/dialog_builder.h"

namespace torvu {

namespace {

// PreviewColour packs red, green and blue as 0xRRGGBB; the three shifts unpack them.
QColor Colour(int index) {
  const uint32_t rgb = PreviewColour(index);
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void DrawRight(QPainter& painter, const CellBox& box, const QString& text) {
  // Right-aligned and vertically centred, not clipped. A text wider than its box (the
  // address in a narrow font) starts at the box's left edge instead of left of the pane.
  const QRect rect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1));
  const int width = painter.fontMetrics().horizontalAdvance(text);
  const Qt::Alignment horizontal = width > rect.width() ? Qt::AlignLeft : Qt::AlignRight;
  painter.drawText(rect, horizontal | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine, text);
}

// Measured once for every hex digit as a five-character run such as "FFFFF", because addresses are
// drawn with five digits and the widest run decides how far the address column must grow.
void ApplyMetrics(PreviewLayout& layout, const QFont& font) {
  const QFontMetrics metrics(font);
  // Every address has five digits; the widest digit string stands for all of them.
  int address = 0;
  for (char digit : QByteArrayLiteral("0123456789ABCDEF")) {
    address = std::max(address, metrics.horizontalAdvance(QString(5, QChar(digit))));
  }
  layout.SetFontMetrics(metrics.averageCharWidth(), metrics.height(), address);
}

// Home and End reach the start or end of the line, or of the whole image with Control held; any
// other key yields no move and falls through to typing.
std::optional<CursorMove> MoveOfKey(const QKeyEvent& event) {
  const bool control = event.modifiers() & Qt::ControlModifier;
  switch (event.key()) {
    case Qt::Key_Left: return CursorMove::Left;
    case Qt::Key_Right: return CursorMove::Right;
    case Qt::Key_Up: return CursorMove::Up;
    case Qt::Key_Down: return CursorMove::Down;
    case Qt::Key_PageUp: return CursorMove::PageUp;
    case Qt::Key_PageDown: return CursorMove::PageDown;
    case Qt::Key_Home: return control ? CursorMove::ImageStart : CursorMove::LineStart;
    case Qt::Key_End: return control ? CursorMove::ImageEnd : CursorMove::LineEnd;
    default: return std::nullopt;
  }
}

}  // namespace

QFont CPreview::PaneFont() {
  // The system's fixed-width font in place of the 15-pixel "Terminal" font.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

// The layout gets its metrics before the scroll bar exists, and the bar stays hidden until
// UpdateScrollRange finds more lines than fit.
CPreview::CPreview(const QString& name, QWidget* parent) : QWidget(parent), m_font(PaneFont()) {
  RegisterControl(this, kControlId);
  setObjectName(name);
  setWindowTitle(name);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted; nothing to erase
  // StrongFocus lets Tab reach the pane, as a click does, so the border can show the focus.
  setFocusPolicy(Qt::StrongFocus);  // Tab reaches the pane as a click does
  setCursor(Qt::ArrowCursor);
  ApplyMetrics(m_layout, m_font);
  m_scrollBar = new QScrollBar(Qt::Vertical, this);
  m_scrollBar->setSingleStep(1);
  m_scrollBar->setPageStep(16);
  // NoFocus keeps keyboard focus in the pane when the bar is clicked, so the cursor keys keep
  // working.
  m_scrollBar->setFocusPolicy(Qt::NoFocus);
  m_scrollBar->hide();
  // firstLine reads the bar's value, so each change, whether from ScrollTo, the wheel or dragging,
  // needs a repaint.
  connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] { update(); });
}

// The cursor is dropped because its position belongs to the previous image; the scroll range is
// then recomputed for the new length.
void CPreview::SetSource(PreviewSource* source) {
  m_source = source;
  m_cursor.Remove();
  UpdateScrollRange();
}

void CPreview::SetSwapPairs(bool swap) {
  m_swapPairs = swap;
  update();
}

// While the bar is hidden its value has already been reset to 0 by UpdateScrollRange, and 0 is
// also what is returned here.
int CPreview::firstLine() const { return m_scrollBarShown ? m_scrollBar->value() : 0; }

// The scroll bar's hinted width is added, as PlaceScrollBar gives the bar that width.
int CPreview::RequiredWidth() const { return m_layout.ColumnsWidth() + m_scrollBar->sizeHint().width(); }

int CPreview::RequiredHeight() const { return m_layout.HeightForLines(kLinesAtSmallestSize); }

int CPreview::LineCountShown() const { return m_scrollBarShown ? m_scrollBar->maximum() : 0; }

// At least one line, so that paging and KeepCursorVisible always move even in a pane shorter than
// one line.
int CPreview::VisibleLines() const { return std::max(1, m_layout.VisibleLinesForScroll(height())); }

// Does nothing while the bar is hidden, since everything fits; otherwise the target is clamped to
// [0, maximum], so callers may pass lines before the first or past the end.
void CPreview::ScrollTo(int line) {
  if (m_scrollBarShown) m_scrollBar->setValue(std::clamp(line, 0, m_scrollBar->maximum()));
}

void CPreview::KeepCursorVisible() {
  if (!m_cursor.shown()) return;
  const int line = static_cast<int>(m_cursor.position() / PreviewLayout::kBytesPerLine);
  if (line < firstLine()) {
    ScrollTo(line);
  } else if (line >= firstLine() + VisibleLines()) {
    ScrollTo(line - VisibleLines() + 1);
  }
}

// The scroll bar covers the right edge of the pane, so the grid, cells and border are drawn only
// left of it.
int CPreview::ClientWidth() const { return m_scrollBarShown ? width() - m_scrollBar->width() : width(); }

void CPreview::PlaceScrollBar() {
  const int barWidth = m_scrollBar->sizeHint().width();
  m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
}

// Recomputes the scroll range from the current length and height. ScrollMaximum gives nothing when
// every line fits; then the bar is hidden and reset to 0, so firstLine starts again at the top.
void CPreview::UpdateScrollRange() {
  const size_t length = m_source ? m_source->Length() : 0;
  // A cursor beyond a shortened image would address a byte that no longer exists.
  if (m_cursor.shown() && m_cursor.position() >= length) m_cursor.Remove();
  const std::optional<int> maximum = m_layout.ScrollMaximum(length, height());
  if (maximum) {
    m_scrollBar->setRange(0, *maximum);
    // The bar is placed again each time, because the pane may have changed size since it was last
    // shown.
    PlaceScrollBar();
    m_scrollBar->show();
    m_scrollBarShown = true;
  } else {
    m_scrollBar->hide();
    m_scrollBar->setValue(0);
    m_scrollBarShown = false;
  }
  update();
}

void CPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new height changes how many lines fit, and so whether the bar is needed and its maximum.
  UpdateScrollRange();
}

// Built on the first call and kept; the texts depend only on m_font, which is set in the
// constructor.
const CPreview::CellTexts& CPreview::cellTexts() {
  if (m_cellTexts) return *m_cellTexts;
  auto texts = std::make_unique<CellTexts>();
  const QFontMetricsF metrics(m_font);
  texts->height = metrics.height();
  const auto prepare = [this, &metrics](QStaticText& text, qreal& width, const QString& string) {
    text.setText(string);
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), m_font);
    width = metrics.horizontalAdvance(string);
  };
  // One pair per byte value: the two-digit hexadecimal text and the glyph that Cp437CodePoint
  // gives for that byte.
  for (int byte = 0; byte < 256; ++byte) {
    prepare(texts->hex[byte], texts->hexWidth[byte], QString::asprintf("%02X", byte));
    prepare(texts->character[byte], texts->characterWidth[byte],
            QString(QChar(static_cast<char16_t>(Cp437CodePoint(static_cast<uint8_t>(byte))))));
  }
  m_cellTexts = std::move(texts);
  return *m_cellTexts;
}

void CPreview::DrawCell(QPainter& painter, const CellBox& box, const QStaticText& text, qreal width, qreal height) {
  // As DrawRight places a text: right-aligned and vertically centred in its box, from the box's
  // left edge when it is wider.
  const qreal boxWidth = box.right - box.left;
  const qreal x = width > boxWidth ? box.left : box.right - width;
  // Centred vertically: a box from y 20 to 40 with a text 14 high gives y = 20 + (20 - 14) / 2 =
  // 23.
  const qreal y = box.top + (box.bottom - box.top - height) / 2;
  painter.drawStaticText(QPointF(x, y), text);
}

void CPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int clientWidth = ClientWidth();
  const int clientHeight = height();
  // Only the client width is filled because the scroll bar paints itself; WA_OpaquePaintEvent
  // relies on this fill covering everything else.
  painter.fillRect(QRect(0, 0, clientWidth, clientHeight), palette().color(QPalette::Base));
  painter.setFont(m_font);
  // The layout metrics are set from the font again on each paint, so the boxes below match the
  // font being drawn with.
  ApplyMetrics(m_layout, m_font);
  const int h = m_layout.lineHeight();

  // Grid.
  painter.setPen(Qt::black);
  painter.drawLine(0, m_layout.HeaderLineY(), clientWidth, m_layout.HeaderLineY());
  for (int x : {m_layout.AddressSeparatorX(), m_layout.HexSeparatorX(), m_layout.CharacterSeparatorX()}) {
    painter.drawLine(x, 0, x, clientHeight);
  }

  // Header.
  for (int column = 0; column < PreviewLayout::kBytesPerLine; ++column) {
    // With swapPairs the column labels follow the swap, so column 0 is labelled 01.
    DrawRight(painter, m_layout.HexHeaderBox(column), QString::fromStdString(HexHeaderLabel(column, m_swapPairs)));
    DrawRight(painter, m_layout.CharacterHeaderBox(column),
              QString::fromStdString(CharacterHeaderLabel(column, m_swapPairs)));
  }

  const size_t length = m_source ? m_source->Length() : 0;
  const int lines = m_layout.VisibleLinesForPaint(clientHeight);
  // Offset of the first byte shown: firstLine 3 gives 48.
  const size_t first = static_cast<size_t>(firstLine()) * PreviewLayout::kBytesPerLine;
  if (length > 0 && h > 0) {
    // Only the visible lines are formatted.
    for (int row = 0; row < lines; ++row) {
      const size_t offset = first + static_cast<size_t>(row) * PreviewLayout::kBytesPerLine;
      // Stops at the first row past the end, so a short image gets no empty addresses.
      if (offset >= length) break;
      // The offset of each row's first byte, as five hexadecimal digits: row 2 with firstLine 3
      // gives offset 80 and "00050".
      DrawRight(painter, m_layout.AddressBox(row), QString::asprintf("%05zX", offset));
    }
    const bool busy = m_source->Busy();
    // The bytes drawn end with the last visible line or with the image, whichever comes first.
    const size_t end = std::min(first + static_cast<size_t>(lines) * PreviewLayout::kBytesPerLine, length);
    const CellTexts& texts = cellTexts();
    // -1 matches no mark, so the first cell always sets the pen; after that the pen changes only
    // when the colour does.
    int penColour = -1;
    for (size_t i = first; i < end; ++i) {
      const size_t k = i - first;
      const int row = static_cast<int>(k / PreviewLayout::kBytesPerLine);
      const int column = static_cast<int>(k % PreviewLayout::kBytesPerLine);
      // i is the position on screen and source is the byte drawn there; with swapPairs the two
      // differ within each 16-bit pair.
      const size_t source = SourceOffset(i, m_swapPairs);
      if (source >= length) continue;  // the last byte of an odd length has no partner
      // While busy the marks belong to the worker: every byte is drawn black.
      int colour = 0;
      // The cursor is compared with the screen position i and takes precedence over the byte's
      // mark; marks are read by source offset.
      if (!busy) colour = m_cursor.shown() && i == m_cursor.position() ? kCursorColour : m_source->Mark(source);
      if (colour != penColour) {
        painter.setPen(Colour(colour));
        penColour = colour;
      }
      const uint8_t byte = m_source->Byte(source);
      DrawCell(painter, m_layout.HexCellBox(row, column), texts.hex[byte], texts.hexWidth[byte], texts.height);
      DrawCell(painter, m_layout.CharacterCellBox(row, column), texts.character[byte], texts.characterWidth[byte],
               texts.height);
    }
  }

  // Border: thick while the pane has the focus.
  const int border = m_focused ? 3 : 1;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  // The border is drawn last so it covers the cells next to the pane's edges.
  painter.drawRect(0, 0, clientWidth, border);
  painter.drawRect(0, clientHeight - border, clientWidth, border);
  painter.drawRect(0, 0, border, clientHeight);
  painter.drawRect(clientWidth - border, 0, border, clientHeight);
}

// A left click takes the focus even on an empty image, then places the cursor where HitTest finds
// a cell and repaints. A right click removes the cursor, and other buttons go to QWidget.
void CPreview::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    if (!m_source || m_source->Length() == 0) return;
    const QPoint p = event->position().toPoint();
    // A miss, such as on the header, the address column or past the end, leaves the cursor as it
    // was.
    if (auto hit = m_layout.HitTest(p.x(), p.y(), firstLine(), m_source->Length())) {
      m_cursor.Place(hit->offset, hit->mode);
    }
    update();
  } else if (event->button() == Qt::RightButton) {
    if (m_cursor.shown()) {
      m_cursor.Remove();
      update();
    }
  } else {
    QWidget::mousePressEvent(event);
  }
}

// With a cursor shown, the movement keys move it; without one they scroll the pane. Other keys
// with text type over the byte under the cursor.
void CPreview::keyPressEvent(QKeyEvent* event) {
  // Enter, Escape and Tab belong to the window around the pane.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Ignored keys propagate to the parent, which can then use them for its default button,
      // cancel and focus chain.
      event->ignore();
      return;
    default:
      break;
  }
  event->accept();
  if (const std::optional<CursorMove> move = MoveOfKey(*event)) {
    // The cursor keys move the cursor; without one they scroll the pane.
    const size_t length = m_source ? m_source->Length() : 0;
    if (m_cursor.shown()) {
      if (m_cursor.Move(*move, length, VisibleLines())) {
        KeepCursorVisible();
        update();
      }
      return;
    }
    const int lines = LineCountShown();
    switch (*move) {
      case CursorMove::Up: ScrollTo(firstLine() - 1); break;
      case CursorMove::Down: ScrollTo(firstLine() + 1); break;
      case CursorMove::PageUp: ScrollTo(firstLine() - VisibleLines()); break;
      case CursorMove::PageDown: ScrollTo(firstLine() + VisibleLines()); break;
      case CursorMove::ImageStart: ScrollTo(0); break;
      case CursorMove::ImageEnd: ScrollTo(lines); break;
      case CursorMove::Left:
      case CursorMove::Right:
      case CursorMove::LineStart:
      case CursorMove::LineEnd: break;
    }
    return;
  }
  const QString text = event->text();
  if (text.isEmpty() || !m_source) return;
  // Only the first code point of the key's text is typed; an empty text, as from a lone modifier
  // key, was already left out.
  const char32_t character = text.toUcs4().value(0);
  if (m_cursor.Type(character, *m_source, m_swapPairs)) {
    KeepCursorVisible();
    update();
  }
}

void CPreview::wheelEvent(QWheelEvent* event) {
  if (m_scrollBarShown) {
    // Qt reports 120 angle units per wheel notch; each notch scrolls three lines, with the scroll
    // bar keeping the value within its range.
    const int notches = event->angleDelta().y() / 120;
    m_scrollBar->setValue(m_scrollBar->value() - 3 * notches);
    event->accept();
  } else {
    // Ignored when everything fits, so the parent can scroll instead.
    event->ignore();
  }
}

void CPreview::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The flag only changes the border width in paintEvent, hence the repaint.
  m_focused = true;
  update();
}

void CPreview::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  m_focused = false;
  update();
}

}  // namespace torvu

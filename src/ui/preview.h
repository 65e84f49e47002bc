// CPreview: the hex dump pane of an image: address column, sixteen hexadecimal cells and
// sixteen character cells per line, coloured by each byte's mark, with a cursor for typing
// over bytes. The arithmetic is in ui/preview_layout.h; this class paints and takes input.
#pragma once

#include <QStaticText>
#include <QWidget>
#include <array>
#include <memory>

#include "app/control_ids.h"
#include "ui/preview_layout.h"

class QScrollBar;

namespace torvu {

class CPreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kControlId = ids::main_window::kPreviewPane;

  // `name` is "Preview Flash" or "Preview Eeprom".
  explicit CPreview(const QString& name, QWidget* parent = nullptr);

  // The image shown; not owned; may be null.
  void SetSource(PreviewSource* source);
  PreviewSource* source() const { return m_source; }

  // The "Inv" setting: every byte shown at the place of its partner in its 16-bit pair.
  void SetSwapPairs(bool swap);
  bool swapPairs() const { return m_swapPairs; }

  // Called after every change of the image's length or contents.
  void UpdateScrollRange();

  int firstLine() const;
  bool scrollBarShown() const { return m_scrollBarShown; }
  QScrollBar* scrollBar() const { return m_scrollBar; }
  const PreviewCursor& cursor() const { return m_cursor; }
  const PreviewLayout& layout() const { return m_layout; }
  bool focused() const { return m_focused; }

  // The pane's font (the system's fixed-width font) and its metrics in the layout.
  static QFont PaneFont();

  // The width the pane needs to show every column with its scroll bar beside them.
  int RequiredWidth() const;
  // The lines every pane shows at the window's smallest size: the EEPROM of the smallest part
  // (64 bytes) shows whole, whatever the fixed-width font's line height.
  static constexpr int kLinesAtSmallestSize = 4;
  // The height the pane needs to show that many lines without a scroll bar.
  int RequiredHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void PlaceScrollBar();
  int ClientWidth() const;
  // Whole lines below the header.
  int VisibleLines() const;
  int LineCountShown() const;
  void ScrollTo(int line);
  void KeepCursorVisible();

  // The texts of the 256 byte values in both columns, laid out once for the pane's font: a
  // frame draws about two thousand of them.
  struct CellTexts {
    std::array<QStaticText, 256> hex, character;
    std::array<qreal, 256> hexWidth{}, characterWidth{};
    qreal height = 0;
  };
  const CellTexts& cellTexts();
  void DrawCell(QPainter& painter, const CellBox& box, const QStaticText& text, qreal width, qreal height);

  std::unique_ptr<CellTexts> m_cellTexts;
  PreviewSource* m_source = nullptr;
  PreviewLayout m_layout;
  PreviewCursor m_cursor;
  QScrollBar* m_scrollBar;
  QFont m_font;
  bool m_swapPairs = false;
  bool m_scrollBarShown = false;
  bool m_focused = false;
};

}  // namespace torvu

// Turns the layout tables of src/ui/layouts into Qt widgets. Every control is registered by
// its identifier, so the translation, the resize rules and the window code find it by the
// number the tables use.
#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <span>

#include "ui/layouts/layout_types.h"

class QAction;
class QMenuBar;

namespace torvu {

// Dialog units of a font: x units are a quarter of the average character width, y units an
// eighth of the character height.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(int baseWidth, int baseHeight) : m_baseWidth(baseWidth), m_baseHeight(baseHeight) {}

  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int width, int height) const;
  QSize Size(int width, int height) const { return {X(width), Y(height)}; }

  int baseWidth() const { return m_baseWidth; }
  int baseHeight() const { return m_baseHeight; }

 private:
  int m_baseWidth;
  int m_baseHeight;
};

// A one-line text that never shows a cut-off text: what does not fit its control is
// shortened with an ellipsis, at the end or, for a file path, in the folder part so the file
// name and its "*" stay whole; the tooltip then shows the whole text. text() is the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  enum class Elide { End, Path };
  ElidedLabel(const QString& text, Elide elide, QWidget* parent = nullptr);

  // The text as painted at the present width.
  QString shownText() const;
  bool elided() const { return shownText() != text(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect TextArea() const;
  Elide m_elide;
};

// `text` shortened to `width` pixels as a path: the folder part loses its middle, the file
// name (with a trailing "*") stays whole; a name that alone is too wide loses its middle.
QString ElidePath(const QString& text, const QFontMetrics& metrics, int width);

// A text line that reports a left click (the status line of the main window).
class ClickableLabel : public ElidedLabel {
  Q_OBJECT
 public:
  ClickableLabel(const QString& text, QWidget* parent = nullptr) : ElidedLabel(text, Elide::End, parent) {}

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Builds every control of `layout` as a child of `parent` and returns the size of the client
// area in pixels. Dialog units are those of the parent's font, widened where a control would
// otherwise clip a caption it can show (its layout caption, its translations in both
// languages, its run-time captions), so the dialog has one size in either language. The
// units used go to `usedUnits` when given.
QSize BuildControls(const layouts::DialogLayout& layout, QWidget* parent, DialogUnits* usedUnits = nullptr);

// A caption as shown: "&&" gives "&", a single "&" (the mnemonic mark) is dropped.
QString ShownCaption(const QString& caption);

// The width in pixels `control` needs to show `caption` whole, with a little air at the
// edges; 0 for a control without a caption (an edit, a list, a frame).
int CaptionWidth(const QWidget* control, const QString& caption);

// The height in pixels a caption of several lines (or a word-wrapped label) needs in
// `control` at the control's width `width`; 0 for a one-line caption.
int CaptionHeight(const QWidget* control, const QString& caption, int width);

// Registers `control` under `id`; identifiers below 0 are not registered.
void RegisterControl(QWidget* control, int id);

// The control registered under `id` in the top-level window `window`, or nullptr. Controls
// of other windows (child dialogs) are not found.
QWidget* FindControl(const QWidget* window, int id);

template <typename T>
T* FindControlAs(const QWidget* window, int id) {
  return qobject_cast<T*>(FindControl(window, id));
}

// The control's identifier, or -1.
int ControlId(const QWidget* control);

// Sets the visible text of a control of any kind (button, label, group box, edit).
void SetControlText(QWidget* control, const QString& text);
QString ControlText(const QWidget* control);

// Builds a menu bar from the menu table. Commands keep their identifiers (QAction::data()).
// Menus marked right-justified go to a second bar in the top-right corner of the first:
// Qt's menu bar has no right-justified item, and the corner is where such a menu stood.
QMenuBar* BuildMenuBar(std::span<const layouts::MenuLayout> menus, QWidget* parent);

// The top-level menu items of a bar in position order, the corner bar's items last.
QList<QAction*> TopLevelMenuActions(QMenuBar* bar);

// Moves the top-level menu at `position` to the right end of the bar; nothing when it is
// there already or does not exist.
void RightJustifyMenu(QMenuBar* bar, int position);

// The menu item with the command identifier, anywhere in the menu tree, or nullptr.
QAction* FindMenuCommand(QMenuBar* bar, int command);

// The menu bar of a top-level window, or nullptr.
QMenuBar* FindMenuBar(const QWidget* window);

}  // namespace torvu

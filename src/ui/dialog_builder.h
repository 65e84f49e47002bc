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

// A text line that reports a left click (the status line of the main window).
class ClickableLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Builds every control of `layout` as a child of `parent`, placed by the dialog units of the
// parent's font, and returns the size of the client area in pixels.
QSize BuildControls(const layouts::DialogLayout& layout, QWidget* parent);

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

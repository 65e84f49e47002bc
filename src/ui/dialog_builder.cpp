#include "ui/dialog_builder.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSlider>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "ui/progress_animation.h"

namespace torvu {

namespace {

constexpr const char* kIdProperty = "torvuControlId";
constexpr const char* kCornerBarName = "RightJustifiedMenus";

using layouts::ControlKind;
using layouts::ControlLayout;
namespace style = layouts::style;

int MulDivRound(int value, int multiplier, int divisor) {
  const long long product = static_cast<long long>(value) * multiplier;
  return static_cast<int>(product >= 0 ? (product + divisor / 2) / divisor : (product - divisor / 2) / divisor);
}

Qt::Alignment TextAlignment(uint32_t flags) {
  if (flags & style::kCentred) return Qt::AlignHCenter;
  if (flags & style::kRightAligned) return Qt::AlignRight;
  return Qt::AlignLeft;
}

QWidget* MakeControl(const ControlLayout& row, QWidget* parent, const DialogUnits& units,
                     QButtonGroup*& radioGroup) {
  const QString caption = QString::fromUtf8(row.caption);
  QWidget* control = nullptr;
  switch (row.kind) {
    case ControlKind::GroupBox:
      control = new QGroupBox(caption, parent);
      break;
    case ControlKind::Label: {
      auto* label = new QLabel(caption, parent);
      label->setAlignment(TextAlignment(row.style) | Qt::AlignTop);
      // Only a label tall enough for two lines wraps; a one-line label keeps to its line.
      label->setWordWrap(row.height >= 16);
      control = label;
      break;
    }
    case ControlKind::TextLine: {
      QLabel* label = (row.style & style::kClickable) ? new ClickableLabel(caption, parent) : new QLabel(caption, parent);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setLineWidth(1);
      label->setAlignment(TextAlignment(row.style) | Qt::AlignVCenter);
      label->setTextFormat(Qt::PlainText);
      control = label;
      break;
    }
    case ControlKind::Frame: {
      auto* frame = new QFrame(parent);
      frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
      control = frame;
      break;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(caption, parent);
      if (row.style & style::kDefault) button->setDefault(true);
      if (row.style & style::kToggle) {
        button->setCheckable(true);
        button->setAutoDefault(false);
      }
      control = button;
      break;
    }
    case ControlKind::CheckBox:
      control = new QCheckBox(caption, parent);
      break;
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(caption, parent);
      // Radio buttons are exclusive within their group only, as in a dialog template: a
      // group starts at a row marked kGroup.
      if ((row.style & style::kGroup) || radioGroup == nullptr) {
        radioGroup = new QButtonGroup(parent);
        radioGroup->setExclusive(true);
      }
      radioGroup->addButton(radio, row.id);
      control = radio;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(parent);
      if (row.style & style::kDigitsOnly) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
      }
      if (row.style & style::kUpperCase) {
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
          const QString upper = text.toUpper();
          if (upper != text) {
            const int position = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(position);
          }
        });
      }
      control = edit;
      break;
    }
    case ControlKind::DropDownList: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      // The layout height is that of the opened list.
      const int itemHeight = std::max(1, QFontMetrics(parent->font()).height());
      combo->setMaxVisibleItems(std::max(5, units.Y(row.height) / itemHeight - 1));
      control = combo;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      control = bar;
      break;
    }
    case ControlKind::Animation:
      control = new ProgressAnimation(parent);
      break;
    case ControlKind::Picture: {
      auto* picture = new QLabel(parent);
      picture->setAlignment(Qt::AlignCenter);
      control = picture;
      break;
    }
    case ControlKind::Slider: {
      auto* slider = new QSlider(Qt::Horizontal, parent);
      slider->setTickPosition(QSlider::TicksBelow);
      control = slider;
      break;
    }
  }
  if (row.kind != ControlKind::RadioButton) radioGroup = nullptr;

  QRect geometry = units.Rect(row.x, row.y, row.width, row.height);
  if (row.kind == ControlKind::DropDownList) geometry.setHeight(control->sizeHint().height());
  control->setGeometry(geometry);
  if (row.style & style::kHidden) control->hide();
  RegisterControl(control, row.id);
  return control;
}

void CollectActions(QMenu* menu, int command, QAction*& found) {
  for (QAction* action : menu->actions()) {
    if (found) return;
    if (action->menu()) {
      CollectActions(action->menu(), command, found);
    } else if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == command) {
      found = action;
    }
  }
}

QMenuBar* CornerBar(QMenuBar* bar, bool create) {
  auto* corner = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner));
  if (!corner && create) {
    corner = new QMenuBar(bar);
    corner->setObjectName(kCornerBarName);
    corner->setNativeMenuBar(false);
    bar->setCornerWidget(corner, Qt::TopRightCorner);
  }
  return corner;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  // The average width of the Latin letters and the character height, as a dialog template
  // measures its font.
  const QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  m_baseWidth = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
  m_baseHeight = std::max(1, metrics.height());
}

int DialogUnits::X(int units) const { return MulDivRound(units, m_baseWidth, 4); }
int DialogUnits::Y(int units) const { return MulDivRound(units, m_baseHeight, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  // Convert the edges, not the sizes, so neighbouring controls stay flush.
  const int left = X(x);
  const int top = Y(y);
  return QRect(QPoint(left, top), QPoint(X(x + width) - 1, Y(y + height) - 1));
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

QSize BuildControls(const layouts::DialogLayout& layout, QWidget* parent) {
  const DialogUnits units(parent->font());
  QButtonGroup* radioGroup = nullptr;
  QList<QGroupBox*> groups;
  for (const ControlLayout& row : layout.controls) {
    QWidget* control = MakeControl(row, parent, units, radioGroup);
    if (auto* group = qobject_cast<QGroupBox*>(control)) groups.append(group);
  }
  // A group box is only a frame around its siblings: keep it beneath them.
  for (QGroupBox* group : groups) group->lower();
  return units.Size(layout.width, layout.height);
}

void RegisterControl(QWidget* control, int id) {
  if (id < 0) return;
  control->setProperty(kIdProperty, id);
  control->setObjectName(QString::number(id));
}

int ControlId(const QWidget* control) {
  const QVariant id = control->property(kIdProperty);
  return id.isValid() ? id.toInt() : -1;
}

QWidget* FindControl(const QWidget* window, int id) {
  if (!window) return nullptr;
  const QList<QWidget*> children = window->findChildren<QWidget*>();
  for (QWidget* child : children) {
    if (child->window() != window) continue;
    const QVariant value = child->property(kIdProperty);
    if (value.isValid() && value.toInt() == id) return child;
  }
  return nullptr;
}

void SetControlText(QWidget* control, const QString& text) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else {
    control->setWindowTitle(text);
  }
}

QString ControlText(const QWidget* control) {
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  return control->windowTitle();
}

QMenuBar* BuildMenuBar(std::span<const layouts::MenuLayout> menus, QWidget* parent) {
  auto* bar = new QMenuBar(parent);
  bar->setObjectName("MenuBar");
  // The bar belongs to the window on every desktop, so the right-justified menu stays visible.
  bar->setNativeMenuBar(false);
  for (const layouts::MenuLayout& layout : menus) {
    auto* menu = new QMenu(QString::fromUtf8(layout.caption), bar);
    for (const layouts::MenuItemLayout& item : layout.items) {
      switch (item.kind) {
        case layouts::MenuItemKind::Separator:
          menu->addSeparator();
          break;
        case layouts::MenuItemKind::Command:
        case layouts::MenuItemKind::Greyed: {
          QAction* action = menu->addAction(QString::fromUtf8(item.caption));
          action->setData(item.command);
          action->setEnabled(item.kind == layouts::MenuItemKind::Command);
          break;
        }
      }
    }
    if (layout.rightJustified) {
      CornerBar(bar, true)->addMenu(menu);
    } else {
      bar->addMenu(menu);
    }
  }
  return bar;
}

QList<QAction*> TopLevelMenuActions(QMenuBar* bar) {
  QList<QAction*> actions = bar->actions();
  if (QMenuBar* corner = CornerBar(bar, false)) actions.append(corner->actions());
  return actions;
}

void RightJustifyMenu(QMenuBar* bar, int position) {
  const QList<QAction*> actions = TopLevelMenuActions(bar);
  if (position < 0 || position >= actions.size()) return;
  QAction* action = actions[position];
  if (!bar->actions().contains(action)) return;  // already at the right end
  // Everything after it moves along, so the positions of the others stay the same.
  QMenuBar* corner = CornerBar(bar, true);
  const QList<QAction*> cornerActions = corner->actions();
  for (QAction* existing : cornerActions) corner->removeAction(existing);
  for (int i = position; i < bar->actions().size();) {
    QAction* moving = bar->actions()[i];
    bar->removeAction(moving);
    corner->addAction(moving);
  }
  for (QAction* existing : cornerActions) corner->addAction(existing);
}

QAction* FindMenuCommand(QMenuBar* bar, int command) {
  QAction* found = nullptr;
  for (QAction* top : TopLevelMenuActions(bar)) {
    if (top->menu()) CollectActions(top->menu(), command, found);
    if (found) break;
  }
  return found;
}

QMenuBar* FindMenuBar(const QWidget* window) {
  if (!window) return nullptr;
  const QList<QMenuBar*> bars = window->findChildren<QMenuBar*>();
  for (QMenuBar* bar : bars) {
    if (bar->window() == window && bar->objectName() != kCornerBarName) return bar;
  }
  return nullptr;
}

}  // namespace torvu

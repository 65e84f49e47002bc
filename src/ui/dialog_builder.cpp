/*
 * Builds Qt widgets for a dialog from a table of control rows measured in dialog units, then
 * chooses the units so that every caption a control may show fits. BuildControls makes each
 * control with MakeControl, collects its layout, translated and run-time captions, grows the units
 * in FittingUnits and places every control at the chosen scale. Controls carry their numeric id as
 * a property, which FindControl, ControlText and SetControlText use to reach them. The menu part
 * builds a window-owned menu bar whose right-justified menus live in a second bar set as its
 * top-right corner widget, and the lookups treat both bars as one ordered row.
 */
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
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QTableView>
#include <QToolTip>
#include <vector>

#include "app/messages.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/progress_animation.h"

namespace torvu {

namespace {

constexpr const char* kIdProperty = "torvuControlId";
constexpr const char* kCornerBarName = "RightJustifiedMenus";

using layouts::ControlKind;
using layouts::ControlLayout;
namespace style = layouts::style;

// Rounds half away from zero on both signs: 42 / 4 gives 11 and -42 / 4 gives -11. The product is
// taken in 64 bits so large coordinates cannot overflow.
int MulDivRound(int value, int multiplier, int divisor) {
  const long long product = static_cast<long long>(value) * multiplier;
  return static_cast<int>(product >= 0 ? (product + divisor / 2) / divisor : (product - divisor / 2) / divisor);
}

Qt::Alignment TextAlignment(uint32_t flags) {
  // Centring wins when both flags are set; neither gives left alignment.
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
      QLabel* label = nullptr;
      if (row.style & style::kClickable) {
        label = new ClickableLabel(caption, parent);
      } else {
        label = new ElidedLabel(caption, (row.style & style::kPath) ? ElidedLabel::Elide::Path : ElidedLabel::Elide::End,
                                parent);
      }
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
        // A pressed toggle (a programmed fuse bit) must be told from a released one at a
        // glance: dark and bold, not a shade of grey.
        button->setStyleSheet(
            "QPushButton:checked { background-color: #1d4f91; color: white; font-weight: bold;"
            " border: 2px solid #0b2a55; border-radius: 3px; padding: 1px; }"
            "QPushButton:checked:disabled { background-color: #8da2c0; color: #eef2f7; }");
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
      combo->setEditable((row.style & style::kEditable) != 0);
      // A typed text stays a text: it is not added to the list.
      if (combo->isEditable()) combo->setInsertPolicy(QComboBox::NoInsert);
      // The layout height is that of the opened list.
      const int itemHeight = std::max(1, QFontMetrics(parent->font()).height());
      // Example: a row 80 units tall with a 16-pixel base height gives Y(80) = 160 pixels; with
      // 16-pixel items that allows 9 visible items, never fewer than 5.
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
    case ControlKind::Table: {
      // The column names travel as the control's text (one a line), so that the translation
      // tables name them as they name any caption; the dialog that fills the table reads them.
      auto* table = new QTableView(parent);
      table->setEditTriggers(QAbstractItemView::NoEditTriggers);
      table->setSelectionBehavior(QAbstractItemView::SelectRows);
      table->setAlternatingRowColors(true);
      table->setWordWrap(false);
      table->verticalHeader()->hide();
      table->horizontalHeader()->setStretchLastSection(true);
      table->setWindowTitle(caption);
      control = table;
      break;
    }
  }
  // Any non-radio row ends the current radio group, so a radio button after a label or edit always
  // starts a fresh group.
  if (row.kind != ControlKind::RadioButton) radioGroup = nullptr;

  if (row.style & style::kHidden) control->hide();
  RegisterControl(control, row.id);
  return control;
}

void PlaceControl(const ControlLayout& row, QWidget* control, const DialogUnits& units) {
  QRect geometry = units.Rect(row.x, row.y, row.width, row.height);
  // The row's height is the dropped list's, so the closed box takes the height its style wants
  // instead.
  if (row.kind == ControlKind::DropDownList) geometry.setHeight(control->sizeHint().height());
  control->setGeometry(geometry);
}

// Every caption a control of `dialog` can show: its layout caption, its translations and its
// run-time captions.
QStringList CaptionsOf(int dialog, const ControlLayout& row) {
  QStringList captions;
  // A null or empty layout caption adds nothing, so a control with no text needs no room.
  if (row.caption != nullptr && *row.caption != '\0') captions << QString::fromUtf8(row.caption);
  if (const DialogTranslation* translation = FindDialogTranslation(dialog)) {
    for (const DialogItemTranslation& item : translation->items) {
      // Both languages are measured whichever one is showing, so switching language later needs no
      // new layout.
      if (item.control == row.id) captions << QString::fromUtf8(item.english) << QString::fromUtf8(item.russian);
    }
  }
  for (const layouts::RuntimeCaption& extra : layouts::RuntimeCaptions()) {
    if (extra.dialog == dialog && extra.control == row.id) captions << QString::fromUtf8(extra.text);
  }
  return captions;
}

// One made control with its layout row and every caption it may show, kept until the controls are
// placed.
struct Built {
  const ControlLayout* row;
  QWidget* control;
  QStringList captions;
};

// The smallest units, from the font's own upwards, at which every caption fits its control.
DialogUnits FittingUnits(const std::vector<Built>& built, const DialogUnits& fontUnits) {
  struct Need {
    const ControlLayout* row;
    const QWidget* control;
    QString caption;
    int width;
  };
  std::vector<Need> needs;
  for (const Built& b : built) {
    // Each caption's width is measured once; only the scale changes in the search below.
    for (const QString& caption : b.captions) needs.push_back({b.row, b.control, caption, CaptionWidth(b.control, caption)});
  }
  const auto fitsAcross = [&](int baseWidth) {
    const DialogUnits units(baseWidth, fontUnits.baseHeight());
    for (const Need& need : needs) {
      // The width is taken between converted edges, as DialogUnits::Rect places the control, so
      // the test matches the rectangle the control will get.
      if (units.X(need.row->x + need.row->width) - units.X(need.row->x) < need.width) return false;
    }
    return true;
  };
  // A dialog never grows beyond three times its font's size; past that the layout is wrong.
  int baseWidth = fontUnits.baseWidth();
  while (baseWidth < 3 * fontUnits.baseWidth() && !fitsAcross(baseWidth)) ++baseWidth;
  // The height search runs after the width is settled, because a wrapping label's needed height
  // depends on the width it gets.
  const auto fitsDown = [&](int baseHeight) {
    const DialogUnits units(baseWidth, baseHeight);
    for (const Need& need : needs) {
      const int width = units.X(need.row->x + need.row->width) - units.X(need.row->x);
      if (units.Y(need.row->y + need.row->height) - units.Y(need.row->y) < CaptionHeight(need.control, need.caption, width)) {
        return false;
      }
    }
    return true;
  };
  int baseHeight = fontUnits.baseHeight();
  while (baseHeight < 3 * fontUnits.baseHeight() && !fitsDown(baseHeight)) ++baseHeight;
  return DialogUnits(baseWidth, baseHeight);
}

QStyleOptionButton ButtonOption(const QWidget* control, const QString& caption) {
  QStyleOptionButton option;
  option.initFrom(control);
  option.text = caption;
  // A wide rectangle lets the style report its fixed padding around the text; the height is at
  // least a line plus eight pixels.
  option.rect = QRect(0, 0, 1000, std::max(control->height(), control->fontMetrics().height() + 8));
  return option;
}

QSize TextSize(const QFontMetrics& metrics, const QString& text) {
  // The widest line gives the width and each line one line spacing of height.
  const QStringList lines = text.split('\n');
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  return {width, static_cast<int>(lines.size()) * metrics.lineSpacing()};
}

// What a label's frame, margin and indent take from its width on both sides together.
int LabelMargins(const QLabel* label) {
  const QMargins margins = label->contentsMargins();
  int indent = label->indent();
  // A negative indent lets QLabel pick its own: half the width of an 'x' when the label has a
  // frame, otherwise none.
  if (indent < 0) indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
  // The sum covers both sides; callers wanting one side halve it.
  return margins.left() + margins.right() + 2 * label->margin() + 2 * indent;
}

void CollectActions(QMenu* menu, int command, QAction*& found) {
  for (QAction* action : menu->actions()) {
    // Once a match is found the search stops, so the first action in menu order, depth first,
    // wins.
    if (found) return;
    if (action->menu()) {
      CollectActions(action->menu(), command, found);
    } else if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == command) {
      found = action;
    }
  }
}

// With create false only an existing corner bar is returned, else null; its object name lets
// FindMenuBar pass over it.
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
  // The 52 letters' width over 26 is twice the average; adding one and halving rounds it. Example:
  // 364 pixels gives 14, then 15 / 2 = 7.
  m_baseWidth = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
  m_baseHeight = std::max(1, metrics.height());
}

// A horizontal unit is a quarter of the base width and a vertical unit an eighth of the base
// height.
int DialogUnits::X(int units) const { return MulDivRound(units, m_baseWidth, 4); }
int DialogUnits::Y(int units) const { return MulDivRound(units, m_baseHeight, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  // Convert the edges, not the sizes, so neighbouring controls stay flush.
  const int left = X(x);
  const int top = Y(y);
  // Example: with base width 6, x 7 and width 50 give left X(7) = 11 and right X(57) - 1 = 85, so
  // a neighbour starting at unit 57 begins at pixel 86.
  return QRect(QPoint(left, top), QPoint(X(x + width) - 1, Y(y + height) - 1));
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Only a left release inside the label emits clicked, so dragging off before letting go cancels
  // it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

ElidedLabel::ElidedLabel(const QString& text, Elide elide, QWidget* parent) : QLabel(text, parent), m_elide(elide) {}

QRect ElidedLabel::TextArea() const {
  // The text area loses half of LabelMargins on each side, matching where QLabel would draw.
  const int side = LabelMargins(this) / 2;
  return QRect(side, 0, std::max(0, width() - 2 * side), height());
}

QString ElidedLabel::shownText() const {
  const QString whole = text();
  // Multi-line text is shown as it is, never elided.
  if (whole.contains('\n')) return whole;
  const int width = TextArea().width();
  if (m_elide == Elide::Path) return ElidePath(whole, fontMetrics(), width);
  return fontMetrics().elidedText(whole, Qt::ElideRight, width);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, TextArea(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), shownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    // The whole text, when the line shows only part of it.
    auto* help = static_cast<QHelpEvent*>(event);
    // This handler answers only when no tool tip was set; it returns true in both branches, so
    // QLabel never handles this event.
    if (elided()) {
      QToolTip::showText(help->globalPos(), text(), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QLabel::event(event);
}

QString ElidePath(const QString& text, const QFontMetrics& metrics, int width) {
  // Text that fits is returned unchanged; otherwise the file name is kept whole and only the
  // folder part is shortened.
  if (metrics.horizontalAdvance(text) <= width) return text;
  const qsizetype slash = text.lastIndexOf('/');
  const QString name = text.mid(slash + 1);
  if (slash >= 0) {
    // The folder keeps at least an ellipsis and its last "/". Measured together with the
    // name, the two may be a pixel wider than apart: then a pixel less for the folder.
    for (int room = width - metrics.horizontalAdvance(name); room > 0; --room) {
      const QString folder = metrics.elidedText(text.left(slash + 1), Qt::ElideMiddle, room);
      // A folder shorter than two characters can no longer hold an ellipsis and its slash, so the
      // path falls back to eliding the name itself.
      if (folder.size() < 2) break;
      if (metrics.horizontalAdvance(folder + name) <= width) return folder + name;
    }
  }
  // Without a slash the name is the whole text, cut in the middle.
  return metrics.elidedText(name, Qt::ElideMiddle, width);
}

QString ShownCaption(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // A trailing '&' has nothing after it, so it is kept as it stands.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;  // "&&" keeps one, "&x" keeps x
    shown += caption[i];
  }
  return shown;
}

int CaptionWidth(const QWidget* control, const QString& caption) {
  const QString shown = ShownCaption(caption);
  const QFontMetrics metrics = control->fontMetrics();
  const int text = TextSize(metrics, shown).width();
  // An empty caption needs no room at all, not even the air.
  if (shown.isEmpty()) return 0;
  // A text that touches the control's edges reads as cut: half a character of air each side.
  const int air = metrics.horizontalAdvance(QLatin1Char('x'));
  QStyle* style = control->style();
  if (qobject_cast<const QPushButton*>(control)) {
    const QStyleOptionButton option = ButtonOption(control, shown);
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, control);
    // The button's width minus its contents width is the style's padding on both sides.
    return text + (option.rect.width() - contents.width()) + air;
  }
  if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control)) {
    const QStyleOptionButton option = ButtonOption(control, shown);
    const bool check = qobject_cast<const QCheckBox*>(control) != nullptr;
    const QRect contents =
        style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, control);
    // contents.left() covers the indicator and its spacing; only half the air follows, on the
    // right.
    return contents.left() + text + air / 2;
  }
  if (auto* group = qobject_cast<const QGroupBox*>(control)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = shown;
    option.rect = QRect(0, 0, 1000, std::max(group->height(), 4 * metrics.height()));
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = group->alignment();
    option.lineWidth = 1;
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The title stands in from the frame's left end; the same room on the right.
    return 2 * std::max(label.left(), 0) + text + air;
  }
  if (auto* label = qobject_cast<const QLabel*>(control)) {
    if (label->wordWrap()) {
      // A wrapping label needs room for its longest word only.
      int word = 0;
      for (const QString& part : shown.split(QRegularExpression("\\s+"))) word = std::max(word, metrics.horizontalAdvance(part));
      // The longest word must fit on a line of its own; longer text then wraps onto more lines,
      // and the height check in FittingUnits covers those.
      return word + LabelMargins(label) + 2 * label->frameWidth();
    }
    return text + LabelMargins(label) + 2 * label->frameWidth() + air / 2;
  }
  // Other controls, such as edits, lists and tables, set no width need.
  return 0;
}

int CaptionHeight(const QWidget* control, const QString& caption, int width) {
  const QString shown = ShownCaption(caption);
  const QFontMetrics metrics = control->fontMetrics();
  if (auto* label = qobject_cast<const QLabel*>(control); label && label->wordWrap()) {
    const int inner = std::max(1, width - LabelMargins(label) - 2 * label->frameWidth());
    // The tall bounding box leaves room for any number of wrapped lines; only the height is used.
    return metrics.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, shown).height() + 2 * label->frameWidth();
  }
  const QSize text = TextSize(metrics, shown);
  // A single-line caption sets no height need; the row's own height is taken as enough.
  if (!shown.contains('\n')) return 0;
  return text.height() + metrics.height() / 2;
}

QSize BuildControls(const layouts::DialogLayout& layout, QWidget* parent, DialogUnits* usedUnits) {
  // Controls are made at the font's units; the combo list length is set from these units and is
  // not recomputed at the final scale.
  const DialogUnits fontUnits(parent->font());
  QButtonGroup* radioGroup = nullptr;
  QList<QGroupBox*> groups;
  std::vector<Built> built;
  for (const ControlLayout& row : layout.controls) {
    QWidget* control = MakeControl(row, parent, fontUnits, radioGroup);
    if (auto* group = qobject_cast<QGroupBox*>(control)) groups.append(group);
    built.push_back({&row, control, CaptionsOf(layout.dialog, row)});
  }
  // A group box is only a frame around its siblings: keep it beneath them.
  for (QGroupBox* group : groups) group->lower();
  // Fitting runs only after every control exists, since the measures use each control's own style
  // and font.
  const DialogUnits units = FittingUnits(built, fontUnits);
  for (const Built& b : built) PlaceControl(*b.row, b.control, units);
  // usedUnits may be null; callers pass it to place further controls at the same scale, as the
  // board dialog's port list does.
  if (usedUnits != nullptr) *usedUnits = units;
  return units.Size(layout.width, layout.height);
}

void RegisterControl(QWidget* control, int id) {
  // A negative id leaves the control unregistered, so no id lookup finds it.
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
    // Widgets inside a nested window such as a child dialog are skipped, so ids only need to be
    // unique within one window; the first match is returned.
    if (child->window() != window) continue;
    const QVariant value = child->property(kIdProperty);
    if (value.isValid() && value.toInt() == id) return child;
  }
  return nullptr;
}

void SetControlText(QWidget* control, const QString& text) {
  // QAbstractButton is tested first, so push buttons, check boxes and radio buttons all take the
  // text as their caption.
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable()) {
    combo->setEditText(text);
  } else {
    // Tables and non-editable lists fall through to the window title, where a table keeps its
    // column names as MakeControl stores them.
    control->setWindowTitle(text);
  }
}

QString ControlText(const QWidget* control) {
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* combo = qobject_cast<const QComboBox*>(control); combo && combo->isEditable()) return combo->currentText();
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
          // The command number is kept in the action's data, which FindMenuCommand and
          // CollectActions match against.
          action->setData(item.command);
          if (item.shortcut != nullptr) action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
          // Greyed items are made like commands but disabled, so FindMenuCommand can still find
          // them to enable them.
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
  // The main bar's menus come first, then the corner bar's, so a position counts menus from left
  // to right across both bars.
  QList<QAction*> actions = bar->actions();
  if (QMenuBar* corner = CornerBar(bar, false)) actions.append(corner->actions());
  return actions;
}

void RightJustifyMenu(QMenuBar* bar, int position) {
  const QList<QAction*> actions = TopLevelMenuActions(bar);
  if (position < 0 || position >= actions.size()) return;
  QAction* action = actions[position];
  // A menu already in the corner bar is left where it is.
  if (!bar->actions().contains(action)) return;  // already at the right end
  // Everything after it moves along, so the positions of the others stay the same.
  QMenuBar* corner = CornerBar(bar, true);
  const QList<QAction*> cornerActions = corner->actions();
  for (QAction* existing : cornerActions) corner->removeAction(existing);
  // The index never advances: each removal shifts the next menu to the same position until the
  // main bar ends there.
  for (int i = position; i < bar->actions().size();) {
    QAction* moving = bar->actions()[i];
    bar->removeAction(moving);
    corner->addAction(moving);
  }
  // The corner's earlier menus are added back after the moved ones, keeping the left-to-right
  // order that TopLevelMenuActions reports.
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
    // The corner bar is a child of the main bar too, so it is skipped by its name, and bars of
    // nested windows by their window.
    if (bar->window() == window && bar->objectName() != kCornerBarName) return bar;
  }
  return nullptr;
}

}  // namespace torvu

#include "ui/translate_window.h"

#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>

#include "app/messages.h"
#include "app/sck_and_strobe.h"
#include "app/user_interface.h"
#include "ui/dialog_builder.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/window_texts.h"
#include "ui/window_fit.h"

namespace torvu {

namespace {

// The position on the bar that stands at the right end.
constexpr int kRightJustifiedPosition = 5;

QString Text(const char* english, const char* russian) { return QString::fromUtf8(InLanguage(english, russian)); }

void ShowCannotTranslateMenu(UserInterface* ui) {
  // The same box in both languages, without owner.
  static constexpr const char* kText = "Cannot translate menu.";
  static constexpr const char* kCaption = "Error";
  if (ui) {
    MessageBoxRequest request;
    request.text = kText;
    request.caption = kCaption;
    request.icon = BoxIcon::Stop;
    request.buttons = BoxButtons::Ok;
    request.owner = BoxOwner::None;
    ui->ShowMessageBox(request);
    return;
  }
  QMessageBox box(QMessageBox::Critical, kCaption, kText, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  WidenMessageBox(box);
  box.exec();
}

}  // namespace

// Menu items of this program that the translation table has no row for.
constexpr MenuTranslation kOwnMenuTranslations[] = {
    {ids::main_window::kSearchBoard, "&Search board", "&Поиск платы"},
    {ids::main_window::kRecoverBoard, "Recover &board", "&Восстановить плату"},
    {ids::main_window::kBackupPart, "Bac&kup...", "&Резервная копия..."},
    {ids::main_window::kRestorePart, "Rest&ore...", "Восст&ановить из копии..."},
};

namespace {

// The words of the file dialogs that the core passes on in English.
struct FileDialogWord {
  const char* english;
  const char* russian;
};
constexpr FileDialogWord kFileDialogWords[] = {
    {"Untitled", "Без имени"},
    {"All Files", "Все файлы"},
    {"HEX Files", "Файлы HEX"},
    {"BIN Files", "Файлы BIN"},
    {"EEP Files", "Файлы EEP"},
    {"ELF Files", "Файлы ELF"},
    {"S-Record Files", "Файлы S-record"},
    {"CSV Files", "Файлы CSV"},
    {"TORVU Projects", "Проекты TORVU"},
};

// The SCK list of a dialog that has one, by dialog number.
int SckListOf(int dialogNumber) {
  if (dialogNumber == layouts::kMainWindowDialog) return ids::main_window::kSckList;
  if (dialogNumber == layouts::kOptionsDialog) return ids::options::kSckList;
  return 0;
}

}  // namespace

QString ShownFileDialogText(const std::string& english) {
  if (!IsRussian()) return QString::fromStdString(english);
  QString shown = QString::fromStdString(english);
  // A name may carry its pattern after it ("TORVU Projects (*.torvu)").
  for (const FileDialogWord& word : kFileDialogWords) {
    const QString from = QString::fromUtf8(word.english);
    if (shown == from || shown.startsWith(from + " (")) return QString::fromUtf8(word.russian) + shown.mid(from.size());
  }
  return shown;
}

void TranslateMenuBar(QMenuBar* bar) {
  for (const MenuTranslation& row : kOwnMenuTranslations) {
    if (QAction* action = FindMenuCommand(bar, row.code)) action->setText(Text(row.english, row.russian));
  }
  for (const MenuTranslation& row : kMenuTranslations) {
    if (row.code > 0) {
      if (QAction* action = FindMenuCommand(bar, row.code)) action->setText(Text(row.english, row.russian));
      continue;
    }
    const int position = -row.code;
    const QList<QAction*> topLevel = TopLevelMenuActions(bar);
    if (position >= topLevel.size()) continue;
    topLevel[position]->setText(Text(row.english, row.russian));
    if (position == kRightJustifiedPosition) RightJustifyMenu(bar, position);
  }
  // The right-hand bar was sized for its old captions: a longer one would go behind the
  // bar's overflow arrow. Setting it again makes the bar lay it out at its new size.
  if (auto* corner = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner))) {
    corner->adjustSize();
    bar->setCornerWidget(corner, Qt::TopRightCorner);
    corner->show();
  }
  bar->update();
}

void TranslateWindow(QWidget* window, int dialogNumber, UserInterface* ui) {
  if (!window) return;
  if (dialogNumber == layouts::kMainWindowDialog) {
    if (QMenuBar* bar = FindMenuBar(window)) {
      TranslateMenuBar(bar);
    } else {
      ShowCannotTranslateMenu(ui);
    }
  }
  for (const ControlToolTip& tip : kControlToolTips) {
    if (tip.dialog != dialogNumber) continue;
    if (QWidget* control = FindControl(window, tip.control)) control->setToolTip(InLanguage(tip.text));
  }
  // The SCK periods carry units that differ by language.
  if (auto* sck = SckListOf(dialogNumber) != 0 ? FindControlAs<QComboBox>(window, SckListOf(dialogNumber)) : nullptr;
      sck != nullptr && sck->count() == static_cast<int>(kSckPeriods.size())) {
    for (size_t i = 0; i < kSckPeriods.size(); ++i) {
      sck->setItemText(static_cast<int>(i), Text(kSckPeriods[i].label, kSckPeriods[i].russianLabel));
    }
  }
  const DialogTranslation* row = FindDialogTranslation(dialogNumber);
  if (!row) return;
  window->setWindowTitle(Text(row->englishTitle, row->russianTitle));
  for (const DialogItemTranslation& item : row->items) {
    if (QWidget* control = FindControl(window, item.control)) SetControlText(control, Text(item.english, item.russian));
  }
}

}  // namespace torvu

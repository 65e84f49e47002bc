#include "ui/board_dialogs.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <cctype>
#include <charconv>

#include "app/messages.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/translate_window.h"

namespace torvu {

namespace {

constexpr int kOtherPortIndex = 13;

void ShowValidationBox(QWidget* parent, const std::string& text) {
  QMessageBox::warning(parent, QString::fromUtf8(LookupMessage(1025)), QString::fromStdString(text));
}

}  // namespace

CBoardDlg::CBoardDlg(int port, int speed, QWidget* parent)
    : CLayoutDialog(layouts::kBoardLayout, parent), m_port(port), m_speed(speed) {
  TranslateWindow(this, layouts::kBoardDialog);
  ControlAs<QLineEdit>(kOtherPortEdit)->setText("13");
  if (port <= 0) {
    ControlAs<QRadioButton>(kPortButtons[0])->setChecked(true);
  } else if (port < kOtherPortIndex) {
    ControlAs<QRadioButton>(kPortButtons[static_cast<size_t>(port - 1)])->setChecked(true);
  } else {
    ControlAs<QRadioButton>(kPortButtons[kOtherPortIndex - 1])->setChecked(true);
    ControlAs<QLineEdit>(kOtherPortEdit)->setText(QString::number(port));
  }
  // The USB speed button stays hidden; ticking it keeps a stored choice of 2.
  if (speed == 0) ControlAs<QRadioButton>(kLowSpeed)->setChecked(true);
  if (speed == 1) ControlAs<QRadioButton>(kStandardSpeed)->setChecked(true);
  if (speed == 2) ControlAs<QRadioButton>(kUsbSpeed)->setChecked(true);
}

void CBoardDlg::OnOk() {
  for (size_t i = 0; i < kPortButtons.size(); ++i) {
    if (ControlAs<QRadioButton>(kPortButtons[i])->isChecked()) m_port = static_cast<int>(i) + 1;
  }
  if (m_port == kOtherPortIndex) {
    // An empty edit means no port; the operations then ask for one.
    m_port = ParseDialogInteger(ControlAs<QLineEdit>(kOtherPortEdit)->text().toStdString()).value_or(0);
  }
  int speed = 0;
  if (ControlAs<QRadioButton>(kUsbSpeed)->isChecked()) speed = 2;
  if (ControlAs<QRadioButton>(kStandardSpeed)->isChecked()) speed = 1;
  if (ControlAs<QRadioButton>(kLowSpeed)->isChecked()) speed = 0;
  m_speed = speed;
  accept();
}

CBoardAdvDlg::CBoardAdvDlg(const std::array<int, 4>& delays, QWidget* parent)
    : CLayoutDialog(layouts::kBoardAdvancedLayout, parent), m_delays(delays) {
  // No translation row: the layout texts stand in both languages.
  for (size_t i = 0; i < kDelayEdits.size(); ++i) {
    ControlAs<QLineEdit>(kDelayEdits[i])->setText(QString::number(delays[i]));
  }
}

void CBoardAdvDlg::OnOk() {
  std::array<int, 4> values{};
  for (size_t i = 0; i < kDelayEdits.size(); ++i) {
    auto* edit = ControlAs<QLineEdit>(kDelayEdits[i]);
    if (auto error = ValidateDelay(edit->text().toStdString(), &values[i])) {
      ShowValidationBox(this, *error);
      edit->setFocus();
      edit->selectAll();
      return;
    }
  }
  m_delays = values;
  accept();
}

std::optional<int> ParseDialogInteger(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin < end && text[begin] == '+') ++begin;
  if (begin == end) return std::nullopt;
  int value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  const auto [rest, error] = std::from_chars(first, last, value);
  if (error != std::errc() || rest != last) return std::nullopt;
  return value;
}

std::optional<std::string> ValidateDelay(const std::string& text, int* value) {
  const std::optional<int> number = ParseDialogInteger(text);
  if (!number) return std::string("Enter an integer.");
  if (*number < 0 || *number > CBoardAdvDlg::kMaxDelay) {
    return "Enter an integer between 0 and " + std::to_string(CBoardAdvDlg::kMaxDelay) + ".";
  }
  if (value) *value = *number;
  return std::nullopt;
}

}  // namespace torvu

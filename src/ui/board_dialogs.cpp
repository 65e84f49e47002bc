/*
 * Runs the two board settings dialogs and the helpers that read and store what they choose. On OK,
 * Board Settings turns its port buttons, the editable "COM" box and the speed buttons into a port
 * number, an optional device path and a speed code. StoreBoardSettings writes them, and
 * MappedPortPath gives the constructor the path already stored for a port. The advanced dialog
 * checks its four delay edits through ValidateDelay, which rests on ParseDialogInteger, and keeps
 * its old values until every edit passes.
 */
#include "ui/board_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <cctype>
#include <charconv>

#include "app/message_ids.h"
#include "app/messages.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/translate_window.h"
#include "ui/window_fit.h"

namespace torvu {

namespace {

// The port number of the "COM" button (the thirteenth) and the lowest port the twelve numbered
// buttons cannot stand for.
constexpr int kOtherPortIndex = 13;
constexpr const char* kByIdFolder = "/dev/serial/by-id";

void ShowValidationBox(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(LookupMessage(msg::kProgrammerTitle)), QString::fromStdString(text),
                  QMessageBox::Ok, parent);
  WidenMessageBox(box);
  box.exec();
}

}  // namespace

std::string CBoardDlg::PortLine(const SerialPortInfo& info) {
  std::string line = "COM" + std::to_string(info.port) + "  " + info.path;
  if (!info.present) line += IsRussian() ? "  (\u043D\u0435\u0442)" : "  (not present)";
  return line;
}

CBoardDlg::CBoardDlg(int port, int speed, QWidget* parent, const std::vector<SerialPortInfo>& ports,
                     const std::string& portPath)
    : CLayoutDialog(layouts::kBoardLayout, parent), m_port(port), m_portOpened(port), m_speed(speed), m_ports(ports) {
  TranslateWindow(this, layouts::kBoardDialog);
  auto* other = ControlAs<QComboBox>(kOtherPortEdit);
  // The adapters the system names for good, to pick from; any other path can be typed.
  const QStringList byId = QDir(kByIdFolder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : byId) other->addItem(QString(kByIdFolder) + "/" + name);
  // The box shows 13 unless the dialog opens on a port past the numbered buttons, when the stored
  // path or number replaces it.
  other->setEditText("13");
  if (port <= 0) {
    ControlAs<QRadioButton>(kPortButtons[0])->setChecked(true);
  } else if (port < kOtherPortIndex) {
    // Ports 1 to 12 map to buttons 0 to 11: port 5 checks kPortButtons[4].
    ControlAs<QRadioButton>(kPortButtons[static_cast<size_t>(port - 1)])->setChecked(true);
  } else {
    ControlAs<QRadioButton>(kPortButtons[kOtherPortIndex - 1])->setChecked(true);
    other->setEditText(portPath.empty() ? QString::number(port) : QString::fromStdString(portPath));
  }
  // Typing a port or a path chooses "COM".
  connect(other->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString&) { ControlAs<QRadioButton>(kPortButtons[kOtherPortIndex - 1])->setChecked(true); });
  connect(other, &QComboBox::activated, this,
          [this](int) { ControlAs<QRadioButton>(kPortButtons[kOtherPortIndex - 1])->setChecked(true); });
  // The USB speed button stays hidden; ticking it keeps a stored choice of 2.
  if (speed == 0) ControlAs<QRadioButton>(kLowSpeed)->setChecked(true);
  if (speed == 1) ControlAs<QRadioButton>(kStandardSpeed)->setChecked(true);
  if (speed == 2) ControlAs<QRadioButton>(kUsbSpeed)->setChecked(true);
  if (!ports.empty()) AddPortList(ports);
}

void CBoardDlg::AddPortList(const std::vector<SerialPortInfo>& ports) {
  // Two columns under the dialog's own controls, COM1-COM6 and COM7-COM12, in its font.
  const DialogUnits units(font());
  constexpr int kRows = 6;
  constexpr int kColumnWidth = 175;
  const int top = layout().height;
  const QFontMetrics metrics(font());
  for (int column = 0; column < 2; ++column) {
    QStringList lines;
    for (int row = 0; row < kRows; ++row) {
      const size_t index = static_cast<size_t>(column * kRows + row);
      // The second test keeps the list to the numbered buttons, so at most twelve lines show
      // however many ports are passed; a column with no ports still gets its empty label.
      if (index >= ports.size() || index + 1 >= kPortButtons.size()) break;
      const SerialPortInfo& info = ports[index];
      const QString line = QString::fromStdString(PortLine(info));
      // Lines are cut in the middle to the column's width less four units, so both the COM number
      // and the end of the path stay readable.
      lines << metrics.elidedText(line, Qt::ElideMiddle, units.X(kColumnWidth - 4));
      QString tip = QString::fromStdString(info.path);
      if (!info.device.empty()) tip += QString::fromStdString(" -> " + info.device);
      if (!info.byId.empty()) tip += "\n" + QString::fromStdString(info.byId);
      if (!info.present) tip += IsRussian() ? QString::fromUtf8("\n(\u043D\u0435\u0442)") : QString("\n(not present)");
      ControlAs<QRadioButton>(kPortButtons[index])->setToolTip(tip);
    }
    auto* label = new QLabel(lines.join('\n'), this);
    label->setObjectName(QString("portPaths%1").arg(column + 1));
    label->setGeometry(units.Rect(7 + column * (kColumnWidth + 3), top, kColumnWidth, kRows * 10));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  // The dialog grows by six rows of ten units plus six units of gap, the labels' height with a
  // margin.
  setFixedSize(width(), height() + units.Y(kRows * 10 + 6));
}

void CBoardDlg::OnOk() {
  for (size_t i = 0; i < kPortButtons.size(); ++i) {
    // Each checked button overwrites m_port, so the value comes from the one checked button; with
    // none checked the opening port stays.
    if (ControlAs<QRadioButton>(kPortButtons[i])->isChecked()) m_port = static_cast<int>(i) + 1;
  }
  m_portPath.clear();
  if (m_port == kOtherPortIndex) {
    const std::string text = ControlAs<QComboBox>(kOtherPortEdit)->currentText().trimmed().toStdString();
    // A number (" 7 " gives 7) becomes the port as typed; text that is not a whole integer is
    // taken as a device path.
    if (const std::optional<int> number = ParseDialogInteger(text); number || text.empty()) {
      // An empty box means no port; the operations then ask for one.
      m_port = number.value_or(0);
    } else {
      // A device path: the COM button that stands for it already, else the port this dialog
      // opened with when it is one of the "COM" ports, else COM13; the path goes into the
      // settings' port table for it.
      m_port = m_portOpened >= kOtherPortIndex ? m_portOpened : kOtherPortIndex;
      m_portPath = text;
      for (const SerialPortInfo& info : m_ports) {
        // Example: typing the path the list shows for COM3 gives port 3 with no stored path, so
        // the port table gains no duplicate entry for it.
        if (info.path == text && info.port >= 1 && info.port < kOtherPortIndex) {
          m_port = info.port;
          m_portPath.clear();
          break;
        }
      }
    }
  }
  int speed = 0;
  if (ControlAs<QRadioButton>(kUsbSpeed)->isChecked()) speed = 2;
  if (ControlAs<QRadioButton>(kStandardSpeed)->isChecked()) speed = 1;
  // The speed buttons are exclusive, so at most one of these assignments applies; with none
  // checked the speed is 0.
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
    // values[i] is set only when its edit passes; the first failing edit shows the reason, takes
    // the focus with its text selected, and leaves m_delays untouched.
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

std::string MappedPortPath(const SettingsStore& settings, int port) {
  if (port <= 0) return {};
  const std::string path = settings.PortPath(port);
  // A path equal to the built-in default counts as unmapped, so the dialog shows the number rather
  // than the default path.
  return path == DefaultPortPath(port) ? std::string() : path;
}

bool StoreBoardSettings(SettingsStore& settings, const CBoardDlg& dialog) {
  SettingsStore::Batch batch(settings);
  bool written = settings.WritePortAndSpeed(dialog.port(), dialog.speed());
  if (!dialog.portPath().empty()) {
    // The string write comes first in the expression, so it is tried even when the port and speed
    // write failed, and either failure makes the result false.
    written = settings.WriteString("Ports", "COM" + std::to_string(dialog.port()), dialog.portPath()) && written;
  }
  return written;
}

std::optional<int> ParseDialogInteger(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // Only '+' is skipped here; std::from_chars takes a leading '-' itself, so "-3" yields -3.
  if (begin < end && text[begin] == '+') ++begin;
  if (begin == end) return std::nullopt;
  int value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  const auto [rest, error] = std::from_chars(first, last, value);
  // Digits must run to the end of the trimmed text: "4 2" or "12ab" give nothing, and a value
  // outside int gives result_out_of_range and so nothing.
  if (error != std::errc() || rest != last) return std::nullopt;
  return value;
}

std::optional<std::string> ValidateDelay(const std::string& text, int* value) {
  const std::optional<int> number = ParseDialogInteger(text);
  if (!number) return std::string("Enter an integer.");
  if (*number < 0 || *number > CBoardAdvDlg::kMaxDelay) {
    return "Enter an integer between 0 and " + std::to_string(CBoardAdvDlg::kMaxDelay) + ".";
  }
  // value may be null when only the check is wanted; it is written only on success.
  if (value) *value = *number;
  return std::nullopt;
}

}  // namespace torvu

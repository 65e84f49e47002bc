#include "ui/small_dialogs.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QLineEdit>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/atomic_file.h"
#include "app/message_ids.h"
#include "app/system_files.h"
#include "app/user_interface.h"
#include "app/messages.h"
#include "app/control_ids.h"
#include "production/log_columns.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/translate_window.h"
#include "ui/window_fit.h"

namespace torvu {

CLanguageDlg::CLanguageDlg(bool russian, QWidget* parent)
    : CLayoutDialog(layouts::kLanguageLayout, parent), m_russian(russian) {
  TranslateWindow(this, layouts::kLanguageDialog);
  ControlAs<QRadioButton>(russian ? kRussian : kEnglish)->setChecked(true);
}

void CLanguageDlg::OnOk() {
  m_russian = ControlAs<QRadioButton>(kRussian)->isChecked();
  accept();
}

CProductionStoreDlg::CProductionStoreDlg(const std::string& address, QWidget* parent)
    : CLayoutDialog(layouts::kProductionStoreLayout, parent), m_address(address) {
  TranslateWindow(this, layouts::kProductionStoreDialog);
  ControlAs<QLineEdit>(kStoreEdit)->setText(QString::fromStdString(address));
}

void CProductionStoreDlg::OnOk() {
  auto* edit = ControlAs<QLineEdit>(kStoreEdit);
  const std::string address = edit->text().trimmed().toStdString();
  if (AddressHoldsPassword(address)) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(LookupMessage(msg::kProgrammerTitle)),
                    QString::fromUtf8(LookupMessage(msg::kNoPasswordInSettings)), QMessageBox::Ok, this);
    WidenMessageBox(box);
    box.exec();
    edit->setFocus();
    return;
  }
  m_address = address;
  accept();
}

namespace {

// The result column in the window's language (the log itself keeps "done", "failed",
// "cancelled").
int ResultMessage(production::PartResult result) {
  switch (result) {
    case production::PartResult::Done: return msg::kResultDone;
    case production::PartResult::Failed: return msg::kResultFailed;
    case production::PartResult::Cancelled: return msg::kResultCancelled;
  }
  return msg::kResultFailed;
}

// The production log's records as rows: the columns of the log's table that have a title in the
// window, in the order of their titles (the lines of the table's own text, which names them).
class LogModel : public QAbstractTableModel {
 public:
  LogModel(const std::vector<production::LogRecord>& records, QStringList columns, QObject* parent)
      : QAbstractTableModel(parent), m_records(records), m_columns(std::move(columns)) {
    for (const production::LogColumn& column : production::LogTable()) {
      if (column.title != production::LogTitle::None) m_shown[static_cast<size_t>(column.title)] = &column;
    }
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : production::kLogTitleCount;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || m_shown[static_cast<size_t>(index.column())] == nullptr) return {};
    const production::LogRecord& r = m_records[static_cast<size_t>(index.row())];
    const production::LogColumn& column = *m_shown[static_cast<size_t>(index.column())];
    const bool number = column.kind == production::LogKind::Number;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // A long status text is there in full when the pointer rests on it.
    if (role == Qt::ToolTipRole && column.title == production::LogTitle::Status) {
      return QString::fromStdString(production::LogValue(column, r).value_or(""));
    }
    // A part that did not end with DONE stands out in colour, its result saying which.
    if (r.result != production::PartResult::Done && (role == Qt::BackgroundRole || role == Qt::ForegroundRole)) {
      return role == Qt::BackgroundRole ? QVariant(QColor(0xFF, 0xD8, 0xD8)) : QVariant(QColor(Qt::black));
    }
    if (role != Qt::DisplayRole) return {};
    // The result in the window's language, the time in local time; every other field as the
    // log keeps it.
    if (column.kind == production::LogKind::Result) return QString::fromUtf8(LookupMessage(ResultMessage(r.result)));
    if (column.title == production::LogTitle::Time) return QString::fromStdString(LocalLogTime(r.time));
    return QString::fromStdString(production::LogValue(column, r).value_or(""));
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_columns.size()) return {};
    return m_columns[section];
  }

 private:
  const std::vector<production::LogRecord>& m_records;
  QStringList m_columns;
  std::array<const production::LogColumn*, production::kLogTitleCount> m_shown{};
};

}  // namespace

CProductionLogDlg::CProductionLogDlg(const std::string& store, std::vector<production::LogRecord> records,
                                     UserInterface& ui, QWidget* parent, const std::string& since,
                                     const std::string& counter)
    : CLayoutDialog(layouts::kProductionLogLayout, parent), m_store(store), m_all(std::move(records)), m_ui(ui) {
  TranslateWindow(this, layouts::kProductionLogDialog);
  auto* counters = ControlAs<QComboBox>(kCounter);
  counters->addItem(QString::fromUtf8(LookupMessage(msg::kAllCounters)), QString());
  std::vector<std::string> names;
  for (const production::LogRecord& r : m_all) {
    if (!r.counter.empty() && std::find(names.begin(), names.end(), r.counter) == names.end()) names.push_back(r.counter);
  }
  if (!counter.empty() && std::find(names.begin(), names.end(), counter) == names.end()) names.push_back(counter);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) counters->addItem(QString::fromStdString(name), QString::fromStdString(name));
  counters->setCurrentIndex(std::max(0, counters->findData(QString::fromStdString(counter))));
  auto* from = ControlAs<QLineEdit>(kSince);
  // The local time, to the minute, of the UTC time the filter starts at.
  if (!since.empty()) from->setText(QString::fromStdString(LocalLogTime(since).substr(0, 16)));
  auto* table = ControlAs<QTableView>(kTable);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  // Every column as wide as its texts; the last one takes what room is left, or the table
  // scrolls sideways when there is none.
  table->horizontalHeader()->setStretchLastSection(false);
  auto* save = ControlAs<QPushButton>(kSaveCsv);
  save->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, &CProductionLogDlg::OnSaveCsv);
  connect(from, &QLineEdit::editingFinished, this, &CProductionLogDlg::ApplyFilter);
  connect(counters, &QComboBox::currentIndexChanged, this, &CProductionLogDlg::ApplyFilter);
  ApplyFilter();
}

void CProductionLogDlg::ApplyFilter() {
  const std::string from = ControlAs<QLineEdit>(kSince)->text().trimmed().toStdString();
  const std::string counter = ControlAs<QComboBox>(kCounter)->currentData().toString().toStdString();
  std::optional<std::string> since;
  QString problem;
  if (!from.empty()) {
    since = LogTimeFromLocal(from);
    if (!since) problem = QString::fromUtf8(FormatMessage(msg::kNotALogTime, from));
  }
  m_records.clear();
  for (const production::LogRecord& r : m_all) {
    if (since && r.time < *since) continue;
    if (!counter.empty() && r.counter != counter) continue;
    m_records.push_back(r);
  }
  int done = 0, failed = 0, cancelled = 0;
  for (const production::LogRecord& r : m_records) {
    (r.result == production::PartResult::Done ? done : r.result == production::PartResult::Cancelled ? cancelled : failed)++;
  }
  QString summary = QString::fromStdString(
      FormatMessage(msg::kProductionLogSummary, m_store, static_cast<int>(m_records.size()), done, failed, cancelled));
  if (!problem.isEmpty()) summary += "   " + problem;
  ControlAs<QLabel>(kSummary)->setText(summary);
  auto* table = ControlAs<QTableView>(kTable);
  QAbstractItemModel* old = table->model();
  table->setModel(new LogModel(m_records, table->windowTitle().split('\n'), table));
  delete old;
  table->horizontalHeader()->setStretchLastSection(false);
  table->resizeColumnsToContents();
  int width = 0;
  for (int column = 0; column < table->model()->columnCount(); ++column) width += table->columnWidth(column);
  table->horizontalHeader()->setStretchLastSection(width < table->width() - 2 * table->frameWidth());
  table->scrollToBottom();
  ControlAs<QPushButton>(kSaveCsv)->setEnabled(!m_records.empty());
}

namespace {

// The fields of a time as ParseLogTime normalizes it ("YYYY-MM-DDTHH:MM:SSZ").
std::tm TimeParts(const std::string& normalized) {
  std::tm parts{};
  parts.tm_year = std::stoi(normalized.substr(0, 4)) - 1900;
  parts.tm_mon = std::stoi(normalized.substr(5, 2)) - 1;
  parts.tm_mday = std::stoi(normalized.substr(8, 2));
  parts.tm_hour = std::stoi(normalized.substr(11, 2));
  parts.tm_min = std::stoi(normalized.substr(14, 2));
  parts.tm_sec = std::stoi(normalized.substr(17, 2));
  return parts;
}

}  // namespace

std::string LocalLogTime(const std::string& utc) {
  std::string normalized;
  if (utc.size() != 20 || !production::ParseLogTime(utc, normalized)) return utc;
  std::tm parts = TimeParts(normalized);
  const std::time_t when = timegm(&parts);
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::optional<std::string> LogTimeFromLocal(const std::string& local) {
  std::string normalized;
  if (!production::ParseLogTime(local, normalized) || local.find_first_of("Zz") != std::string::npos) return std::nullopt;
  std::tm parts = TimeParts(normalized);
  parts.tm_isdst = -1;  // as daylight saving time has it on that day
  const std::time_t when = std::mktime(&parts);
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text);
}

void CProductionLogDlg::OnSaveCsv() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  request.filters = ParseFilterList("CSV Files|*.csv|All Files|*.*||");
  request.defaultExtension = "CSV";
  request.initialName = "production-log.csv";
  const std::optional<std::string> path = m_ui.AskFileName(request);
  if (!path) return;
  const std::string error = WriteFileAtomically(PathFromUtf8(*path), production::LogCsv(m_records));
  if (!error.empty()) {
    ErrorBox(m_ui, BoxOwner::ActiveDialog, FormatText("%s '%s': %s", LookupMessage(msg::kCannotSaveFile), *path, error));
  }
}

CLoadAddressDlg::CLoadAddressDlg(int proposed, QWidget* parent)
    : CLayoutDialog(layouts::kLoadAddressLayout, parent), m_address(proposed) {
  TranslateWindow(this, layouts::kLoadAddressDialog);
  auto* edit = ControlAs<QLineEdit>(kAddressEdit);
  edit->setMaxLength(kMaxChars);
  edit->setText(QString::fromStdString(FormatLoadAddress(proposed)));
  ControlAs<QRadioButton>(kHexadecimal)->setChecked(true);
}

void CLoadAddressDlg::OnOk() {
  auto* edit = ControlAs<QLineEdit>(kAddressEdit);
  const std::string text = edit->text().toStdString();
  if (edit->text().size() > kMaxChars) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(LookupMessage(msg::kProgrammerTitle)),
                    QString::fromUtf8(InLanguage("Enter no more than %1 characters.", "Введите не более %1 символов."))
                        .arg(kMaxChars),
                    QMessageBox::Ok, this);
    WidenMessageBox(box);
    box.exec();
    edit->setFocus();
    return;
  }
  // Switching the radio buttons does not convert the text; it only says how to read it.
  m_text = text;
  m_hexadecimal = !ControlAs<QRadioButton>(kDecimal)->isChecked();
  m_address = ParseDialogLoadAddress(text, !m_hexadecimal);
  accept();
}

int ParseDialogLoadAddress(const std::string& text, bool decimal) {
  // A negative address has no place in an image: a minus sign reads as no number at all,
  // which gives 0 (and the overlap question when the image holds data there).
  const size_t first = text.find_first_not_of(" \t");
  if (first != std::string::npos && text[first] == '-') return 0;
  int address = 0;
  if (decimal) {
    if (std::sscanf(text.c_str(), "%d", &address) != 1) address = 0;
  } else {
    unsigned int value = 0;
    if (std::sscanf(text.c_str(), "%x", &value) == 1) address = static_cast<int>(value);
  }
  return address;
}

std::string FormatLoadAddress(int address) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned int>(address));
  return text;
}

CAboutDlg::CAboutDlg(QWidget* parent) : CLayoutDialog(layouts::kAboutLayout, parent) {
  TranslateWindow(this, layouts::kAboutDialog);
  auto* picture = ControlAs<QLabel>(ids::about::kPicture);
  picture->setPixmap(DrawPicture(picture->size()));
}

QPixmap CAboutDlg::DrawPicture(QSize size) {
  QPixmap pixmap(size);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = size.width();
  const double h = size.height();

  // A dark green circuit board.
  QLinearGradient board(0, 0, 0, h);
  board.setColorAt(0, QColor(22, 92, 60));
  board.setColorAt(1, QColor(10, 56, 36));
  painter.fillRect(pixmap.rect(), board);

  // Copper tracks.
  painter.setPen(QPen(QColor(196, 160, 72), std::max(1.0, h / 90)));
  for (int i = 0; i < 7; ++i) {
    const double y = h * (0.18 + 0.1 * i);
    painter.drawLine(QPointF(0, y), QPointF(w * 0.22, y));
    painter.drawLine(QPointF(w * 0.22, y), QPointF(w * 0.3, h * 0.5));
    painter.drawLine(QPointF(w * 0.78, y), QPointF(w, y));
    painter.drawLine(QPointF(w * 0.7, h * 0.5), QPointF(w * 0.78, y));
  }
  painter.setBrush(QColor(214, 178, 90));
  for (int i = 0; i < 7; ++i) {
    const double y = h * (0.18 + 0.1 * i);
    painter.drawEllipse(QPointF(w * 0.04, y), h / 60 + 1, h / 60 + 1);
    painter.drawEllipse(QPointF(w * 0.96, y), h / 60 + 1, h / 60 + 1);
  }

  // The chip in the middle with its legs.
  const QRectF chip(w * 0.3, h * 0.22, w * 0.4, h * 0.56);
  painter.setPen(QPen(QColor(180, 180, 180), 1));
  painter.setBrush(QColor(190, 190, 190));
  const int legs = 8;
  for (int i = 0; i < legs; ++i) {
    const double x = chip.left() + chip.width() * (i + 0.5) / legs - w * 0.012;
    painter.drawRect(QRectF(x, chip.top() - h * 0.06, w * 0.024, h * 0.06));
    painter.drawRect(QRectF(x, chip.bottom(), w * 0.024, h * 0.06));
  }
  painter.setPen(QPen(QColor(0, 0, 0), 1));
  painter.setBrush(QColor(28, 28, 30));
  painter.drawRoundedRect(chip, 4, 4);
  painter.setBrush(QColor(60, 60, 64));
  painter.drawEllipse(QPointF(chip.left() + w * 0.03, chip.bottom() - h * 0.07), h * 0.025, h * 0.025);

  // The name on the chip.
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(std::max(8, static_cast<int>(h * 0.2)));
  // As large as fits on the chip.
  while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(QStringLiteral("TORVU")) > chip.width() * 0.85) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  painter.setFont(font);
  painter.setPen(QColor(236, 236, 236));
  painter.drawText(chip.adjusted(0, -h * 0.06, 0, -h * 0.06), Qt::AlignCenter, QStringLiteral("TORVU"));
  font.setBold(false);
  font.setPixelSize(std::max(6, static_cast<int>(h * 0.07)));
  painter.setFont(font);
  painter.setPen(QColor(170, 170, 170));
  painter.drawText(chip.adjusted(0, 0, 0, -h * 0.05), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("ISP"));
  return pixmap;
}

}  // namespace torvu

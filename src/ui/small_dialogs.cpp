#include "ui/small_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <cstdio>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/control_ids.h"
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

#include "ui/serial_format_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cctype>
#include <cstdlib>

#include "app/message_ids.h"
#include "app/messages.h"
#include "ui/window_fit.h"

namespace torvu {
namespace {

// The choices of "Written as", in the order the box lists them; the first keeps the counter a
// project without a format has.
struct EncodingChoice {
  const char* english;
  const char* russian;
  const char* name;  // without the width; empty for the counter without a format
  int defaultWidth;
};
constexpr EncodingChoice kChoices[] = {
    {"Binary, ending at the address (up to 4 bytes)", "Двоичный, заканчивается по адресу (до 4 байт)", "", 0},
    {"Binary, big-endian", "Двоичный, старший байт первым", "be", 4},
    {"Binary, little-endian", "Двоичный, младший байт первым", "le", 4},
    {"Packed BCD", "Упакованный BCD", "bcd", 3},
    {"Decimal text", "Десятичный текст", "dec", 6},
    {"Hexadecimal text", "Шестнадцатеричный текст", "hex", 8},
};

int ChoiceOf(const SerialFormatText& format) {
  for (int i = 1; i < static_cast<int>(std::size(kChoices)); ++i) {
    const std::string_view name = kChoices[i].name;
    if (format.name.starts_with(name) && format.name.size() > name.size() &&
        std::isdigit(static_cast<unsigned char>(format.name[name.size()]))) {
      return i;
    }
  }
  return 0;
}

int MostWidth(const std::string& name) {
  if (name == "be" || name == "le") return kMaxBinaryBytes;
  if (name == "bcd") return kMaxBcdBytes;
  if (name == "dec") return kMaxDecimalDigits;
  return kMaxHexDigits;
}

QString Tr(const char* english, const char* russian) { return QString::fromUtf8(InLanguage(english, russian)); }

}  // namespace

SerialFormatDialog::SerialFormatDialog(const SerialFormatText& flash, const SerialFormatText& eeprom, ImageNumber imageNumber,
                                       QWidget* parent)
    : QDialog(parent), m_imageNumber(std::move(imageNumber)) {
  setWindowTitle(Tr("Serial Number Formats", "Форматы серийных номеров"));
  auto* layout = new QVBoxLayout(this);
  for (const bool isFlash : {true, false}) {
    auto* group = new QGroupBox(isFlash ? QStringLiteral("Flash") : QStringLiteral("Eeprom"), this);
    layout->addWidget(group);
    auto* form = new QFormLayout(group);
    Section& s = m_sections[isFlash ? 0 : 1];
    s.encoding = new QComboBox(group);
    for (const EncodingChoice& choice : kChoices) s.encoding->addItem(Tr(choice.english, choice.russian));
    s.width = new QSpinBox(group);
    s.prefix = new QLineEdit(group);
    s.suffix = new QLineEdit(group);
    for (QLineEdit* edit : {s.prefix, s.suffix}) edit->setMaxLength(static_cast<int>(kMaxAffixLength));
    s.preview = new QLabel(group);
    s.preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    s.preview->setWordWrap(true);
    form->addRow(Tr("&Written as:", "&Записывается как:"), s.encoding);
    form->addRow(Tr("W&idth (bytes or digits):", "&Ширина (байт или цифр):"), s.width);
    form->addRow(Tr("&Prefix:", "&Префикс:"), s.prefix);
    form->addRow(Tr("&Suffix:", "&Суффикс:"), s.suffix);
    form->addRow(Tr("Next number:", "Следующий номер:"), s.preview);
    Build(isFlash, isFlash ? flash : eeprom);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(InLanguage("&Cancel", "&Отмена")));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &SerialFormatDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SerialFormatDialog::Build(bool isFlash, const SerialFormatText& format) {
  Section& s = m_sections[isFlash ? 0 : 1];
  const int choice = ChoiceOf(format);
  s.encoding->setCurrentIndex(choice);
  int width = kChoices[choice].defaultWidth;
  if (choice > 0) {
    const std::string digits = format.name.substr(std::string_view(kChoices[choice].name).size());
    width = std::atoi(digits.c_str());
  }
  if (choice > 0) s.width->setRange(1, MostWidth(kChoices[choice].name));
  s.width->setValue(width);
  s.prefix->setText(QString::fromStdString(format.prefix));
  s.suffix->setText(QString::fromStdString(format.suffix));
  connect(s.encoding, &QComboBox::currentIndexChanged, this, [this, isFlash](int index) {
    Section& section = m_sections[isFlash ? 0 : 1];
    if (index > 0) {
      section.width->setRange(1, MostWidth(kChoices[index].name));
      section.width->setValue(kChoices[index].defaultWidth);
    }
    Update(isFlash);
  });
  connect(s.width, &QSpinBox::valueChanged, this, [this, isFlash] { Update(isFlash); });
  connect(s.prefix, &QLineEdit::textChanged, this, [this, isFlash] { Update(isFlash); });
  connect(s.suffix, &QLineEdit::textChanged, this, [this, isFlash] { Update(isFlash); });
  Update(isFlash);
}

void SerialFormatDialog::Update(bool isFlash) {
  Section& s = m_sections[isFlash ? 0 : 1];
  const int choice = s.encoding->currentIndex();
  const bool text = choice >= 4;
  s.width->setEnabled(choice > 0);
  s.prefix->setEnabled(text);
  s.suffix->setEnabled(text);
  s.format = {};
  s.problem.clear();
  if (choice > 0) {
    s.format.name = kChoices[choice].name + std::to_string(s.width->value());
    if (text) {
      s.format.prefix = s.prefix->text().toStdString();
      s.format.suffix = s.suffix->text().toStdString();
    }
  }
  // The counter without a format has its width from the address; the preview takes 4 bytes.
  const SerialFormatOrProblem format = SerialFormatFor(s.format, 3);
  if (!format.format) {
    s.problem = format.problem;
    s.preview->setText(QString::fromStdString(s.problem));
    return;
  }
  const std::optional<int64_t> number = m_imageNumber ? m_imageNumber(isFlash, s.format) : std::nullopt;
  if (!number) {
    s.preview->setText(Tr("the image holds no number in this format yet", "в образе пока нет номера в этом формате"));
    return;
  }
  const std::optional<std::vector<uint8_t>> bytes = EncodeSerial(*format.format, *number);
  if (!bytes) {
    s.preview->setText(QString::fromStdString(FormatText(InLanguage("%s does not fit in %s", "%s не помещается в %s"),
                                                         std::to_string(*number), SerialWidthText(*format.format))));
    return;
  }
  std::string shown = std::to_string(*number) + ": ";
  shown += format.format->IsText() ? std::string(bytes->begin(), bytes->end()) + " (" + SerialBytesText(*bytes) + ")"
                                   : SerialBytesText(*bytes);
  s.preview->setText(QString::fromStdString(shown));
}

void SerialFormatDialog::accept() {
  for (const bool isFlash : {true, false}) {
    const Section& s = m_sections[isFlash ? 0 : 1];
    if (s.problem.empty()) continue;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(LookupMessage(msg::kProgrammerTitle)),
                    (isFlash ? QStringLiteral("Flash: ") : QStringLiteral("Eeprom: ")) + QString::fromStdString(s.problem),
                    QMessageBox::Ok, this);
    WidenMessageBox(box);
    box.exec();
    (s.prefix->isEnabled() ? s.prefix : static_cast<QWidget*>(s.width))->setFocus();
    return;
  }
  QDialog::accept();
}

}  // namespace torvu

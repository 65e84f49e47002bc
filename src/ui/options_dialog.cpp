/*
 * Edits a project's options through one dialog. The constructor copies the project's options into
 * the controls and into members for the parts edited outside the check boxes: lock and fuse bits,
 * serial-number addresses and serial formats. It snaps the reset strobe to a slider step straight
 * into the project and wires the rules that enable each edit only while its check box is ticked.
 * OnOk checks every editable field, stopping at the first refusal, then builds a new options set
 * and writes it with SetOptions. RunOptionsCommand runs the dialog, then marks the project
 * modified and chooses the device picked in the list.
 */
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "operations/keep_through_erase.h"
#include "operations/program_read_verify.h"
#include "operations/workbench.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/main_window.h"
#include "ui/options_rules.h"
#include "ui/serial_format_dialog.h"
#include "ui/translate_window.h"
#include "ui/window_fit.h"

namespace torvu {

namespace {

namespace id = ids::options;

// The check boxes that edit one flag of the project each.
struct FlagBox {
  // The control identifier of the check box.
  int id;
  // A pointer to member, so that one loop fills every box in the constructor and another reads
  // every box back in OnOk; a new flag box needs only a new row.
  bool ProjectOptions::*flag;
};
constexpr FlagBox kFlagBoxes[] = {
    {id::kPolling, &ProjectOptions::polling},
    {id::kCheckSignature, &ProjectOptions::checkSign},
    {id::kNoSynchronization, &ProjectOptions::noSynchronization},
    {id::kEraseChip, &ProjectOptions::autoErase},
    {id::kBlankCheck, &ProjectOptions::autoEmptyCheck},
    {id::kFlashReload, &ProjectOptions::autoFlashReload},
    {id::kFlashProgram, &ProjectOptions::autoFlashProgram},
    {id::kFlashVerify, &ProjectOptions::autoFlashVerify},
    {id::kEepromReload, &ProjectOptions::autoEepromReload},
    {id::kEepromProgram, &ProjectOptions::autoEepromProgram},
    {id::kEepromVerify, &ProjectOptions::autoEepromVerify},
    {id::kLockFuseAuto, &ProjectOptions::programFuse},
    {id::kFusesFirst, &ProjectOptions::programFuseBeforeAll},
    {id::kIncFlash, &ProjectOptions::autoIncrementFlash},
    {id::kIncEeprom, &ProjectOptions::autoIncrement},
    {id::kKeepEeprom, &ProjectOptions::keepEeprom},
    {id::kOnlyIfDifferent, &ProjectOptions::onlyIfDifferent},
    {id::kKeepSerialFlash, &ProjectOptions::keepSerialFlash},
    {id::kKeepSerialEeprom, &ProjectOptions::keepSerial},
    {id::kKeepUnit, &ProjectOptions::keepUnit},
    {id::kFlashByteDelay, &ProjectOptions::delayByte},
    {id::kFlashPageDelay, &ProjectOptions::delayPage},
    {id::kEepromByteDelay, &ProjectOptions::delayByte2},
    {id::kEepromPageDelay, &ProjectOptions::delayPage2},
};

// The delay values by edit, with their ranges (the Eeprom PAGE value takes any integer).
struct DelayField {
  int id;
  // The project field holding the number typed in the edit.
  int32_t ProjectOptions::*value;
  // Inclusive lower and upper bounds; nullopt means any integer is accepted.
  std::optional<std::pair<int, int>> range;
};
// The order matters: OnOk pairs kDelayFields[i] with kDelayChecks[i], so row i must be the edit
// switched by the i-th delay check box.
const DelayField kDelayFields[] = {
    {id::kFlashByteDelayValue, &ProjectOptions::delayByteValue, std::pair{0, 36}},
    {id::kFlashPageDelayValue, &ProjectOptions::delayPageValue, std::pair{3, 50}},
    {id::kEepromByteDelayValue, &ProjectOptions::delayByteValue2, std::pair{0, 36}},
    {id::kEepromPageDelayValue, &ProjectOptions::delayPageValue2, std::nullopt},
};

// Sets options without touching the project's modified flag: the silent adjustments made on
// opening the dialog.
void SetQuietly(ProjectSettings& project, const ProjectOptions& options) {
  project.SetOptionsUnmarked(options);
}

}  // namespace

COptionsDlg::COptionsDlg(ProjectSettings& project, LockFuseEditor editLockFuse, QWidget* parent)
    : CLayoutDialog(layouts::kOptionsLayout, parent), m_project(project), m_editLockFuse(std::move(editLockFuse)) {
  TranslateWindow(this, layouts::kOptionsDialog);
  // A copy: only the strobe snap below reaches the project before OK, and the other controls write
  // back only in OnOk.
  ProjectOptions options = project.options();
  m_lockFuse = options.lockFuse;
  for (const FlagBox& box : kFlagBoxes) ControlAs<QCheckBox>(box.id)->setChecked(options.*box.flag);
  m_incAddressFlash = options.autoIncAddressFlash;
  m_incAddress = options.autoIncAddress;
  m_serialFormatFlash = options.serialFormatFlash;
  m_serialFormat = options.serialFormat;
  ControlAs<QLineEdit>(id::kKeepRanges)->setText(QString::fromStdString(options.keepRanges));
  for (int id : {kIncFlashAddress, kIncEepromAddress}) ControlAs<QLineEdit>(id)->setMaxLength(kAddressMaxChars);
  // The cast shows the address as unsigned upper-case hex, so a stored -1 appears as FFFFFFFF
  // rather than with a minus sign.
  ControlAs<QLineEdit>(kIncFlashAddress)->setText(QString::number(static_cast<uint32_t>(m_incAddressFlash), 16).toUpper());
  ControlAs<QLineEdit>(kIncEepromAddress)->setText(QString::number(static_cast<uint32_t>(m_incAddress), 16).toUpper());

  // The stored strobe length becomes one the slider offers, in the project at once.
  const int position = StrobePosition(options.resetStrobeLength);
  options.resetStrobeLength = kResetStrobeLengths[static_cast<size_t>(position)];
  SetQuietly(project, options);
  for (const DelayField& field : kDelayFields) ControlAs<QLineEdit>(field.id)->setText(QString::number(options.*field.value));

  auto* slider = ControlAs<QSlider>(kStrobeSlider);
  // The range covers exactly the indices of kResetStrobeLengths, which ShowStrobe and OnOk index
  // with the slider value without a check.
  slider->setRange(0, static_cast<int>(kResetStrobeLengths.size()) - 1);
  slider->setSingleStep(1);
  slider->setPageStep(3);
  slider->setValue(position);
  ShowStrobe(position);
  // The label follows the slider at once; the length reaches the project only through OnOk.
  connect(slider, &QSlider::valueChanged, this, [this](int value) { ShowStrobe(value); });

  auto* devices = ControlAs<QComboBox>(kDeviceList);
  for (int i = 0; i < kDeviceCount; ++i) devices->addItem(QString::fromUtf8(DeviceAt(i).name));
  devices->setCurrentIndex(options.deviceIndex);
  m_chosenDevice = options.deviceIndex;
  // Every device change reruns the enable rule, keeping the controls consistent with the current
  // selection.
  connect(devices, &QComboBox::currentIndexChanged, this, [this] { ApplyEnableRule(); });

  auto* sck = ControlAs<QComboBox>(kSckList);
  for (const SckPeriod& period : kSckPeriods) sck->addItem(QString::fromUtf8(InLanguage(period.label, period.russianLabel)));
  // A stored period outside the list leaves no selection (-1); OnOk then keeps the stored period
  // unchanged.
  sck->setCurrentIndex(options.spiPeriod >= 0 && options.spiPeriod < sck->count() ? options.spiPeriod : -1);

  // toggled also fires when code sets the box, as when the lock and fuse box is unticked after a
  // refused edit.
  for (int id : {kDelayChecks[0], kDelayChecks[1], kDelayChecks[2], kDelayChecks[3], kIncFlash, kIncEeprom}) {
    connect(ControlAs<QCheckBox>(id), &QCheckBox::toggled, this, [this] { ApplyEnableRule(); });
  }
  // clicked comes only from the user. Ticking opens the lock and fuse editor; when that is refused
  // or cancelled, the box is unticked again and Configure greys out.
  connect(ControlAs<QCheckBox>(kLockFuseAuto), &QCheckBox::clicked, this, [this](bool checked) {
    ApplyEnableRule();
    if (checked && !RunLockFuseSettings()) {
      ControlAs<QCheckBox>(kLockFuseAuto)->setChecked(false);
      ApplyEnableRule();
    }
  });
  // The result is ignored here; m_lockFuse changes only when the editor accepts.
  connect(ControlAs<QPushButton>(kConfigure), &QPushButton::clicked, this, [this] { RunLockFuseSettings(); });
  connect(ControlAs<QPushButton>(kSerialFormats), &QPushButton::clicked, this, [this] { RunSerialFormats(); });
  ApplyEnableRule();
}

void COptionsDlg::ShowStrobe(int position) {
  ControlAs<QLabel>(kStrobeText)
      ->setText(QString::fromStdString(FormatText(InLanguage("%d ms", "%d \u043C\u0441"), kResetStrobeLengths[static_cast<size_t>(position)])));
}

// Each delay edit, the Configure button and each serial address edit is enabled only while its
// check box is ticked.
void COptionsDlg::ApplyEnableRule() {
  for (size_t i = 0; i < kDelayChecks.size(); ++i) {
    Control(kDelayEdits[i])->setEnabled(ControlAs<QCheckBox>(kDelayChecks[i])->isChecked());
  }
  Control(kConfigure)->setEnabled(ControlAs<QCheckBox>(kLockFuseAuto)->isChecked());
  Control(kIncFlashAddress)->setEnabled(ControlAs<QCheckBox>(kIncFlash)->isChecked());
  Control(kIncEepromAddress)->setEnabled(ControlAs<QCheckBox>(kIncEeprom)->isChecked());
}

bool COptionsDlg::RunLockFuseSettings() {
  const int device = ControlAs<QComboBox>(kDeviceList)->currentIndex();
  // The list choice is compared with the device stored in the project, so after picking another
  // part the dialog must be closed with OK before its bits can be edited.
  if (device != m_project.options().deviceIndex) {
    // The bits are laid out by the project's part: another part's bits could brick the chip.
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(LookupMessage(msg::kProgrammerTitle)),
                    QString::fromUtf8(LookupMessage(msg::kSelectProperChipFirst)), QMessageBox::Ok, parentWidget());
    WidenMessageBox(box);
    box.exec();
    return false;
  }
  // The safe values go into m_lockFuse before the editor opens, so they stay even when the editor
  // is cancelled.
  ApplySafeFuseValues(ModelOf(device), m_lockFuse);
  ProjectOptions options = m_project.options();
  options.lockFuse.canRead = m_lockFuse.canRead;
  // canRead reaches the project at once and without the modified mark, whatever the editor then
  // does.
  SetQuietly(m_project, options);
  LockFuseSettings edited = m_lockFuse;
  // The editor works on a copy; with no editor set, the edit counts as refused.
  if (!m_editLockFuse || !m_editLockFuse(device, edited)) return false;
  m_lockFuse = edited;
  return true;
}

void COptionsDlg::OnOk() {
  // A field that can be edited is checked; a refused one is named (by the check box that
  // switches it) and keeps the dialog open with the focus on it. A greyed-out field cannot be
  // corrected, so its value is brought into range instead of refused.
  const auto refuse = [this](int id, int checkBox, const std::string& text) {
    // The field is named by its check box, or by the label beside it.
    QWidget* name = Control(checkBox);
    auto* label = qobject_cast<QLabel*>(name);
    // Mnemonic and colon are stripped: a label "&Keep ranges:" names the field "Keep ranges".
    const QString field = (label != nullptr ? label->text() : ControlAs<QCheckBox>(checkBox)->text()).remove('&').remove(':');
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(LookupMessage(msg::kProgrammerTitle)),
                    field + ": " + QString::fromStdString(text), QMessageBox::Ok, this);
    WidenMessageBox(box);
    box.exec();
    auto* edit = ControlAs<QLineEdit>(id);
    edit->setFocus();
    edit->selectAll();
  };
  const std::string flashAddress = ControlAs<QLineEdit>(kIncFlashAddress)->text().toStdString();
  const std::string eepromAddress = ControlAs<QLineEdit>(kIncEepromAddress)->text().toStdString();
  // The two serial-number addresses: first whether each ticked one is an address at all, then
  // whether it lies inside its image (or every part gets the same number).
  struct SerialField {
    int id;
    int box;
    bool isFlash;
    // Refers to flashAddress or eepromAddress, which outlive this array.
    const std::string& text;
    int32_t previous;
  };
  const SerialField serialFields[] = {{kIncFlashAddress, kIncFlash, true, flashAddress, m_incAddressFlash},
                                      {kIncEepromAddress, kIncEeprom, false, eepromAddress, m_incAddress}};
  for (const SerialField& f : serialFields) {
    // An unticked address is neither checked nor refused; its text is still parsed when the
    // options are built.
    if (!ControlAs<QCheckBox>(f.box)->isChecked()) continue;
    if (auto error = CheckAddressField(f.text)) return refuse(f.id, f.box, *error);
  }
  for (const SerialField& f : serialFields) {
    if (!ControlAs<QCheckBox>(f.box)->isChecked()) continue;
    const int32_t address = ParseAddressField(f.text, f.previous);
    // Uses the serial format the dialog holds now, so a format just changed through Serial formats
    // is the one checked against the image length.
    const SerialCounter counter{.format = workingSerialFormat(f.isFlash), .address = address};
    if (auto error = SerialAddressProblem(counter, m_project.imageLength(f.isFlash), f.isFlash)) {
      return refuse(f.id, f.box, *error);
    }
  }
  const std::string keepRanges = ControlAs<QLineEdit>(id::kKeepRanges)->text().trimmed().toStdString();
  // The ranges are parsed only to validate them; the project stores the trimmed text.
  if (std::vector<KeepRange> ranges; auto error = ParseKeepRanges(keepRanges, ranges)) {
    return refuse(id::kKeepRanges, id::kKeepRangesLabel, *error);
  }
  std::array<int, 4> delays{};
  for (size_t i = 0; i < std::size(kDelayFields); ++i) {
    const DelayField& field = kDelayFields[i];
    const std::string text = ControlAs<QLineEdit>(field.id)->text().toStdString();
    if (!ControlAs<QCheckBox>(kDelayChecks[i])->isChecked()) {
      // A greyed-out delay is clamped, with the project's current value as fallback, and is never
      // refused.
      delays[i] = BringIntoRange(text, field.range, m_project.options().*field.value);
      continue;
    }
    // On success CheckIntegerField leaves the parsed number in delays[i].
    if (auto error = CheckIntegerField(text, field.range, delays[i])) return refuse(field.id, kDelayChecks[i], *error);
  }

  // The device goes to the caller through chosenDevice, not into these options.
  m_chosenDevice = ControlAs<QComboBox>(kDeviceList)->currentIndex();
  ProjectOptions options = m_project.options();
  for (const FlagBox& box : kFlagBoxes) options.*box.flag = ControlAs<QCheckBox>(box.id)->isChecked();
  for (size_t i = 0; i < std::size(kDelayFields); ++i) options.*kDelayFields[i].value = delays[i];
  options.resetStrobeLength = kResetStrobeLengths[static_cast<size_t>(ControlAs<QSlider>(kStrobeSlider)->value())];
  // Both addresses are parsed even when their boxes are unticked, with the value loaded at opening
  // as fallback.
  options.autoIncAddressFlash = ParseAddressField(flashAddress, m_incAddressFlash);
  options.autoIncAddress = ParseAddressField(eepromAddress, m_incAddress);
  options.serialFormatFlash = m_serialFormatFlash;
  options.serialFormat = m_serialFormat;
  options.keepRanges = keepRanges;
  // Without the lock and fuse step the project keeps no bits for it.
  options.lockFuse = options.programFuse ? m_lockFuse : LockFuseSettings{};
  const int sck = ControlAs<QComboBox>(kSckList)->currentIndex();
  // No selection keeps the stored period.
  if (sck >= 0) options.spiPeriod = sck;
  m_project.SetOptions(options);
  accept();
}

// With an editor callback the caller drives the dialog instead of exec; either way the formats
// change only when the dialog ends accepted.
bool COptionsDlg::RunSerialFormats(const SerialFormatEditor& edit) {
  // The preview reads the number at the address the dialog shows now, from the image loaded.
  const auto imageNumber = [this](bool isFlash, const SerialFormatText& format) -> std::optional<int64_t> {
    const MemoryImage* image = m_project.boundImage(isFlash);
    if (image == nullptr || !image->HasData()) return std::nullopt;
    const std::string text = ControlAs<QLineEdit>(isFlash ? kIncFlashAddress : kIncEepromAddress)->text().toStdString();
    if (CheckAddressField(text)) return std::nullopt;
    const SerialCounter counter{.format = format, .address = ParseAddressField(text, isFlash ? m_incAddressFlash : m_incAddress)};
    if (SerialAddressProblem(counter, image->length(), isFlash)) return std::nullopt;
    return ReadSerial(*image, counter);
  };
  SerialFormatDialog dialog(m_serialFormatFlash, m_serialFormat, imageNumber, this);
  if (edit) {
    edit(dialog);
  } else if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  // Needed for the editor path, where the callback decides the result.
  if (dialog.result() != QDialog::Accepted) return false;
  m_serialFormatFlash = dialog.format(true);
  m_serialFormat = dialog.format(false);
  return true;
}

// After OK the project is marked modified even when nothing changed, and the device chosen in the
// list is applied through the workbench.
void RunOptionsCommand(QWidget* parent, Workbench& bench, COptionsDlg::LockFuseEditor editLockFuse) {
  COptionsDlg dialog(bench.project(), std::move(editLockFuse), parent);
  if (dialog.exec() != QDialog::Accepted) return;
  bench.project().MarkModified();
  bench.ChooseDevice(dialog.chosenDevice());
}

}  // namespace torvu

/*
 * Shows a part's lock mode, boot lock bits and fuse bits as radio buttons, check boxes and toggle
 * buttons, and passes them to the Workbench to program, read back or verify, or takes them from an
 * ELF file. Two copies of the settings are kept: Fill paints the controls from m_current, and
 * Collect reads the controls into m_edited, running the fuse warning first when committing.
 * Program, Read and From file copy m_edited into m_current and fill again once their step goes
 * through. Fuse fields of several bits get a list laid over their first button; the buttons remain
 * what Collect reads, and any button toggle resets the lists.
 */
#include "ui/lock_fuse_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "app/fuse_texts.h"
#include "app/message_ids.h"
#include "app/messages.h"
#include "images/elf_file.h"
#include "operations/from_file.h"
#include "operations/lock_fuse_ops.h"
#include "operations/part_driver.h"
#include "operations/workbench.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/translate_window.h"

namespace torvu {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

CLockFuseDlg::CLockFuseDlg(Workbench& owner, int deviceIndex, const LockFuseSettings& settings, QWidget* parent)
    : CLayoutDialog(layouts::kLockFuseLayout, parent), m_owner(owner), m_deviceIndex(deviceIndex), m_current(settings) {
  // Connects only the ids that ControlAs yields as push buttons; an id it does not resolve to one
  // gets no handler.
  const auto on = [this](int id, void (CLockFuseDlg::*handler)()) {
    if (auto* button = ControlAs<QPushButton>(id)) connect(button, &QPushButton::clicked, this, handler);
  };
  on(kProgram, &CLockFuseDlg::OnProgram);
  on(kRead, &CLockFuseDlg::OnRead);
  on(kVerify, &CLockFuseDlg::OnVerify);
  on(kChipErase, &CLockFuseDlg::OnChipErase);
  on(kSaveAndClose, &CLockFuseDlg::OnSaveAndClose);
  on(kFromFile, &CLockFuseDlg::OnFromFile);
  // With auto-default off, Return or Enter on a focused button does not click it but reaches
  // keyPressEvent, which collects with the warning and accepts.
  for (int id : {kProgram, kRead, kVerify, kChipErase, kSaveAndClose, kFromFile, int{layouts::kIdCancel}}) {
    if (auto* button = ControlAs<QPushButton>(id)) button->setAutoDefault(false);
  }
  // The third column's last four start disabled; Fill decides from the part.
  for (size_t j = 20; j < kFuseButtons.size(); ++j) Control(kFuseButtons[j])->setEnabled(false);
  // activated fires only on a choice made by the person, so ShowFieldValues setting the index does
  // not call OnFieldChosen back.
  for (size_t f = 0; f < kFuseFieldBoxes.size(); ++f) {
    if (auto* box = ControlAs<QComboBox>(kFuseFieldBoxes[f])) {
      connect(box, &QComboBox::activated, this, [this, f](int value) { OnFieldChosen(f, value); });
    }
  }
  // toggled also fires on setChecked, so Fill and OnFieldChosen pressing buttons keep every
  // field's list in step.
  for (const int id : kFuseButtons) {
    if (auto* button = ControlAs<QPushButton>(id)) connect(button, &QPushButton::toggled, this, [this] { ShowFieldValues(); });
  }
  // The controls are filled before the first show as well; showEvent fills once more after
  // translating.
  Fill();
}

void CLockFuseDlg::FillFields() {
  const FuseModel& model = ModelOf(m_deviceIndex);
  m_fields = FuseFieldsOf(model);
  // Only the fields whose bits all have buttons, as many as there are lists.
  std::erase_if(m_fields, [](const FuseField& field) {
    return std::any_of(field.bits.begin(), field.bits.end(), [](int bit) { return bit >= static_cast<int>(kFuseButtons.size()); });
  });
  // Fields past the last list are dropped here, so their bits keep separate buttons on screen.
  if (m_fields.size() > kFuseFieldBoxes.size()) m_fields.resize(kFuseFieldBoxes.size());
  // An earlier fill may have hidden buttons for other fields, so all are shown before this part's
  // field buttons are hidden.
  for (const int id : kFuseButtons) Control(id)->show();
  for (size_t f = 0; f < kFuseFieldBoxes.size(); ++f) {
    auto* box = ControlAs<QComboBox>(kFuseFieldBoxes[f]);
    if (f >= m_fields.size()) {
      box->hide();
      continue;
    }
    const FuseField& field = m_fields[f];
    const int width = static_cast<int>(field.bits.size());
    box->clear();
    // The value as the part reads it, highest bit first: item v is the value v.
    for (int v = 0; v < (1 << width); ++v) {
      std::string value;
      for (int k = width - 1; k >= 0; --k) value += ((v >> k) & 1) ? '1' : '0';
      box->addItem(Text(field.name + " = " + value));
    }
    // The list takes the place of the field's first bit; its other bits' places stay empty.
    QWidget* first = Control(kFuseButtons[static_cast<size_t>(*std::min_element(field.bits.begin(), field.bits.end()))]);
    box->setGeometry(first->x(), first->y(), first->width(), box->height());
    // Fill has already set the button enables, so the list is usable exactly when its first bit's
    // button is.
    box->setEnabled(first->isEnabled());
    for (const int bit : field.bits) Control(kFuseButtons[static_cast<size_t>(bit)])->hide();
    box->show();
  }
  ShowFieldValues();
}

void CLockFuseDlg::ShowFieldValues() {
  for (size_t f = 0; f < m_fields.size(); ++f) {
    const std::vector<int>& bits = m_fields[f].bits;
    // bits[0] is the most significant bit: for bits {5, 6} with button 5 pressed and 6 released,
    // value goes 0 then 1, selecting item 1, "name = 01".
    int value = 0;
    for (const int bit : bits) {
      // An unprogrammed bit (a released button) reads 1.
      value = (value << 1) | (ControlAs<QPushButton>(kFuseButtons[static_cast<size_t>(bit)])->isChecked() ? 0 : 1);
    }
    // A field of width bits was given 2^width items, so the value is always a valid index.
    ControlAs<QComboBox>(kFuseFieldBoxes[f])->setCurrentIndex(value);
  }
}

void CLockFuseDlg::OnFieldChosen(size_t field, int value) {
  // Lists beyond m_fields are hidden but their signal stays connected, hence the guard.
  if (field >= m_fields.size()) return;
  const std::vector<int>& bits = m_fields[field].bits;
  const int width = static_cast<int>(bits.size());
  // Each setChecked fires toggled and a full ShowFieldValues; the lists are right once the last
  // bit is set.
  for (int k = 0; k < width; ++k) {
    const bool unprogrammed = ((value >> (width - 1 - k)) & 1) != 0;
    ControlAs<QPushButton>(kFuseButtons[static_cast<size_t>(bits[static_cast<size_t>(k)])])->setChecked(!unprogrammed);
  }
}

bool CLockFuseDlg::avrLockModes() const { return DriverOf(DeviceAt(m_deviceIndex)).lockFuse.avrLockModes; }

void CLockFuseDlg::showEvent(QShowEvent* event) {
  CLayoutDialog::showEvent(event);
  // Translation, the title and the mode's disabled button happen on the first show only, since
  // SetAutoProgramMode is called after construction but before showing.
  if (m_opened) return;
  m_opened = true;
  TranslateWindow(this, layouts::kLockFuseDialog, &m_owner.ui());
  if (m_autoProgramMode) {
    Control(kChipErase)->setEnabled(false);
    setWindowTitle(Text(LookupMessage(msg::kLockFuseBitsForAutoProgram)));
  } else {
    Control(kSaveAndClose)->setEnabled(false);
    setWindowTitle(Text(LookupMessage(msg::kLockFuseBits)));
  }
  // Refilled after TranslateWindow so that the part's names and lists are set last.
  Fill();
}

void CLockFuseDlg::Fill() {
  const FuseModel& model = ModelOf(m_deviceIndex);
  const bool avr = avrLockModes();
  auto* first = ControlAs<QRadioButton>(kLockModeButtons[0]);
  QButtonGroup* group = first != nullptr ? first->group() : nullptr;
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while all
  // four are cleared; a lockMode outside 0 to 3 then leaves none checked.
  if (group != nullptr) group->setExclusive(false);
  for (int mode = 0; mode < 4; ++mode) {
    auto* radio = ControlAs<QRadioButton>(kLockModeButtons[static_cast<size_t>(mode)]);
    radio->setChecked(false);
    radio->setText(Text(LockModeText(avr, mode)));
  }
  if (group != nullptr) group->setExclusive(true);
  // The fourth mode (LB3) exists on AT89S parts only.
  Control(kLockModeButtons[3])->setEnabled(!avr);
  if (m_current.lockMode >= 0 && m_current.lockMode < 4) {
    ControlAs<QRadioButton>(kLockModeButtons[static_cast<size_t>(m_current.lockMode)])->setChecked(true);
  }

  for (int j = 0; j < static_cast<int>(kFuseButtons.size()); ++j) {
    auto* button = ControlAs<QPushButton>(kFuseButtons[static_cast<size_t>(j)]);
    if (j >= model.fuseCount) {
      button->setText(Text(LookupMessage(msg::kUnused)));
      button->setEnabled(false);
      continue;
    }
    const char* name = model.fuseNames[static_cast<size_t>(j)] != nullptr ? model.fuseNames[static_cast<size_t>(j)] : "";
    button->setText(QString::fromUtf8(name));
    // A place named kEmptyFusePlace keeps that text but cannot be pressed; this also overrides the
    // constructor's disabling of the last four wherever fuseCount reaches them.
    button->setEnabled(kEmptyFusePlace != name);
    button->setChecked(m_current.fuse[static_cast<size_t>(j)]);
  }

  for (int j = 0; j < static_cast<int>(kBootLockBoxes.size()); ++j) {
    auto* box = ControlAs<QCheckBox>(kBootLockBoxes[static_cast<size_t>(j)]);
    if (j >= model.bootLockCount) {
      box->setText(Text(LookupMessage(msg::kUnused)));
      box->setEnabled(false);
      continue;
    }
    box->setText(QString::fromUtf8(model.bootLockNames[static_cast<size_t>(j)]));
    box->setEnabled(true);
    box->setChecked(m_current.bootLock[static_cast<size_t>(j)]);
  }

  // Runs after the buttons are set, so the lists copy their enables and values.
  FillFields();

  // Read and Verify stay off until canRead, given by the caller or set by OnProgram.
  Control(kRead)->setEnabled(m_current.canRead);
  Control(kVerify)->setEnabled(m_current.canRead);
  // Only the AVR parts' bits come in a compiler's fuse and lock bytes.
  Control(kFromFile)->setEnabled(DriverOf(DeviceAt(m_deviceIndex)).lockFuse.fromFile);
}

bool CLockFuseDlg::Collect(bool commit) {
  // A part that takes no lock instruction (the serial flash, the DataFlash) has no bits to
  // collect.
  if (!DriverOf(DeviceAt(m_deviceIndex)).lockFuse.takesLockInstruction) return true;
  // The warning sees the new fuses with the previous lock mode and boot bits; m_edited changes
  // only after it passes, so a declined warning leaves m_edited untouched.
  LockFuseSettings pressed = m_edited;
  for (size_t j = 0; j < kFuseButtons.size(); ++j) {
    pressed.fuse[j] = ControlAs<QPushButton>(kFuseButtons[j])->isChecked();
  }
  if (commit && !CheckFuseWarnings(ModelOf(m_deviceIndex), pressed, m_owner.ui(), BoxOwner::ActiveDialog)) {
    return false;
  }
  m_edited.fuse = pressed.fuse;
  // With no radio checked, the previous lockMode stays.
  for (size_t mode = 0; mode < kLockModeButtons.size(); ++mode) {
    if (ControlAs<QRadioButton>(kLockModeButtons[mode])->isChecked()) {
      m_edited.lockMode = static_cast<int>(mode);
      break;
    }
  }
  for (size_t j = 0; j < kBootLockBoxes.size(); ++j) {
    m_edited.bootLock[j] = ControlAs<QCheckBox>(kBootLockBoxes[j])->isChecked();
  }
  return true;
}

void CLockFuseDlg::OnProgram() {
  if (!Collect(true)) return;
  // Any result but NotConnected counts as having reached the part, which makes Read and Verify
  // usable from then on.
  if (m_owner.ProgramLockFuse(m_edited, false, BoxOwner::ActiveDialog) == LockFuseWrite::NotConnected) return;
  m_current = m_edited;
  m_current.canRead = true;
  Fill();
}

void CLockFuseDlg::OnRead() {
  // The read writes into m_edited, which first takes the screen; a failed read leaves the screen
  // as it was.
  Collect(false);
  if (!m_owner.ReadLockFuse(m_edited, BoxOwner::ActiveDialog)) return;
  m_current = m_edited;
  Fill();
}

void CLockFuseDlg::OnVerify() {
  if (!Collect(true)) return;
  m_owner.VerifyLockFuse(m_edited, BoxOwner::ActiveDialog);
}

void CLockFuseDlg::OnChipErase() {
  Collect(false);
  m_owner.ChipErase();
  // An erase that did not end as one to go on from (an AT45's or AT26's) reads nothing back.
  if (m_owner.outcome().erase != EraseResult::Erased) return;
  OnRead();
}

void CLockFuseDlg::OnSaveAndClose() {
  if (!Collect(true)) return;
  // The dialog's result is kSaveAndClose, which the auto-program caller compares exec() with.
  done(kSaveAndClose);
}

void CLockFuseDlg::OnFromFile() {
  Collect(false);
  UserInterface& ui = m_owner.ui();
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.filters = ParseFilterList("ELF Files|*.elf|All Files|*.*||");
  request.defaultExtension = "ELF";
  request.initialName = m_fromFileName;
  const std::optional<std::string> path = ui.AskFileName(request);
  if (!path) return;
  // Kept even when reading the file fails, so the prompt offers it again.
  m_fromFileName = *path;
  const std::optional<ElfContents> contents = ReadElfFile(*path, ui);
  if (!contents) return;
  // A file built for another part is asked about; taking its bits writes nothing yet, so the
  // question says so (Program is what writes them).
  if (const std::optional<std::string> otherPart = FileForOtherPart(*path, contents->signature, DeviceAt(m_deviceIndex));
      otherPart && !AskYesNo(ui, BoxOwner::ActiveDialog, *otherPart + ".\n" + LookupMessage(msg::kTakeBitsFromFileAnyway),
                             LookupMessage(msg::kProgramTitle), BoxIcon::Question, BoxAnswer::No)) {
    return;
  }
  LockFuseSettings taken = m_edited;
  if (const std::optional<std::string> refusal = LockFuseFromElf(*contents, *path, m_deviceIndex, taken)) {
    ErrorBox(ui, BoxOwner::ActiveDialog, *refusal);
    return;
  }
  // A file says nothing of whether the part was reached, so canRead stays as it was.
  taken.canRead = m_current.canRead;
  m_current = taken;
  // Both copies take the file's bits, so edited() returns them even without another Collect.
  m_edited = taken;
  Fill();
  ui.SetStatus(FormatMessage(msg::kFusesTakenFromFile, *path));
}

void CLockFuseDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // A declined warning keeps the dialog open; other keys, such as Escape, go to the base dialog.
    if (Collect(true)) accept();
    return;
  }
  CLayoutDialog::keyPressEvent(event);
}

void RunLockFuseCommand(QWidget* parent, Workbench& bench) {
  LockFuseSettings read;
  if (!bench.ReadLockFuse(read)) return;
  CLockFuseDlg dialog(bench, bench.deviceIndex(), read, parent);
  // The result is not used; without SetAutoProgramMode the first show disables Save and Close.
  dialog.exec();
}

}  // namespace torvu

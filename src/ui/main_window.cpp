#include "ui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "devices/device_catalogue.h"
#include "link/link_transport.h"
#include "operations/production_run.h"
#include "operations/workbench.h"
#include "ui/dialog_builder.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/lock_fuse_dialog.h"
#include "ui/options_dialog.h"
#include "ui/preview.h"
#include "ui/small_dialogs.h"
#include "ui/station_view.h"
#include "ui/translate_window.h"
#include "ui/window_commands.h"
#include "ui/window_rules.h"
#include "ui/window_mailbox.h"
#include "ui/window_texts.h"

namespace torvu {

// A memory image as its preview pane sees it. While an operation works on the image its
// worker writes bytes and marks, so the pane then shows a copy of the bytes taken when the
// image became busy (drawn in one colour, no marks needed) and never reads the image itself.
class ImagePreviewSource : public PreviewSource {
 public:
  explicit ImagePreviewSource(MemoryImage& image) : m_image(image) {
    // Busy is set and cleared on the interface thread, before the worker starts and after
    // it has ended.
    m_listener = m_image.AddListener([this](unsigned changes) {
      if ((changes & kImageBusyChanged) == 0) return;
      if (m_image.busy()) {
        m_copy.assign(m_image.data().begin(), m_image.data().end());
      } else {
        m_copy.clear();
        m_copy.shrink_to_fit();
      }
    });
  }
  ~ImagePreviewSource() override { m_image.RemoveListener(m_listener); }
  ImagePreviewSource(const ImagePreviewSource&) = delete;
  ImagePreviewSource& operator=(const ImagePreviewSource&) = delete;

  size_t Length() const override {
    if (m_image.busy()) return m_copy.size();
    return std::min(m_image.data().size(), m_image.marks().size());
  }
  uint8_t Byte(size_t offset) const override { return m_image.busy() ? m_copy[offset] : m_image.data()[offset]; }
  int Mark(size_t offset) const override {
    return m_image.busy() ? 0 : static_cast<int>(m_image.marks()[offset]);
  }
  bool Busy() const override { return m_image.busy(); }
  void SetByte(size_t offset, uint8_t value) override {
    if (!m_image.busy()) m_image.SetByte(offset, value);
  }
  void MarkModified() override { m_image.MarkModified(); }

 private:
  MemoryImage& m_image;
  std::vector<uint8_t> m_copy;
  int m_listener = 0;
};

namespace {

namespace id = ids::main_window;

// Fills a list with `entries` unless it holds them already, and selects `selection`.
void ShowList(QComboBox* list, const std::vector<std::string>& entries, int selection) {
  bool same = list->count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < list->count(); ++i) same = list->itemText(i).toStdString() == entries[i];
  if (!same) {
    list->clear();
    for (const std::string& entry : entries) list->addItem(QString::fromStdString(entry));
  }
  list->setCurrentIndex(selection);
}

}  // namespace

CQX1Dlg::CQX1Dlg(SettingsStore& settings, QWidget* parent)
    : MainWindowView(parent), m_settings(settings), m_recent(&settings) {
  m_mailbox = new WindowMailbox(this);
  m_ui = std::make_unique<QtUserInterface>(this, statusLine());
  m_settings.SetUserInterface(m_ui.get());
  // The window's own commands talk to the board on this thread: their waits keep it painted.
  m_workbench = std::make_unique<Workbench>(*m_ui, settings, m_ui->KeepLiveTransport(MakeSystemTransport()));
  Workbench& wb = *m_workbench;
  m_projectMenu = std::make_unique<ProjectMenu>(wb.project(), wb.flashImage(), wb.eepromImage(), m_recent, &settings);

  m_flashSource = std::make_unique<ImagePreviewSource>(wb.flashImage());
  m_eepromSource = std::make_unique<ImagePreviewSource>(wb.eepromImage());
  flashPreview()->SetSource(m_flashSource.get());
  eepromPreview()->SetSource(m_eepromSource.get());

  // A worker changes an image and notifies from its own thread: the window shows the change
  // once the interface thread gets to it.
  wb.flashImage().AddListener([this](unsigned changes) { OnWindowThread([this, changes] { OnImageChanged(true, changes); }); });
  wb.eepromImage().AddListener([this](unsigned changes) { OnWindowThread([this, changes] { OnImageChanged(false, changes); }); });
  wb.project().AddListener([this] { OnWindowThread([this] { Refresh(); }); });
  wb.SetRefreshListener([this] { OnWindowThread([this] { Refresh(); }); });
  m_recent.AddListener([this] { ShowRecentList(); });

  QComboBox* sck = sckList();
  for (const SckPeriod& period : kSckPeriods) sck->addItem(QString::fromUtf8(period.label));

  SetTabOrder();

  connect(this, &MainWindowView::command, this, &CQX1Dlg::RunCommand);
  connect(this, &MainWindowView::selectionChanged, this, &CQX1Dlg::OnSelectionChanged);
  connect(this, &MainWindowView::fileDropped, this, &CQX1Dlg::OnDrop);
  connect(this, &MainWindowView::advancedBoardSettingsRequested, this,
          [this] { RunAdvancedBoardSettingsCommand(this, m_settings, m_workbench->board()); });
}

void CQX1Dlg::SetTabOrder() {
  // Tab goes as the eye reads the window: the Flash group with its pane, the EEPROM group with
  // its pane, the SCK list under them, then the device panel from top to bottom.
  QList<QWidget*> chain;
  const auto add = [&chain, this](int control) {
    if (QWidget* widget = FindControl(this, control)) chain << widget;
  };
  for (int control : {id::kInv, id::kLoadFlash, id::kReloadFlash}) add(control);
  chain << flashPreview();
  for (int control : {id::kInc, id::kLoadEeprom, id::kReloadEeprom}) add(control);
  chain << eepromPreview();
  for (int control : {id::kSckList, id::kFamilyList, id::kDeviceList, id::kReadSignatureButton, id::kAutoProgram,
                      id::kBlankCheck, id::kProgramFlash, id::kReadFlash, id::kVerifyFlash, id::kProgramEeprom,
                      id::kReadEeprom, id::kVerifyEeprom, id::kChipErase}) {
    add(control);
  }
  for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

CQX1Dlg::~CQX1Dlg() {
  flashPreview()->SetSource(nullptr);
  eepromPreview()->SetSource(nullptr);
  {
    SettingsStore::Batch batch(m_settings);
    const BoardConnectionSettings& board = m_workbench->board();
    m_settings.WritePortAndSpeed(board.com, board.highSpeed);
    m_settings.WriteRussian(IsRussian());
    m_recent.SaveRecentList();
  }
  m_settings.SetUserInterface(nullptr);
  if (m_toolkitTranslator) QCoreApplication::removeTranslator(m_toolkitTranslator.get());
  if (m_quietLog != nullptr) std::fclose(m_quietLog);
}

template <typename F>
void CQX1Dlg::OnWindowThread(F&& work) {
  if (QThread::currentThread() == thread()) {
    work();
  } else {
    m_mailbox->Post(std::forward<F>(work));
  }
}

bool CQX1Dlg::Initialise(std::string_view commandLine, const std::string& quietLogFolder) {
  Workbench& wb = *m_workbench;
  m_recent.LoadRecentList();
  ShowRecentList();

  wb.board() = m_settings.ReadConnect();
  SetRussian(m_settings.ReadRussian());
  TranslateToolkit();
  m_ui->SetStatus(LookupMessage(msg::kProgramTitle));
  // The first run asks for the port; the choice is written at once either way.
  AskPortOnFirstRun(this, m_settings, wb.board());

  wb.flashImage().ClearImage();
  wb.eepromImage().ClearImage();
  PlacePreviews();

  std::string path = kUnspecified;
  if (m_settings.ReadLoadMostRecent() != 0 && !RecentList::IsMissing(m_recent.entries()[0])) path = m_recent.entries()[0];
  m_startRequest = ParseCommandLine(commandLine, path);
  if (!IsUnspecified(m_startRequest.projectPath)) {
    m_recent.AddRecent(m_startRequest.projectPath);
    wb.project().LoadProject(m_startRequest.projectPath);
    wb.ShowDevice(wb.deviceIndex());
    if (m_startRequest.quiet) {
      const std::filesystem::path log = std::filesystem::path(quietLogFolder) / "log.txt";
      m_quietLog = std::fopen(log.c_str(), "a");  // without it the run goes on unlogged
      if (m_quietLog != nullptr) {
        std::fputs("TORVU started in quietautoprogram mode.\n", m_quietLog);
        std::fflush(m_quietLog);
        wb.SetQuietLog([this](const std::string& line) { WriteLog(line); });
      }
    }
  }

  TranslateWindow(this, layouts::kMainWindowDialog, m_ui.get());
  wb.ChooseDevice(wb.deviceIndex());
  Refresh();
  if (m_startRequest.station) {
    // Once the window is up: the station opens over it, and leaving it comes back to it.
    QTimer::singleShot(0, this, [this] { RunStationCommand(this, *m_workbench, *m_ui); });
  }
  if (!m_startRequest.autoProgram) return true;

  // The unattended run: once, then the program ends whatever the outcome.
  wb.m_autoProgramOk = false;
  RunAutoProgram(m_startRequest.quiet);
  if (wb.m_autoProgramOk) {
    if (m_startRequest.quiet) {
      WriteLog(std::string(LookupMessage(msg::kAutoProgramOk)) + "\n");
    } else {
      PlainBox(*m_ui, BoxOwner::MainWindow, LookupMessage(msg::kAutoProgramOk));
    }
  }
  done(1);
  return false;
}

void CQX1Dlg::RunAutoProgram(bool quiet) {
  Workbench& wb = *m_workbench;
  // The reload steps replace the images: unsaved bytes are asked about once, before the run.
  const ProjectOptions& options = wb.project().options();
  std::vector<MemoryImage*> reloaded;
  if (options.autoFlashReload) reloaded.push_back(&wb.flashImage());
  if (options.autoEepromReload) reloaded.push_back(&wb.eepromImage());
  if (!ConfirmReplaceImages(reloaded, msg::kSaveImagesBeforeAutoProgram)) return;

  // A new part: what the last run came to is no longer on the screen, neither its text on
  // the status line nor the programmed and verified colours of its bytes.
  const std::string running = LookupMessage(msg::kAutoProgramRunning);
  m_ui->SetStatus(running);
  for (MemoryImage* image : {&wb.flashImage(), &wb.eepromImage()}) {
    bool changed = false;
    for (ImageMark& mark : image->MutableMarks()) {
      if (mark == ImageMark::Programmed || mark == ImageMark::Verified) {
        mark = ImageMark::Loaded;
        changed = true;
      }
    }
    if (changed) image->NotifyChanged(kImageMarksChanged);
  }

  const std::string store = m_settings.ReadProductionStore();
  if (store.empty()) {
    wb.AutoProgram(quiet);
  } else {
    AutoProgramFromStore(wb, store, quiet);
  }
  // A run refused before its first step (a store that cannot be used) has said why in a box;
  // the status line still ends with the run's own outcome.
  if (statusLine()->text().toStdString() == running) m_ui->SetStatus(LookupMessage(msg::kAutoProgramNothingProgrammed));
}

void CQX1Dlg::ShowRecentList() {
  // An entry that cannot be found from here says so in the menu.
  std::vector<std::string> shown(m_recent.entries().begin(), m_recent.entries().end());
  for (std::string& entry : shown) {
    if (RecentList::IsMissing(entry)) entry = FormatMessage(msg::kRecentProjectMissing, entry);
  }
  RebuildMenu(shown);
}

void CQX1Dlg::WriteLog(const std::string& text) {
  if (m_quietLog == nullptr) return;
  std::fputs(text.c_str(), m_quietLog);
  std::fflush(m_quietLog);
}

void CQX1Dlg::TranslateToolkit() {
  if (m_toolkitTranslator) {
    QCoreApplication::removeTranslator(m_toolkitTranslator.get());
    m_toolkitTranslator.reset();
  }
  if (!IsRussian()) return;
  auto translator = std::make_unique<QTranslator>();
  // Without the toolkit's Russian texts installed its buttons simply stay English.
  if (translator->load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    m_toolkitTranslator = std::move(translator);
  }
}

void CQX1Dlg::FillDeviceLists() {
  const DeviceSelector& selector = m_workbench->selector();
  ShowList(familyList(), selector.familyEntries(), selector.familySelection());
  ShowList(deviceList(), selector.deviceEntries(), selector.deviceSelection());
}

void CQX1Dlg::SelectSckPeriod() {
  const int period = m_workbench->project().options().spiPeriod;
  sckList()->setCurrentIndex(period >= 0 && period < sckList()->count() ? period : -1);
}

void CQX1Dlg::Refresh() {
  if (m_refreshing) return;
  m_refreshing = true;
  Workbench& wb = *m_workbench;
  FillDeviceLists();
  SelectSckPeriod();
  const DeviceRecord& project = wb.device();
  ApplyMainWindowRefresh(this, wb.Enables(), ProgramEepromCaption(project),
                         MainWindowTitle(wb.project().fileName(), wb.project().modified()));
  if (QWidget* signature = FindControl(this, id::kReadSignatureButton)) signature->setEnabled(wb.readSignatureEnabled());

  const ProjectOptions& options = wb.project().options();
  FindControlAs<QCheckBox>(this, id::kInv)->setChecked(options.flashInvert);
  FindControlAs<QCheckBox>(this, id::kInc)->setChecked(options.autoIncrement);
  if (flashPreview()->swapPairs() != options.flashInvert) flashPreview()->SetSwapPairs(options.flashInvert);
  SetControlText(FindControl(this, id::kFlashFileLine), QString::fromStdString(wb.flashImage().LabelText()));
  SetControlText(FindControl(this, id::kEepromFileLine), QString::fromStdString(wb.eepromImage().LabelText()));
  m_refreshing = false;
}

void CQX1Dlg::OnImageChanged(bool isFlash, unsigned changes) {
  MemoryImage& image = isFlash ? m_workbench->flashImage() : m_workbench->eepromImage();
  CPreview* preview = isFlash ? flashPreview() : eepromPreview();
  if (changes & (kImageDataChanged | kImageBusyChanged)) preview->UpdateScrollRange();
  preview->update();
  if (changes & kImageLabelChanged) {
    SetControlText(FindControl(this, isFlash ? id::kFlashFileLine : id::kEepromFileLine), QString::fromStdString(image.LabelText()));
  }
  if (changes & (kImageDataChanged | kImageBusyChanged)) Refresh();
}

void CQX1Dlg::OnSelectionChanged(int listId, int index) {
  Workbench& wb = *m_workbench;
  switch (listId) {
    case id::kFamilyList:
      wb.SelectFamily(index);
      break;
    case id::kDeviceList:
      wb.SelectDevice(index);
      break;
    case id::kSckList: {
      // The SCK period is kept in the project: another one marks it modified, so that it is
      // not lost on exit without a question.
      ProjectOptions options = wb.project().options();
      options.spiPeriod = index;
      wb.project().SetOptions(options);
      break;
    }
    default:
      break;
  }
  Refresh();
}

void CQX1Dlg::OnDrop(const DropDecision& decision) {
  Workbench& wb = *m_workbench;
  if (decision.action == DropAction::LoadProject) {
    ReplaceProject([&] { wb.project().LoadProject(decision.path); });
  } else if (decision.action == DropAction::LoadImage) {
    MemoryImage& image = decision.target == DropTarget::Flash ? wb.flashImage() : wb.eepromImage();
    if (ConfirmReplaceImages({&image}, msg::kSaveImageBeforeReplacing) && image.LoadImage(decision.path)) {
      image.ShowImageStatus();
    }
  }
  Refresh();
}

void CQX1Dlg::closeEvent(QCloseEvent* event) {
  // While an operation runs, closing cancels it; the window closes once it has disconnected.
  if (m_ui->CancelRunAndCloseAfter()) {
    event->ignore();
    return;
  }
  // Between the steps of Auto-program the window stays: the sequence goes on with it.
  if (m_ui->waiting()) {
    event->ignore();
    return;
  }
  // Then the question about unsaved work (ConfirmClose).
  MainWindowView::closeEvent(event);
}

namespace {
// Bytes that a load, a project or the end of the program would throw away: edited, counted or
// read from the part, and not saved.
bool Unsaved(const MemoryImage& image) { return image.modified() && image.HasData(); }

QString ChangedImageLine(const MemoryImage& image) {
  return InLanguage(image.isEeprom() ? kChangedEeprom : kChangedFlash).arg(QString::fromStdString(image.fileName()));
}
}  // namespace

bool CQX1Dlg::AnythingUnsaved() {
  Workbench& wb = *m_workbench;
  return wb.project().modified() || Unsaved(wb.flashImage()) || Unsaved(wb.eepromImage());
}

bool CQX1Dlg::SaveAllWork() {
  Workbench& wb = *m_workbench;
  if (wb.project().modified()) {
    m_projectMenu->Save();
  } else {
    for (MemoryImage* image : {&wb.flashImage(), &wb.eepromImage()}) {
      if (Unsaved(*image)) image->SaveCommand();
    }
  }
  Refresh();
  return !AnythingUnsaved();
}

bool CQX1Dlg::ConfirmClose() {
  // The unattended run of the command line ends without anybody to answer.
  if (m_startRequest.quiet) return true;
  return ConfirmReplaceProject();
}

bool CQX1Dlg::ConfirmReplaceProject() {
  // Edited bytes and a changed project are not given up without a question: Yes saves as
  // Project > Save does (or the changed images alone when the project itself is unchanged),
  // No gives them up, Cancel keeps everything. A save that is cancelled or fails keeps
  // everything too, with the "*" marks showing what is still unsaved.
  if (!AnythingUnsaved()) return true;
  Workbench& wb = *m_workbench;
  ProjectSettings& project = wb.project();
  QStringList changes;
  if (project.modified()) changes << InLanguage(kChangedProject).arg(QString::fromStdString(project.fileName()));
  for (MemoryImage* image : {&wb.flashImage(), &wb.eepromImage()}) {
    if (Unsaved(*image)) changes << ChangedImageLine(*image);
  }
  switch (AskSaveBeforeClose(this, changes)) {
    case CloseAnswer::Discard: return true;
    case CloseAnswer::Stay: return false;
    case CloseAnswer::Save: break;
  }
  return SaveAllWork();
}

bool CQX1Dlg::ConfirmReplaceImages(const std::vector<MemoryImage*>& images, int question) {
  if (m_startRequest.quiet) return true;
  QStringList changes;
  std::vector<MemoryImage*> unsaved;
  for (MemoryImage* image : images) {
    if (!Unsaved(*image)) continue;
    unsaved.push_back(image);
    changes << ChangedImageLine(*image);
  }
  if (unsaved.empty()) return true;
  switch (AskSaveOrDiscard(this, QString::fromUtf8(LookupMessage(question)), changes)) {
    case CloseAnswer::Discard: return true;
    case CloseAnswer::Stay: return false;
    case CloseAnswer::Save: break;
  }
  // Bytes without a file of their own (read from the part) ask for one; a cancelled prompt
  // or a failed save keeps them and loads nothing.
  for (MemoryImage* image : unsaved) image->SaveCommand();
  Refresh();
  return std::none_of(unsaved.begin(), unsaved.end(), [](MemoryImage* image) { return Unsaved(*image); });
}

template <typename F>
void CQX1Dlg::ReplaceProject(F&& replace) {
  if (!ConfirmReplaceProject()) return;
  replace();
  m_workbench->ChooseDevice(m_workbench->deviceIndex());  // the lists show the project's part
}

void CQX1Dlg::LoadImageCommand(MemoryImage& image, bool at) {
  const std::optional<std::string> path = image.AskOpenName();
  if (!path || !ConfirmReplaceImages({&image}, msg::kSaveImageBeforeReplacing)) return;
  if (at ? image.LoadImageAt(*path) : image.LoadImage(*path)) image.ShowImageStatus();
}

void CQX1Dlg::RunCommand(int command) {
  Workbench& wb = *m_workbench;
  MemoryImage& flash = wb.flashImage();
  MemoryImage& eeprom = wb.eepromImage();
  ProjectSettings& project = wb.project();
  if (command >= kFirstRecentCommand && command < kFirstRecentCommand + kRecentCount) {
    const std::optional<std::string> path = m_recent.PathOf(command);
    if (path && RecentList::IsMissing(*path)) {
      ErrorBox(*m_ui, BoxOwner::MainWindow, FormatMessage(msg::kErrorReadingProjectFile, *path));
      return;
    }
    ReplaceProject([&] { m_projectMenu->OpenRecent(command); });
    Refresh();
    return;
  }
  switch (command) {
    // Project
    case id::kNewProject:
      ReplaceProject([&] { m_projectMenu->New(); });
      break;
    case id::kOpenProject: {
      // The file is chosen first: a cancelled prompt asks nothing.
      const std::optional<std::string> path = project.AskOpenName();
      if (!path) {
        m_ui->SetStatus("Project not loaded");
        break;
      }
      ReplaceProject([&] { m_ui->SetStatus(m_projectMenu->OpenPath(*path) ? "Project loaded" : "Project not loaded"); });
      break;
    }
    case id::kReloadProject:
      ReplaceProject([&] {
        m_projectMenu->Reload();
        m_ui->SetStatus("Project loaded");
      });
      break;
    case id::kSaveProject: m_projectMenu->Save(); break;
    case id::kSaveProjectAs: m_projectMenu->SaveAs(); break;
    case id::kCloseProject:
      ReplaceProject([&] { m_projectMenu->Close(); });
      break;
    case id::kAutoProgram: RunAutoProgram(false); break;
    case id::kProductionStation: RunStationCommand(this, wb, *m_ui); break;
    case id::kExit:
      if (ConfirmClose()) done(QDialog::Rejected);
      return;

    // Images
    case id::kLoadFlash: LoadImageCommand(flash, false); break;
    case id::kLoadEeprom: LoadImageCommand(eeprom, false); break;
    case id::kLoadFlashAt: LoadImageCommand(flash, true); break;
    case id::kLoadEepromAt: LoadImageCommand(eeprom, true); break;
    case id::kReloadFlash:
      if (ConfirmReplaceImages({&flash}, msg::kSaveImageBeforeReplacing)) flash.ReloadCommand();
      break;
    case id::kReloadEeprom:
      if (ConfirmReplaceImages({&eeprom}, msg::kSaveImageBeforeReplacing)) eeprom.ReloadCommand();
      break;
    case id::kSaveFlash: flash.SaveCommand(); break;
    case id::kSaveEeprom: eeprom.SaveCommand(); break;
    case id::kSaveFlashAs: flash.SaveAsCommand(); break;
    case id::kSaveEepromAs: eeprom.SaveAsCommand(); break;
    case id::kCloseFlash: flash.CloseCommand(); break;
    case id::kCloseEeprom: eeprom.CloseCommand(); break;

    // The part
    case id::kProgramFlash: wb.ProgramFlash(); break;
    case id::kVerifyFlash: wb.VerifyFlash(); break;
    case id::kReadFlash: wb.ReadFlash(); break;
    case id::kProgramEeprom: wb.ProgramEeprom(); break;
    case id::kVerifyEeprom: wb.VerifyEeprom(); break;
    case id::kReadEeprom: wb.ReadEeprom(); break;
    case id::kChipErase: wb.ChipErase(); break;
    case id::kBlankCheck: wb.BlankCheck(); break;
    case id::kReadSignature: wb.ReadSignatureCommand(); break;
    case id::kReadSignatureButton: wb.SignatureButton(); break;
    case id::kReadCalibration: wb.ReadCalibration(); break;
    case id::kBoardInfo: wb.ShowBoardInfo(); break;
    case id::kSearchBoard: wb.SearchBoard(); break;
    case id::kRecoverBoard: wb.RecoverBoard(); break;
    case id::kUpdateFirmware: wb.UpdateFirmware(); break;
    case id::kBackupPart: wb.BackupCommand(); break;
    case id::kRestorePart: wb.RestoreCommand(); break;

    // Settings
    case id::kProjectSettings:
    case id::kStatusLine:
      RunOptionsCommand(this, wb, [this, &wb](int deviceIndex, LockFuseSettings& working) {
        CLockFuseDlg dialog(wb, deviceIndex, working, this);
        dialog.SetAutoProgramMode(true);
        if (dialog.exec() != CLockFuseDlg::kSaveAndClose) return false;
        working = dialog.edited();
        return true;
      });
      break;
    case id::kLockFuseBits: RunLockFuseCommand(this, wb); break;
    case id::kBoardSettings: RunBoardSettingsCommand(this, m_settings, wb.board()); break;
    case id::kProductionStore: RunProductionStoreCommand(this, m_settings); break;
    case id::kProductionLog: RunProductionLogCommand(this, m_settings, *m_ui); break;
    case id::kLanguage:
      if (RunLanguageCommand(this, m_ui.get())) TranslateToolkit();
      break;
    case id::kHelp: RunHelpCommand(this, *m_ui); break;
    case id::kAbout: {
      CAboutDlg about(this);
      about.exec();
      break;
    }

    // Check boxes
    case id::kInv: {
      ProjectOptions options = project.options();
      options.flashInvert = FindControlAs<QCheckBox>(this, id::kInv)->isChecked();
      project.SetOptions(options);
      project.MarkModified();
      flashPreview()->SetSwapPairs(options.flashInvert);
      break;
    }
    case id::kInc: {
      ProjectOptions options = project.options();
      options.autoIncrement = FindControlAs<QCheckBox>(this, id::kInc)->isChecked();
      project.SetOptions(options);
      project.MarkModified();
      break;
    }
    default:
      break;
  }
  Refresh();
}

}  // namespace torvu

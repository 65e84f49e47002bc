#include "ui/window_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/user_interface.h"
#include "link/serial_ports.h"
#include "ui/board_dialogs.h"
#include "ui/dialog_builder.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/small_dialogs.h"
#include "ui/translate_window.h"
#include "ui/window_rules.h"
#include "ui/window_texts.h"
#include "ui/window_fit.h"

namespace torvu {

bool RunBoardSettingsCommand(QWidget* parent, SettingsStore& settings, BoardConnectionSettings& connect) {
  const BoardConnectionSettings stored = settings.ReadConnect();
  connect.com = stored.com;
  connect.highSpeed = stored.highSpeed;
  CBoardDlg dialog(connect.com, connect.highSpeed, parent, DescribePorts(settings, 12), MappedPortPath(settings, connect.com));
  if (dialog.exec() != QDialog::Accepted) return false;
  connect.com = dialog.port();
  connect.highSpeed = dialog.speed();
  StoreBoardSettings(settings, dialog);
  return true;
}

void AskPortOnFirstRun(QWidget* parent, SettingsStore& settings, BoardConnectionSettings& connect) {
  if (connect.com == 0) {
    CBoardDlg dialog(0, 0, parent, DescribePorts(settings, 12));
    if (dialog.exec() == QDialog::Accepted) {
      connect.com = dialog.port();
      connect.highSpeed = dialog.speed();
      if (!dialog.portPath().empty()) settings.WriteString("Ports", "COM" + std::to_string(connect.com), dialog.portPath());
    }
  }
  // Written now, so a first-run choice lasts even if the program ends abnormally later.
  SettingsStore::Batch batch(settings);
  settings.WritePortAndSpeed(connect.com, connect.highSpeed);
  settings.WriteRussian(IsRussian());
}

bool RunAdvancedBoardSettingsCommand(QWidget* parent, SettingsStore& settings, BoardConnectionSettings& connect) {
  connect.special = settings.ReadConnect().special;
  CBoardAdvDlg dialog(connect.special, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  connect.special = dialog.delays();
  settings.WriteSpecials(connect.special);
  return true;
}

bool RunLanguageCommand(QWidget* mainWindow, UserInterface* ui) {
  CLanguageDlg dialog(IsRussian(), mainWindow);
  if (dialog.exec() != QDialog::Accepted) return false;
  SetRussian(dialog.russian());
  TranslateWindow(mainWindow, layouts::kMainWindowDialog, ui);
  return true;
}

bool RunProductionStoreCommand(QWidget* parent, SettingsStore& settings) {
  CProductionStoreDlg dialog(settings.ReadProductionStore(), parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  settings.WriteProductionStore(dialog.address());
  return true;
}

bool RunProductionLogCommand(QWidget* parent, const SettingsStore& settings, UserInterface& ui) {
  const std::string address = settings.ReadProductionStore();
  if (address.empty()) {
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kNoProductionStore));
    return false;
  }
  // A server that does not answer keeps the store waiting up to its connection timeout.
  std::vector<production::LogRecord> records;
  std::string error;
  ui.SetWaitCursor(true);
  try {
    records = production::OpenStore(address, production::Access::Read)->Records({});
  } catch (const production::StoreError& e) {
    error = e.what();
  }
  ui.SetWaitCursor(false);
  if (!error.empty()) {
    ErrorBox(ui, BoxOwner::MainWindow, error);
    return false;
  }
  CProductionLogDlg dialog(production::ShownAddress(address), std::move(records), ui, parent);
  dialog.exec();
  return true;
}

QStringList DefaultHelpFolders() {
  QStringList folders;
  // Beside an installed program (<prefix>/bin/torvu → <prefix>/share), then the desktop's
  // data folders.
  folders << QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../share");
  folders << QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  return folders;
}

QString FindHelpFile(const QStringList& dataFolders) {
  const QFileInfo local(QDir::current().filePath(kHelpFile));
  if (local.isFile() && local.isReadable()) return local.absoluteFilePath();
  for (const QString& folder : dataFolders) {
    const QFileInfo installed(QDir(folder).filePath(QStringLiteral("torvu/") + kHelpFile));
    if (installed.isFile() && installed.isReadable()) return installed.absoluteFilePath();
  }
  return {};
}

namespace {

constexpr const char* kHelpWindowName = "HelpWindow";

// Whether the desktop names a default program for a kind of file, asked of its own tools;
// nothing when none of them is installed. A launcher without a handler would start, print
// its complaint on standard error and show the person nothing.
std::optional<bool> DesktopHasDefaultFor(const QString& mimeType) {
  const auto ask = [](const QString& program, const QStringList& arguments) -> std::optional<QString> {
    QProcess query;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    query.setProcessEnvironment(environment);
    query.start(program, arguments);
    if (!query.waitForFinished(3000)) {
      query.kill();
      query.waitForFinished();
      return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return QString();
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
  };
  const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
  if (!xdgMime.isEmpty()) {
    const std::optional<QString> answer = ask(xdgMime, {"query", "default", mimeType});
    if (answer) return !answer->isEmpty();
  }
  const QString gio = QStandardPaths::findExecutable("gio");
  if (!gio.isEmpty()) {
    const std::optional<QString> answer = ask(gio, {"mime", mimeType});
    if (answer) return answer->startsWith("Default application");
  }
  return std::nullopt;
}

// The manual's own window: the text browser follows links inside the manual and hands links
// to the web to the desktop; Escape closes it.
class HelpWindow : public QWidget {
 public:
  HelpWindow(QWidget* owner, const QString& file) : QWidget(owner, Qt::Window) {
    setObjectName(kHelpWindowName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(InLanguage(kHelpTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName("HelpBrowser");
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(true);
    m_browser->setSearchPaths({QFileInfo(file).absolutePath()});
    m_browser->setSource(QUrl::fromLocalFile(file));
    layout->addWidget(m_browser);
    // A comfortable page of the manual, within the screen.
    const QFontMetrics metrics(font());
    QSize size(metrics.averageCharWidth() * 130, metrics.height() * 45);
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
      size = size.boundedTo(screen->availableSize() * 9 / 10);
    }
    resize(size);
  }

  QTextBrowser* browser() const { return m_browser; }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      close();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  QTextBrowser* m_browser;
};

}  // namespace

bool OpenWithDesktop(const QString& file) {
  if (DesktopHasDefaultFor("text/html") == false) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

QWidget* FindHelpWindow(const QWidget* owner) {
  return owner ? owner->findChild<QWidget*>(kHelpWindowName, Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget* ShowHelpWindow(QWidget* owner, const QString& file) {
  QWidget* window = FindHelpWindow(owner);
  if (window == nullptr) {
    window = new HelpWindow(owner, file);
    // Over the middle of the main window, and all of it on the screen.
    if (owner != nullptr) {
      const QRect area = owner->frameGeometry();
      window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    KeepOnScreen(*window);
  }
  window->show();
  KeepOnScreen(*window);
  window->raise();
  window->activateWindow();
  return window;
}

void RunHelpCommand(QWidget* owner, UserInterface& ui, const QStringList& dataFolders, const DesktopOpener& open) {
  const QString file = FindHelpFile(dataFolders);
  if (file.isEmpty()) {
    InfoBox(ui, BoxOwner::MainWindow, FormatMessage(msg::kHelpFileNotFound, std::string(kHelpFile)));
    return;
  }
  if (open && open(file)) return;
  ShowHelpWindow(owner, file);
}

CloseAnswer AskSaveBeforeClose(QWidget* owner, const QStringList& changes) {
  return AskSaveOrDiscard(owner, InLanguage(kSaveBeforeClose), changes, false);
}

CloseAnswer AskSaveOrDiscard(QWidget* owner, const QString& question, const QStringList& changes, bool namedButtons) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(LookupMessage(msg::kProgrammerTitle)), question,
                  QMessageBox::NoButton, owner);
  box.setInformativeText(changes.join('\n'));
  QPushButton* yes = box.addButton(namedButtons ? QString::fromUtf8(LookupMessage(msg::kSaveButton)) : InLanguage(kYes),
                                   QMessageBox::YesRole);
  QPushButton* no = box.addButton(namedButtons ? QString::fromUtf8(LookupMessage(msg::kDiscardButton)) : InLanguage(kNo),
                                  QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(InLanguage(kCancel), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.setWindowModality(Qt::ApplicationModal);
  WidenMessageBox(box);
  box.exec();
  if (box.clickedButton() == yes) return CloseAnswer::Save;
  if (box.clickedButton() == no) return CloseAnswer::Discard;
  return CloseAnswer::Stay;
}

void ApplyMainWindowRefresh(QWidget* window, const MainWindowEnables& enables, const std::string& programEepromCaption,
                            const std::string& title) {
  namespace id = ids::main_window;
  window->setWindowTitle(QString::fromStdString(title));
  const std::pair<int, bool> buttons[] = {
      {id::kReadFlash, enables.readFlash},       {id::kReadEeprom, enables.readEeprom},
      {id::kProgramEeprom, enables.programEeprom}, {id::kVerifyEeprom, enables.verifyEeprom},
      {id::kProgramFlash, enables.programFlash}, {id::kVerifyFlash, enables.verifyFlash},
      {id::kChipErase, enables.chipErase},       {id::kBlankCheck, enables.blankCheck},
      {id::kAutoProgram, enables.autoProgram},
  };
  for (const auto& [id, enabled] : buttons) {
    if (QWidget* control = FindControl(window, id)) control->setEnabled(enabled);
  }
  if (QWidget* programEeprom = FindControl(window, id::kProgramEeprom)) {
    SetControlText(programEeprom, QString::fromStdString(programEepromCaption));
  }
  if (QMenuBar* bar = FindMenuBar(window)) {
    if (QAction* calibration = FindMenuCommand(bar, id::kReadCalibration)) calibration->setEnabled(enables.readCalibration);
  }
}

}  // namespace torvu

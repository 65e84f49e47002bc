#include "ui/window_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QStandardPaths>
#include <QUrl>

#include "app/messages.h"
#include "app/user_interface.h"
#include "link/serial_ports.h"
#include "ui/board_dialogs.h"
#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/small_dialogs.h"
#include "ui/translate_window.h"
#include "ui/window_rules.h"

namespace torvu {

bool RunBoardSettingsCommand(QWidget* parent, SettingsStore& settings, BoardConnectionSettings& connect) {
  const BoardConnectionSettings stored = settings.ReadConnect();
  connect.com = stored.com;
  connect.highSpeed = stored.highSpeed;
  CBoardDlg dialog(connect.com, connect.highSpeed, parent, DescribePorts(settings, 12));
  if (dialog.exec() != QDialog::Accepted) return false;
  connect.com = dialog.port();
  connect.highSpeed = dialog.speed();
  settings.WritePortAndSpeed(connect.com, connect.highSpeed);
  return true;
}

void AskPortOnFirstRun(QWidget* parent, SettingsStore& settings, BoardConnectionSettings& connect) {
  if (connect.com == 0) {
    CBoardDlg dialog(0, 0, parent, DescribePorts(settings, 12));
    if (dialog.exec() == QDialog::Accepted) {
      connect.com = dialog.port();
      connect.highSpeed = dialog.speed();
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

void RunHelpCommand(UserInterface& ui, const QStringList& dataFolders, const std::function<bool(const QString&)>& open) {
  const QString file = FindHelpFile(dataFolders);
  if (file.isEmpty()) {
    InfoBox(ui, BoxOwner::MainWindow, FormatMessage(1199, std::string(kHelpFile)));
    return;
  }
  if (open) {
    open(file);
  } else {
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  }
}

void ApplyMainWindowRefresh(QWidget* window, const MainWindowEnables& enables, const std::string& programEepromCaption,
                            const std::string& title) {
  window->setWindowTitle(QString::fromStdString(title));
  const std::pair<int, bool> buttons[] = {
      {1013, enables.readFlash},    {1014, enables.readEeprom},  {1011, enables.programEeprom},
      {1012, enables.verifyEeprom}, {1009, enables.programFlash}, {1010, enables.verifyFlash},
      {1008, enables.chipErase},    {32779, enables.blankCheck}, {1015, enables.autoProgram},
  };
  for (const auto& [id, enabled] : buttons) {
    if (QWidget* control = FindControl(window, id)) control->setEnabled(enabled);
  }
  if (QWidget* programEeprom = FindControl(window, 1011)) {
    SetControlText(programEeprom, QString::fromStdString(programEepromCaption));
  }
  if (QMenuBar* bar = FindMenuBar(window)) {
    if (QAction* calibration = FindMenuCommand(bar, 32904)) calibration->setEnabled(enables.readCalibration);
  }
}

}  // namespace torvu

// The user-interface port on Qt widgets: status line, message boxes, file dialogs, the Load
// Address question and the progress dialog (template 129) of the main window.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/user_interface.h"
#include "link/link_transport.h"

namespace torvu {

class ProgressDialog;

class QtUserInterface : public UserInterface {
 public:
  QtUserInterface(QWidget* mainWindow, QLabel* statusLine) : m_mainWindow(mainWindow), m_statusLine(statusLine) {}

  void SetStatus(const std::string& text) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  void SetWaitCursor(bool on) override;
  int RunModal(ProgressRunner& runner) override;
  void ProgressBegin(const std::string& caption, const std::string& action) override;
  void ProgressPercent(int percent, const std::string& text) override;
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override;
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) override;
  std::optional<bool> AskSelfProgramSettings(const std::string& currentVersion, const std::string& newVersion) override;
  void KeepLiveWhile(const std::function<void()>& wait) override;

  // The link's transport for the window's own commands, which talk to the board on the
  // interface thread: a wait on the port or the clock longer than a few milliseconds there
  // (the reset strobe, a board that does not answer during Recover) goes through
  // KeepLiveWhile, so the window keeps painting. Waits of a worker run as they are. The
  // waits themselves are never cut short.
  std::unique_ptr<LinkTransport> KeepLiveTransport(std::unique_ptr<LinkTransport> transport);

  // True while a wait of KeepLiveWhile runs: the window must not go away meanwhile.
  bool waiting() const { return m_waiting; }

  // Closing the main window while a run is in progress: the run is cancelled as by the
  // dialog's Cancel, and the window is closed again once the command has ended (after the
  // operation has taken the board out of programming mode). False when nothing runs.
  bool CancelRunAndCloseAfter();

 private:
  // Runs `work` on the interface thread; from a worker it waits until the work is done.
  void OnUiThread(const std::function<void()>& work);
  BoxAnswer ShowBoxHere(const MessageBoxRequest& request);
  std::optional<std::string> AskFileNameHere(const FileDialogRequest& request);

  // The progress dialog of the run in progress, if any.
  QPointer<ProgressDialog> m_progress;
  bool m_closeAfterRun = false;
  bool m_waiting = false;
  QPointer<QWidget> m_mainWindow;
  QPointer<QLabel> m_statusLine;
};

}  // namespace torvu

// The user-interface port on Qt widgets: status line, message boxes, file dialogs and the Load
// Address question of the main window.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "app/user_interface.h"

namespace torvu {

class QtUserInterface : public UserInterface {
 public:
  QtUserInterface(QWidget* mainWindow, QLabel* statusLine) : m_mainWindow(mainWindow), m_statusLine(statusLine) {}

  void SetStatus(const std::string& text) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override;
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) override;

 private:
  QPointer<QWidget> m_mainWindow;
  QPointer<QLabel> m_statusLine;
};

}  // namespace torvu

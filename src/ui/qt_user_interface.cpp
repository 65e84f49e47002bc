#include "ui/qt_user_interface.h"

#include <QApplication>
#include <QMessageBox>

namespace torvu {

void QtUserInterface::SetStatus(const std::string& text) {
  if (m_statusLine) m_statusLine->setText(QString::fromStdString(text));
}

BoxAnswer QtUserInterface::ShowMessageBox(const MessageBoxRequest& request) {
  QWidget* owner = nullptr;
  switch (request.owner) {
    case BoxOwner::None: break;
    case BoxOwner::MainWindow: owner = m_mainWindow; break;
    case BoxOwner::ActiveDialog: owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_mainWindow.data(); break;
  }
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setText(QString::fromStdString(request.text));
  box.setWindowModality(Qt::ApplicationModal);
  switch (request.icon) {
    case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Stop: box.setIcon(QMessageBox::Critical); break;
  }
  const auto toButton = [](BoxAnswer answer) {
    switch (answer) {
      case BoxAnswer::Ok: return QMessageBox::Ok;
      case BoxAnswer::Cancel: return QMessageBox::Cancel;
      case BoxAnswer::Yes: return QMessageBox::Yes;
      case BoxAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
  };
  switch (request.buttons) {
    case BoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  box.setDefaultButton(toButton(request.defaultAnswer));
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    case QMessageBox::Ok: return BoxAnswer::Ok;
    default: break;
  }
  // Closed without a button: the answer that does nothing.
  switch (request.buttons) {
    case BoxButtons::Ok: return BoxAnswer::Ok;
    case BoxButtons::OkCancel: return BoxAnswer::Cancel;
    case BoxButtons::YesNo: return BoxAnswer::No;
  }
  return BoxAnswer::Cancel;
}

}  // namespace torvu

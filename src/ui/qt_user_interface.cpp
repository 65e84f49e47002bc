#include "ui/qt_user_interface.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace torvu {

void QtUserInterface::OnUiThread(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

void QtUserInterface::SetStatus(const std::string& text) {
  OnUiThread([&] {
    if (m_statusLine) m_statusLine->setText(QString::fromStdString(text));
  });
}

void QtUserInterface::SetWaitCursor(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

int QtUserInterface::RunModal(ProgressRunner& runner) {
  QProgressDialog dialog(m_mainWindow);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setRange(0, 100);
  dialog.setMinimumDuration(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  if (!runner.cancellable()) dialog.setCancelButton(nullptr);
  m_progress = &dialog;
  if (!runner.StartWorker()) {
    m_progress = nullptr;
    return 2;
  }
  // The loop ends only when the worker is done, whatever the dialog does meanwhile: the
  // worker may still need the interface thread for a box or the progress display.
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(150);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (runner.done()) loop.quit();
  });
  QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
    if (runner.cancellable()) runner.RequestCancel();
    dialog.show();
  });
  dialog.show();
  timer.start();
  loop.exec();
  m_progress = nullptr;
  return runner.FinishWorker();
}

void QtUserInterface::ProgressBegin(const std::string& caption, const std::string& action) {
  OnUiThread([&] {
    if (!m_progress) return;
    m_progress->setWindowTitle(QString::fromStdString(caption));
    m_progress->setLabelText(QString::fromStdString(action));
    m_progress->setValue(0);
  });
}

void QtUserInterface::ProgressPercent(int percent, const std::string&) {
  OnUiThread([&] {
    if (m_progress) m_progress->setValue(percent);
  });
}

BoxAnswer QtUserInterface::ShowMessageBox(const MessageBoxRequest& request) {
  BoxAnswer answer = BoxAnswer::Cancel;
  OnUiThread([&] { answer = ShowBoxHere(request); });
  return answer;
}

BoxAnswer QtUserInterface::ShowBoxHere(const MessageBoxRequest& request) {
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

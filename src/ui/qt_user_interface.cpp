#include "ui/qt_user_interface.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <thread>
#include <QVBoxLayout>

#include "app/messages.h"
#include "ui/firmware_dialog.h"
#include "ui/progress_dialog.h"
#include "ui/run_and_wait.h"
#include "ui/small_dialogs.h"
#include "ui/translate_window.h"
#include "ui/window_fit.h"

namespace torvu {

void QtUserInterface::OnUiThread(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  RunAndWait(app, work);
}

void QtUserInterface::SetStatus(const std::string& text) {
  OnUiThread([&] {
    if (!m_statusLine) return;
    m_statusLine->setText(QString::fromStdString(text));
    // Painted now, not when the event loop next runs: an operation goes on to wait on the
    // board on this thread, and the person must read what it is waiting for.
    if (m_statusLine->isVisible()) m_statusLine->repaint();
  });
}

void QtUserInterface::SetWaitCursor(bool on) {
  OnUiThread([on] {
    if (on) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
}


int QtUserInterface::RunModal(ProgressRunner& runner) {
  ProgressDialog dialog(runner, m_mainWindow);
  if (!runner.cancellable()) dialog.HideCancel();
  m_progress = &dialog;
  // The dialog ends only once the worker is done: a box or a progress call the worker asks
  // of this thread meanwhile is answered inside its modal loop.
  // The command shows the wait cursor while it runs; over the dialog the arrow comes back,
  // so Cancel looks like what it is.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int code = dialog.exec();
  QApplication::restoreOverrideCursor();
  m_progress = nullptr;
  if (m_closeAfterRun && m_mainWindow) {
    // Queued: the command finishes first, disconnect included.
    m_closeAfterRun = false;
    QMetaObject::invokeMethod(m_mainWindow, [window = m_mainWindow] { if (window) window->close(); },
                              Qt::QueuedConnection);
  }
  return code;
}

void QtUserInterface::KeepLiveWhile(const std::function<void()>& wait) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread() || m_waiting) {
    wait();
    return;
  }
  // The wait sleeps on a thread of its own while this one paints; input waits until the
  // run goes on, so no command can start in between.
  m_waiting = true;
  QEventLoop loop;
  std::thread sleeper([&wait, &loop] {
    wait();
    // The toolkit hands the call over out of the thread sanitizer's sight (see RunAndWait);
    // what the wait did is seen through the join below.
    TORVU_TSAN_IGNORE_BEGIN();
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    TORVU_TSAN_IGNORE_END();
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  sleeper.join();
  m_waiting = false;
}

namespace {

class LiveTransport : public LinkTransport {
 public:
  LiveTransport(std::unique_ptr<LinkTransport> inner, UserInterface& ui) : m_inner(std::move(inner)), m_ui(ui) {}

  int Open(const std::string& path, int baudRate) override { return m_inner->Open(path, baudRate); }
  void Close() override { m_inner->Close(); }
  void CloseKeepingClaim() override { m_inner->CloseKeepingClaim(); }
  long Read(uint8_t* data, std::size_t count) override { return m_inner->Read(data, count); }
  long Write(const uint8_t* data, std::size_t count) override { return m_inner->Write(data, count); }
  std::size_t OutputQueued() override { return m_inner->OutputQueued(); }
  int64_t NowMicroseconds() override { return m_inner->NowMicroseconds(); }

  PortState Wait(bool forOutput, int milliseconds) override {
    // A board that answers at once is answered without a detour through another thread.
    if (milliseconds <= kDirectMs || !OnInterfaceThread()) return m_inner->Wait(forOutput, milliseconds);
    PortState state = m_inner->Wait(forOutput, kDirectMs);
    if (state != PortState::Quiet) return state;
    m_ui.KeepLiveWhile([&] { state = m_inner->Wait(forOutput, milliseconds - kDirectMs); });
    return state;
  }

  void Sleep(int64_t microseconds) override {
    if (microseconds <= kDirectMs * 1000 || !OnInterfaceThread()) {
      m_inner->Sleep(microseconds);
      return;
    }
    m_ui.KeepLiveWhile([&] { m_inner->Sleep(microseconds); });
  }

 private:
  // Shorter waits are not worth a thread: nobody sees a window miss one frame.
  static constexpr int kDirectMs = 10;

  static bool OnInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
  }

  std::unique_ptr<LinkTransport> m_inner;
  UserInterface& m_ui;
};

}  // namespace

std::unique_ptr<LinkTransport> QtUserInterface::KeepLiveTransport(std::unique_ptr<LinkTransport> transport) {
  return std::make_unique<LiveTransport>(std::move(transport), *this);
}

bool QtUserInterface::CancelRunAndCloseAfter() {
  if (!m_progress) return false;
  m_progress->reject();
  m_closeAfterRun = true;
  return true;
}

void QtUserInterface::ProgressBegin(const std::string& caption, const std::string& action) {
  OnUiThread([&] {
    if (m_progress) m_progress->BeginProgress(caption, action);
  });
}

void QtUserInterface::ProgressPercent(int percent, const std::string& text) {
  OnUiThread([&] {
    if (m_progress) m_progress->ShowPercent(percent, text);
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
    case BoxButtons::YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
  }
  box.setDefaultButton(toButton(request.defaultAnswer));
  WidenMessageBox(box);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    case QMessageBox::Ok: return BoxAnswer::Ok;
    default: break;
  }
  // Closed without a button: the answer that does nothing.
  return AnswerThatGoesNoFurther(request.buttons);
}


std::optional<std::string> QtUserInterface::AskFileName(const FileDialogRequest& request) {
  std::optional<std::string> name;
  OnUiThread([&] { name = AskFileNameHere(request); });
  return name;
}

std::optional<std::string> QtUserInterface::AskFileNameHere(const FileDialogRequest& request) {
  QStringList filters;
  for (const FileFilter& filter : request.filters) {
    QString patterns = QString::fromStdString(filter.pattern);
    patterns.replace(';', ' ');
    if (patterns == "*.*") patterns = "*";  // every file, with or without a dot in its name
    // A name that shows its pattern already ("TORVU Projects (*.qx2)") is not given it twice.
    const QString name = ShownFileDialogText(filter.name);
    const bool shown = name.endsWith("(" + patterns + ")") || name.endsWith("(" + QString::fromStdString(filter.pattern) + ")");
    filters << (shown ? name : name + " (" + patterns + ")");
  }
  QFileDialog dialog(m_mainWindow);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  const QFileInfo initial(QString::fromStdString(request.initialName));
  if (initial.isAbsolute()) dialog.setDirectory(initial.absolutePath());
  dialog.selectFile(ShownFileDialogText(initial.fileName().toStdString()));
  if (request.kind == FileDialogKind::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<LoadAddressAnswer> QtUserInterface::AskLoadAddress(const std::string& proposed) {
  std::optional<LoadAddressAnswer> answer;
  OnUiThread([&] {
    // The proposal is the image's length in hexadecimal, shown again as "%04X".
    CLoadAddressDlg dialog(static_cast<int>(std::strtol(proposed.c_str(), nullptr, 16)), m_mainWindow);
    if (dialog.exec() == QDialog::Accepted) answer = LoadAddressAnswer{dialog.text(), dialog.hexadecimal()};
  });
  return answer;
}

std::optional<bool> QtUserInterface::AskSelfProgramSettings(const std::string& currentVersion,
                                                            const std::string& newVersion) {
  std::optional<bool> normalSpeed;
  OnUiThread([&] {
    CSelfProgramSettings dialog(currentVersion, newVersion, m_mainWindow);
    if (dialog.exec() == QDialog::Accepted) normalSpeed = dialog.normalSpeed();
  });
  return normalSpeed;
}

}  // namespace torvu

#include "ui/progress_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "ui/dialog_builder.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/progress_animation.h"
#include "ui/run_and_wait.h"
#include "ui/translate_window.h"

namespace torvu {

ProgressDialog::ProgressDialog(ProgressRunner& task, QWidget* parent) : QDialog(parent), m_task(task) {
  // A caption but no system menu: the window cannot be closed from its frame.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(BuildControls(layouts::kProgressLayout, this));
  TranslateWindow(this, layouts::kProgressDialog);
  m_actionLabel = FindControlAs<QLabel>(this, ids::progress::kAction);
  m_animation = qobject_cast<ProgressAnimation*>(FindControl(this, ids::progress::kAnimation));
  m_bar = FindControlAs<QProgressBar>(this, ids::progress::kBar);
  m_percentLabel = FindControlAs<QLabel>(this, ids::progress::kPercent);
  m_cancel = FindControlAs<QPushButton>(this, layouts::kIdCancel);
  // Enter must never cancel a run, also when the button has the focus.
  m_cancel->setAutoDefault(false);
  m_cancel->setDefault(false);
  connect(m_cancel, &QPushButton::clicked, this, &ProgressDialog::reject);
  m_timer.setInterval(kPollMs);
  connect(&m_timer, &QTimer::timeout, this, &ProgressDialog::Poll);
}

template <typename F>
void ProgressDialog::OnInterfaceThread(F&& call) {
  if (QThread::currentThread() == thread()) {
    call();
  } else {
    // The worker waits until the dialog has shown it. The interface thread never waits for
    // the worker, so this cannot lock up.
    RunAndWait(this, std::function<void()>(std::forward<F>(call)));
  }
}

void ProgressDialog::BeginProgress(const std::string& caption, const std::string& action) {
  OnInterfaceThread([this, caption, action] {
    setWindowTitle(QString::fromStdString(caption));
    m_actionLabel->setText(QString::fromStdString(action));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
  });
}

void ProgressDialog::ShowPercent(int percent, const std::string& label) {
  const auto show = [this, percent, label] {
    if (!label.empty()) m_percentLabel->setText(QString::fromStdString(label));
    m_bar->setValue(std::clamp(percent, 0, 100));
  };
  if (QThread::currentThread() == thread()) {
    show();
    return;
  }
  // The worker does not wait for the percentage to be shown: a transfer shows a hundred of
  // them, and each wait for the interface thread would hold up the line. The call carries its
  // own copies and is dropped if the dialog is gone. The toolkit hands it over (and may free
  // it on this thread) inside its own libraries, which the thread sanitizer cannot see into.
  TORVU_TSAN_IGNORE_BEGIN();
  QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
  TORVU_TSAN_IGNORE_END();
}

void ProgressDialog::HideCancel() {
  OnInterfaceThread([this] { m_cancel->hide(); });
}

void ProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_started) return;
  m_started = true;
  if (!m_task.StartWorker()) {
    // Nothing was done: close at once, reported as a failure, not a cancel.
    QMetaObject::invokeMethod(this, [this] { done(kResultNoWorker); }, Qt::QueuedConnection);
    return;
  }
  m_timer.start();
}

void ProgressDialog::Poll() {
  if (!m_task.done()) return;
  m_timer.stop();
  done(m_task.FinishWorker());
}

void ProgressDialog::reject() {
  // A run that cannot be cancelled hides the button; Escape then does nothing either.
  if (m_cancel->isHidden()) return;
  m_userCancelled = true;
  if (m_task.cancellable()) m_task.RequestCancel();
}

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();  // Enter does nothing here
    return;
  }
  QDialog::keyPressEvent(event);  // Escape goes to reject()
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  // The dialog ends only when the task is done.
  event->ignore();
}

}  // namespace torvu

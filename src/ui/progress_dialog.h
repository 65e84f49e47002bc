// The progress dialog (template 129): caption, action text, the looping animation, the bar,
// the percent label and Cancel. It starts the hosted task once it is shown, looks every
// 150 ms whether the task is done and then closes with the task's result.
#pragma once

#include <QDialog>
#include <QTimer>

#include "app/progress_host.h"
#include "ui/progress_task.h"
#include "ui/run_and_wait.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace torvu {

class ProgressAnimation;

class ProgressDialog : public QDialog, public ProgressDisplay {
  Q_OBJECT

 public:
  static constexpr int kPollMs = 150;
  // The result when the task could not be started.
  static constexpr int kResultNoWorker = 2;

  ProgressDialog(ProgressRunner& task, QWidget* parent = nullptr);

  // ProgressDisplay: callable from any thread.
  void BeginProgress(const std::string& caption, const std::string& action) override;
  void ShowPercent(int percent, const std::string& label) override;
  void HideCancel() override;

  // True once Cancel or Escape was pressed.
  bool userCancelled() const { return m_userCancelled; }

  QLabel* actionLabel() const { return m_actionLabel; }
  QLabel* percentLabel() const { return m_percentLabel; }
  QProgressBar* bar() const { return m_bar; }
  QPushButton* cancelButton() const { return m_cancel; }
  ProgressAnimation* animation() const { return m_animation; }

 public slots:
  // Cancel and Escape: asks the task to stop; the dialog stays until the task is done.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Poll();
  template <typename F>
  void OnInterfaceThread(F&& call);

  ProgressRunner& m_task;
  QTimer m_timer;
  bool m_started = false;
  bool m_userCancelled = false;
  QLabel* m_actionLabel;
  QLabel* m_percentLabel;
  QProgressBar* m_bar;
  QPushButton* m_cancel;
  ProgressAnimation* m_animation;
};

}  // namespace torvu

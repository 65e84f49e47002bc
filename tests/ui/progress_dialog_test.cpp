#include "ui/progress_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ui/progress_animation.h"

namespace torvu {
namespace {

// A worker that reports progress in `steps` blocks of a few milliseconds and stops after a
// block when asked to.
class BlockTask : public ProgressRunner {
 public:
  BlockTask(int steps, int blockMs) : m_steps(steps), m_blockMs(blockMs) {}
  ~BlockTask() override {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
  }

  void SetDisplay(ProgressDisplay* display) { m_display = display; }
  void FailToStart() { m_failStart = true; }
  void HideCancelFirst() { m_hideCancel = true; }

  bool StartWorker() override {
    if (m_failStart) return false;
    m_thread = std::thread([this] {
      if (m_hideCancel) m_display->HideCancel();
      m_display->BeginProgress("Program", "Programming Flash");
      int result = 0;
      for (int step = 0; step < m_steps; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_blockMs));
        const int percent = step * 100 / m_steps;
        m_display->ShowPercent(percent, std::to_string(percent) + "% completed");
        ++m_blocksDone;
        if (m_cancel && !m_hideCancel) {
          result = 1;
          break;
        }
      }
      m_result = result;
      m_done.store(true, std::memory_order_release);
    });
    return true;
  }
  bool done() const override { return m_done.load(std::memory_order_acquire); }
  int FinishWorker() override {
    if (m_thread.joinable()) m_thread.join();
    return m_result;
  }
  void RequestCancel() override { m_cancel = true; }
  bool cancellable() const override { return true; }

  int blocksDone() const { return m_blocksDone; }
  bool cancelRequested() const { return m_cancel; }

 private:
  int m_steps;
  int m_blockMs;
  ProgressDisplay* m_display = nullptr;
  bool m_failStart = false;
  bool m_hideCancel = false;
  std::thread m_thread;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_cancel{false};
  std::atomic<int> m_blocksDone{0};
  int m_result = -1;
};

// Runs `act` once `ready` holds, looking every few milliseconds (the worker runs on its own).
void When(QObject* context, std::function<bool()> ready, std::function<void()> act) {
  if (ready()) {
    act();
    return;
  }
  QTimer::singleShot(5, context, [context, ready, act] { When(context, ready, act); });
}

void PressKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

TEST(ProgressDialogTest, RunsToTheEndAndShowsTheWorkersTexts) {
  BlockTask task(20, 5);
  ProgressDialog dialog(task);
  task.SetDisplay(&dialog);
  EXPECT_EQ(dialog.exec(), 0);
  EXPECT_EQ(task.blocksDone(), 20);
  EXPECT_FALSE(dialog.userCancelled());
  EXPECT_EQ(dialog.windowTitle(), "Program");
  EXPECT_EQ(dialog.actionLabel()->text(), "Programming Flash");
  // The last block is number 19 of 20: the bar ends one step short of 100.
  EXPECT_EQ(dialog.bar()->value(), 95);
  EXPECT_EQ(dialog.percentLabel()->text(), "95% completed");
  EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
}

TEST(ProgressDialogTest, CancelStopsAfterTheCurrentBlock) {
  BlockTask task(1000, 5);
  ProgressDialog dialog(task);
  task.SetDisplay(&dialog);
  When(&dialog, [&] { return task.blocksDone() > 2; }, [&] {
    // Enter does nothing, also with the focus on Cancel.
    dialog.cancelButton()->setFocus();
    PressKey(dialog.cancelButton(), Qt::Key_Return);
    PressKey(&dialog, Qt::Key_Enter);
    EXPECT_FALSE(task.cancelRequested());
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()) << "closes only when the worker is done";
  });
  EXPECT_EQ(dialog.exec(), 1);
  EXPECT_TRUE(dialog.userCancelled());
  EXPECT_LT(task.blocksDone(), 1000);
}

TEST(ProgressDialogTest, EscapeActsAsCancel) {
  BlockTask task(1000, 5);
  ProgressDialog dialog(task);
  task.SetDisplay(&dialog);
  When(&dialog, [&] { return task.blocksDone() > 0; }, [&] { PressKey(&dialog, Qt::Key_Escape); });
  EXPECT_EQ(dialog.exec(), 1);
  EXPECT_TRUE(dialog.userCancelled());
}

TEST(ProgressDialogTest, RunThatCannotBeCancelledHidesCancelAndIgnoresEscape) {
  BlockTask task(10, 10);
  task.HideCancelFirst();
  ProgressDialog dialog(task);
  task.SetDisplay(&dialog);
  When(
      &dialog, [&] { return dialog.cancelButton()->isHidden(); }, [&] { PressKey(&dialog, Qt::Key_Escape); });
  EXPECT_EQ(dialog.exec(), 0);
  EXPECT_FALSE(dialog.userCancelled());
  EXPECT_FALSE(task.cancelRequested());
  EXPECT_EQ(task.blocksDone(), 10);
}

TEST(ProgressDialogTest, WorkerThatCannotStartEndsAtOnceAsFailure) {
  BlockTask task(10, 1);
  task.FailToStart();
  ProgressDialog dialog(task);
  task.SetDisplay(&dialog);
  EXPECT_EQ(dialog.exec(), ProgressDialog::kResultNoWorker);
  EXPECT_FALSE(dialog.userCancelled());
  EXPECT_EQ(task.blocksDone(), 0);
}

TEST(ProgressDialogTest, AnimationPlaysWhileOpen) {
  BlockTask task(30, 10);
  ProgressDialog dialog(task);
  task.SetDisplay(&dialog);
  bool playing = false;
  When(&dialog, [&] { return task.blocksDone() > 0; }, [&] { playing = dialog.animation()->playing(); });
  dialog.exec();
  EXPECT_TRUE(playing);
  EXPECT_FALSE(dialog.animation()->playing());
  EXPECT_EQ(ProgressAnimation::kFrameCount, 17);
}

}  // namespace
}  // namespace torvu

// A worker thread's call into the interface thread that waits until it has run. The wait is a
// standard mutex and condition variable rather than a blocking queued connection, so the
// thread sanitizer sees that everything the call wrote is visible to the worker afterwards
// (it cannot see inside the toolkit's own waits).
#pragma once

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace torvu {

// Runs `work` on the thread of `context` and returns once it has run, or once the call was
// dropped because `context` went away. Must not be called on that thread (it would wait for
// itself).
inline void RunAndWait(QObject* context, const std::function<void()>& work) {
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
  };
  // Signals when the last copy of the queued call is destroyed: after it ran, or unrun.
  struct Release {
    explicit Release(std::shared_ptr<State> state) : state(std::move(state)) {}
    ~Release() {
      std::lock_guard lock(state->mutex);
      state->done = true;
      state->released.notify_all();
    }
    std::shared_ptr<State> state;
  };
  const auto state = std::make_shared<State>();
  {
    auto release = std::make_shared<Release>(state);
    QMetaObject::invokeMethod(context, [release, &work] { work(); }, Qt::QueuedConnection);
  }
  std::unique_lock lock(state->mutex);
  state->released.wait(lock, [&] { return state->done; });
}

}  // namespace torvu

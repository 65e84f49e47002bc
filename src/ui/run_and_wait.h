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

#if defined(__SANITIZE_THREAD__)
// The toolkit hands the call over through its own futex-based queue, which the thread
// sanitizer cannot see: the hand-over is announced to it here, and the toolkit's copying of
// the call into its queue (done by templates compiled here) is not watched.
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#define TORVU_TSAN_RELEASE(address) __tsan_release(address)
#define TORVU_TSAN_ACQUIRE(address) __tsan_acquire(address)
#define TORVU_TSAN_IGNORE_BEGIN() __tsan_ignore_thread_begin()
#define TORVU_TSAN_IGNORE_END() __tsan_ignore_thread_end()
#else
#define TORVU_TSAN_RELEASE(address) static_cast<void>(address)
#define TORVU_TSAN_ACQUIRE(address) static_cast<void>(address)
#define TORVU_TSAN_IGNORE_BEGIN() static_cast<void>(0)
#define TORVU_TSAN_IGNORE_END() static_cast<void>(0)
#endif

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
  // Signals when the last copy of the queued call is destroyed, for a call dropped unrun.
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
  TORVU_TSAN_RELEASE(state.get());
  TORVU_TSAN_IGNORE_BEGIN();
  // The call owns the only reference to its Release: this thread keeps none that it could be
  // the last to drop.
  QMetaObject::invokeMethod(
      context,
      [release = std::make_shared<Release>(state), &work] {
        TORVU_TSAN_ACQUIRE(release->state.get());
        work();
        // Done is said here, on this thread, once the call has run: the toolkit may drop its
        // last reference to the call on either thread, out of the sanitizer's sight.
        std::lock_guard lock(release->state->mutex);
        release->state->done = true;
        release->state->released.notify_all();
      },
      Qt::QueuedConnection);
  TORVU_TSAN_IGNORE_END();
  std::unique_lock lock(state->mutex);
  state->released.wait(lock, [&] { return state->done; });
}

}  // namespace torvu

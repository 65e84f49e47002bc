// What a front end needs to host a long operation behind its progress display: the operation
// runs on its own worker thread; the host starts it, watches for it to finish and passes a
// cancel request on.
#pragma once

namespace torvu {

class ProgressRunner {
 public:
  virtual ~ProgressRunner() = default;

  // Starts the worker; false when it could not be started (nothing was done).
  virtual bool StartWorker() = 0;
  // The worker has stored its result.
  virtual bool done() const = 0;
  // Waits for the worker to end and returns its result.
  virtual int FinishWorker() = 0;
  // The person asked to cancel; the worker stops after the block in progress.
  virtual void RequestCancel() = 0;
  // A firmware update cannot be cancelled: its host shows no Cancel.
  virtual bool cancellable() const = 0;
};

}  // namespace torvu

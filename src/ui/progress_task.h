// What the progress dialog hosts: an object that runs on a worker thread of its own and can
// be asked to stop. No toolkit types, so the runner of the operations can implement it.
#pragma once

#include <string>

namespace torvu {

class ProgressTask {
 public:
  virtual ~ProgressTask() = default;

  // Starts the worker; false when it could not be started (nothing was done).
  virtual bool start() = 0;
  // True once the worker has stored its result (read with acquire semantics).
  virtual bool done() const = 0;
  // The worker's result; valid once done() is true.
  virtual int result() const = 0;
  // Asks the worker to stop after the block it is on (the Cancel button, Escape).
  virtual void requestCancel() = 0;
};

// What the worker shows while it runs. The progress dialog implements it; the calls may come
// from the worker thread, which then waits until the dialog has shown them.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;

  // A new run: the dialog caption and the action text; the bar goes back to 0.
  virtual void BeginProgress(const std::string& caption, const std::string& action) = 0;
  // The bar to `percent` (0 to 100); `label` replaces the percent text when not empty.
  virtual void ShowPercent(int percent, const std::string& label) = 0;
  // Hides the Cancel button for a run that cannot be cancelled.
  virtual void HideCancel() = 0;
};

}  // namespace torvu

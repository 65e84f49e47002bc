// What the worker of a run shows through the progress dialog.
#pragma once

#include <string>

namespace torvu {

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

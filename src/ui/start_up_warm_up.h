// Work the window's first paint needs that can go on beside the toolkit's own start, on the
// second processor: the font configuration is read while the toolkit connects to the display,
// and the image-format plugins (which the toolkit loads, all of them, on the first image it
// reads: the style's own pictures) load while the window's controls are built.
#pragma once

#include <thread>

namespace torvu {

class StartUpWarmUp {
 public:
  // Starts reading the font configuration.
  StartUpWarmUp();
  ~StartUpWarmUp();
  StartUpWarmUp(const StartUpWarmUp&) = delete;
  StartUpWarmUp& operator=(const StartUpWarmUp&) = delete;

  // Once the application object exists: waits for the font configuration, starts loading
  // the image-format plugins.
  void ToolkitReady();
  // Waits for both; before the application object goes.
  void Finish();

 private:
  std::thread m_fonts;
  std::thread m_images;
};

}  // namespace torvu

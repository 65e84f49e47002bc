#include "ui/start_up_warm_up.h"

#include <dlfcn.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace torvu {

StartUpWarmUp::StartUpWarmUp() {
  // The toolkit's font database reads the system's font configuration the first time a text is
  // measured. The library is already loaded with the toolkit's own; where it is not (another
  // font back end), there is nothing to start.
  using InitFunction = int (*)();
  auto* init = reinterpret_cast<InitFunction>(::dlsym(RTLD_DEFAULT, "FcInit"));
  if (init != nullptr) m_fonts = std::thread([init] { init(); });
}

StartUpWarmUp::~StartUpWarmUp() { Finish(); }

void StartUpWarmUp::ToolkitReady() {
  // The toolkit reads fonts from here on: the configuration is complete before it does (the
  // application object took far longer to make than the configuration to read).
  if (m_fonts.joinable()) m_fonts.join();
  if (m_images.joinable()) return;
  m_images = std::thread([] {
    // Bytes of no known format make the reader ask every plugin, which loads them all.
    QByteArray bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    (void)reader.format();
  });
}

void StartUpWarmUp::Finish() {
  if (m_fonts.joinable()) m_fonts.join();
  if (m_images.joinable()) m_images.join();
}

}  // namespace torvu

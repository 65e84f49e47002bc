// Start-up benchmarks set TORVU_FIRST_PAINT_FILE: when a window's first paint is done (the first
// paint event of any widget, and the rest of that paint pass), the moment (CLOCK_REALTIME,
// nanoseconds) goes to that file and the program ends there. Installed on the application.
#pragma once

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace torvu {

class FirstPaintProbe : public QObject {
 public:
  // Null when the variable is not set: the program runs as always.
  static const char* Path() {
    const char* path = std::getenv("TORVU_FIRST_PAINT_FILE");
    return path != nullptr && *path != '\0' ? path : nullptr;
  }

  explicit FirstPaintProbe(const char* path) : m_path(path) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_seen) {
      m_seen = true;
      QMetaObject::invokeMethod(this, [this] { WriteAndEnd(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void WriteAndEnd() const {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (std::FILE* out = std::fopen(m_path, "w")) {
      std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
      std::fclose(out);
    }
    std::_Exit(0);
  }

  const char* m_path;
  bool m_seen = false;
};

}  // namespace torvu

// The floor for the window's start: a bare Qt dialog of the main window's size, nothing in it.
// Writes the moment of its first paint (CLOCK_REALTIME, nanoseconds) to the file named by
// TORVU_FIRST_PAINT_FILE and ends there, as torvu does with that variable set.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class Bare : public QDialog {
 protected:
  bool event(QEvent* event) override {
    const bool handled = QDialog::event(event);
    if (event->type() != QEvent::Paint || m_seen) return handled;
    m_seen = true;
    // As torvu does: the moment after the paint pass that holds the first paint event.
    QMetaObject::invokeMethod(
        this,
        [] {
          timespec now{};
          ::clock_gettime(CLOCK_REALTIME, &now);
          const char* path = std::getenv("TORVU_FIRST_PAINT_FILE");
          if (std::FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr) {
            std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
            std::fclose(out);
          }
          std::_Exit(0);
        },
        Qt::QueuedConnection);
    return handled;
  }

 private:
  bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Bare window;
  const int width = argc > 2 ? std::atoi(argv[1]) : 896;
  const int height = argc > 2 ? std::atoi(argv[2]) : 478;
  window.resize(width, height);
  window.show();
  return app.exec();
}

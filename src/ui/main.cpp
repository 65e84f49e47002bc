// CQX1App: names the settings store, runs the main window until it closes, and ends.
#include <QApplication>
#include <QEvent>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "ui/main_window.h"

namespace torvu {

// Start-up benchmarks set TORVU_FIRST_PAINT_FILE: when the window's first paint is done (the
// first paint event of any of its widgets, and the rest of that paint pass), the moment
// (CLOCK_REALTIME, nanoseconds) goes to that file and the program ends there.
class FirstPaintProbe : public QObject {
 public:
  explicit FirstPaintProbe(const char* path) : m_path(path) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_seen) {
      m_seen = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            if (std::FILE* out = std::fopen(m_path, "w")) {
              std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
              std::fclose(out);
            }
            std::_Exit(0);
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  const char* m_path;
  bool m_seen = false;
};

class CQX1App {
 public:
  CQX1App(int& argc, char** argv) : m_app(argc, argv), m_argc(argc), m_argv(argv) {
    QApplication::setOrganizationName("TORVU");
    QApplication::setApplicationName("TORVU");
    QApplication::setDesktopFileName("torvu");
  }

  int Run() {
    SettingsStore settings(SettingsStore::DefaultPath());
    int result = 0;
    {
      CQX1Dlg window(settings);
      // An unattended auto-program run ends the program without showing the window.
      if (window.Initialise(RebuildCommandLine(m_argc, m_argv))) {
        const char* probePath = std::getenv("TORVU_FIRST_PAINT_FILE");
        FirstPaintProbe probe(probePath != nullptr ? probePath : "");
        if (probePath != nullptr && *probePath != '\0') QApplication::instance()->installEventFilter(&probe);
        window.show();
        result = window.exec();
      }
    }  // the window writes its settings as it goes
    (void)result;
    return 0;
  }

 private:
  QApplication m_app;
  int m_argc;
  char** m_argv;
};

}  // namespace torvu

int main(int argc, char** argv) {
  torvu::CQX1App app(argc, argv);
  return app.Run();
}

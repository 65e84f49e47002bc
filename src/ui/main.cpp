// CQX1App: names the settings store, runs the main window until it closes, and ends.
#include <QApplication>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "ui/first_paint_probe.h"
#include "ui/main_window.h"
#include "ui/start_up_warm_up.h"

namespace torvu {

class CQX1App {
 public:
  CQX1App(int& argc, char** argv) : m_app(argc, argv), m_argc(argc), m_argv(argv) {
    m_warmUp.ToolkitReady();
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
        const char* probePath = FirstPaintProbe::Path();
        FirstPaintProbe probe(probePath);
        if (probePath != nullptr) QApplication::instance()->installEventFilter(&probe);
        window.show();
        result = window.exec();
      }
    }  // the window writes its settings as it goes
    m_warmUp.Finish();
    (void)result;
    return 0;
  }

 private:
  StartUpWarmUp m_warmUp;  // first: it starts before the application object
  QApplication m_app;
  int m_argc;
  char** m_argv;
};

}  // namespace torvu

int main(int argc, char** argv) {
  torvu::CQX1App app(argc, argv);
  return app.Run();
}

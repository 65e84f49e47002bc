// Whether the window keeps answering while a long transfer runs: the Flash of an AT45DB642D
// (8 MiB) is read through the window's Read Flash command from a virtual board at 921600 baud,
// keeping the pace of the line. Meanwhile a timer on the interface thread notes how late it
// fires, and the progress dialog's repaints are counted. Goal: at least 5 repaints a second.
//   ui_during_read [SECONDS]   stops the read (Cancel) after SECONDS, default: the whole read
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "devices/device_catalogue.h"
#include "operations/workbench.h"
#include "sim/virtual_board.h"
#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/main_window.h"

namespace {

// Counts the paint events of the progress dialog (its bar, labels and animation).
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      QWidget* modal = QApplication::activeModalWidget();
      if (widget != nullptr && modal != nullptr && widget->window() == modal) {
        const qint64 now = clock.elapsed();
        if (last >= 0) longestGap = std::max(longestGap, now - last);
        last = now;
        ++paints;
      }
    }
    return false;
  }
  QElapsedTimer clock;
  qint64 last = -1;
  qint64 longestGap = 0;
  long paints = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const double stopAfter = argc > 1 ? std::atof(argv[1]) : 0;
  QApplication app(argc, argv);
  QTemporaryDir folder;
  const std::string ini = (folder.path() + "/torvu.ini").toStdString();

  torvu::sim::BoardOptions options;
  options.part = "AT45DB642D";
  options.pace = true;
  options.link = (folder.path() + "/board").toStdString();
  torvu::sim::VirtualBoard board(options);
  std::string error;
  if (!board.Start(error)) {
    std::fprintf(stderr, "ui_during_read: the virtual board did not start: %s\n", error.c_str());
    return 1;
  }
  {
    torvu::SettingsStore seed(ini);
    seed.WriteString("Ports", "COM1", options.link);
    seed.WritePortAndSpeed(1, 2);
  }
  torvu::SettingsStore settings(ini);
  torvu::CQX1Dlg window(settings);
  if (!window.Initialise("")) return 1;
  window.show();
  window.workbench().ChooseDevice(torvu::FindByName("AT45DB642D"));
  window.Refresh();

  PaintCounter counter;
  app.installEventFilter(&counter);
  // The interface thread's own pulse: a 10 ms timer, and how late each tick comes.
  QElapsedTimer clock;
  qint64 lastTick = -1, longestTick = 0;
  QTimer pulse;
  pulse.setInterval(10);
  QObject::connect(&pulse, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (lastTick >= 0) longestTick = std::max(longestTick, now - lastTick);
    lastTick = now;
  });
  if (stopAfter > 0) {
    QTimer::singleShot(static_cast<int>(stopAfter * 1000), [] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* cancel = torvu::FindControlAs<QWidget>(modal, torvu::layouts::kIdCancel)) {
          QMetaObject::invokeMethod(cancel, "click");
        }
      }
    });
  }
  clock.start();
  counter.clock.start();
  pulse.start();
  window.RunCommand(1013);  // Read Flash: returns when the read has ended
  const double seconds = static_cast<double>(clock.elapsed()) / 1000;
  pulse.stop();
  std::printf("read %.1f s: progress repainted %ld times (%.1f a second, longest gap %lld ms), "
              "interface thread's 10 ms timer at most %lld ms apart %s\n",
              seconds, counter.paints, static_cast<double>(counter.paints) / seconds,
              static_cast<long long>(counter.longestGap), static_cast<long long>(longestTick),
              counter.paints / seconds >= 5 ? "(goal 5 a second met)" : "(goal 5 a second)");
  board.Stop();
  return 0;
}

// The window's production station on eight paced virtual boards against one: the wall time of
// a round (Auto-program of 32 KiB into each ATmega32's Flash, verified, at 921600 baud, keeping
// the pace of the line) on eight boards beside one board alone (goal: 1.10 or less), and the
// view's frames while eight boards report progress: each frame is one paint of the whole view
// forced every 16 ms, timed, and the interface thread's 5 ms timer shows how late it comes
// (goal: no frame over 16 ms).
//   station_bench [BOARDS]     (default: 8)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "operations/station_settings.h"
#include "sim/virtual_board.h"
#include "ui/station_view.h"

namespace {

struct Round {
  double seconds = 0;
  bool allPassed = false;
  std::vector<double> frames;  // ms
  qint64 latestTick = 0;       // ms between two ticks of the 5 ms timer, at most
};

Round RunRound(const std::vector<std::string>& ports, const std::string& project, const std::string& ini) {
  torvu::StationSettings station;
  station.boards = ports;
  station.sound = false;
  torvu::StationView view(station, project, ini);
  view.resize(1280, 800);
  view.show();
  QApplication::processEvents();

  Round round;
  QElapsedTimer clock;
  qint64 lastTick = -1;
  QTimer pulse;
  pulse.setInterval(5);
  QObject::connect(&pulse, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (lastTick >= 0) round.latestTick = std::max(round.latestTick, now - lastTick);
    lastTick = now;
  });
  QTimer frame;
  frame.setInterval(16);
  QObject::connect(&frame, &QTimer::timeout, [&] {
    QElapsedTimer paint;
    paint.start();
    view.repaint();
    round.frames.push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
  });
  clock.start();
  pulse.start();
  frame.start();
  view.StartRound();
  while (view.running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  round.seconds = static_cast<double>(clock.elapsed()) / 1000;
  pulse.stop();
  frame.stop();
  round.allPassed = view.partsDone() == static_cast<int>(ports.size());
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  const int boards = argc > 1 ? std::atoi(argv[1]) : 8;
  QApplication app(argc, argv);
  QTemporaryDir folder;
  const std::string ini = (folder.path() + "/torvu.ini").toStdString();
  {
    torvu::SettingsStore seed(ini);
    seed.WritePortAndSpeed(1, 2);  // 921600 baud
  }
  const std::string image = (folder.path() + "/flash.bin").toStdString();
  {
    std::mt19937 random(7);
    std::string bytes(32 * 1024, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::ofstream(image, std::ios::binary) << bytes;
  }
  const std::string project = (folder.path() + "/bench.qx2").toStdString();
  std::ofstream(project) << "[Files]\nFlash=" << image
                         << "\n[Settings]\nResetStrobeLength=20\nCheckSign=1\n[AutoProgram]\n"
                            "AutoFlashProgram=1\nAutoFlashVerify=1\n[Device]\nDeviceNo=26\n";

  std::vector<std::unique_ptr<torvu::sim::VirtualBoard>> sims;
  std::vector<std::string> ports;
  for (int i = 0; i < boards; ++i) {
    torvu::sim::BoardOptions options;
    options.part = "ATmega32/32A";
    options.pace = true;
    options.serial = {0xB0, 0, 0, 0, static_cast<uint8_t>(i)};
    sims.push_back(std::make_unique<torvu::sim::VirtualBoard>(options));
    std::string error;
    if (!sims.back()->Start(error)) {
      std::fprintf(stderr, "station_bench: a virtual board did not start: %s\n", error.c_str());
      return 1;
    }
    ports.push_back(sims.back()->path());
  }

  const Round one = RunRound({ports.front()}, project, ini);
  const Round all = RunRound(ports, project, ini);
  std::vector<double> frames = all.frames;
  std::sort(frames.begin(), frames.end());
  const double longest = frames.empty() ? 0 : frames.back();
  const double p99 = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
  const long over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16; });
  const double ratio = all.seconds / one.seconds;
  std::printf("one board: %.2f s%s; its 5 ms timer at most %lld ms apart\n", one.seconds,
              one.allPassed ? "" : " (NOT every part passed)", static_cast<long long>(one.latestTick));
  std::printf("%d boards: %.2f s%s, ratio %.3f %s\n", boards, all.seconds, all.allPassed ? "" : " (NOT every part passed)",
              ratio, ratio <= 1.10 ? "(goal 1.10 met)" : "(goal 1.10 NOT met)");
  std::printf("frames while %d boards report progress: %zu, longest %.2f ms, 99th percentile %.2f ms, %ld over 16 ms %s; "
              "the interface thread's 5 ms timer at most %lld ms apart\n",
              boards, frames.size(), longest, p99, over, over == 0 ? "(goal met)" : "(goal NOT met)",
              static_cast<long long>(all.latestTick));
  for (auto& sim : sims) sim->Stop();
  return 0;
}

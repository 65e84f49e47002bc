// torvu-boardsim: a virtual programmer board on a pseudo-terminal. Prints the device path
// on the first line of standard output and serves hosts until SIGINT or SIGTERM; SIGUSR1
// switches the board's supply off and on; SIGUSR2 takes the part out of its socket or puts it back.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/board_options.h"
#include "sim/virtual_board.h"

int main(int argc, char** argv) {
  using namespace torvu::sim;
  BoardOptions options;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (!ParseArguments(args, options, error)) {
    std::fprintf(stderr, "torvu-boardsim: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  // The signals are taken by sigwait below, never by a handler on the serving thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  sigaddset(&stopSignals, SIGUSR1);
  sigaddset(&stopSignals, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  VirtualBoard board(options);
  if (!board.Start(error)) {
    std::fprintf(stderr, "torvu-boardsim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", board.path().c_str());
  std::fflush(stdout);

  int signal = 0;
  while (sigwait(&stopSignals, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
    if (signal == SIGUSR1) {
      board.PowerCycle();
    } else {
      board.TogglePart();
    }
  }
  board.Stop();
  return 0;
}

// Runs a command once and prints the wall time and the processor time (user and system) it took,
// in microseconds: "wall_us W cpu_us C exit S". The command is started with posix_spawn, so its
// time holds its own start and nothing of a shell's fork; its output goes to /dev/null.
//   run_timed COMMAND [ARGS...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: run_timed COMMAND [ARGS...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "run_timed: %s: %s\n", argv[1], std::strerror(spawned));
    return 2;
  }
  int status = 0;
  rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "run_timed: wait: %s\n", std::strerror(errno));
      return 2;
    }
  }
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  const auto micros = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
  std::printf("wall_us %lld cpu_us %lld exit %d\n", static_cast<long long>(wall.count()),
              micros(usage.ru_utime) + micros(usage.ru_stime), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

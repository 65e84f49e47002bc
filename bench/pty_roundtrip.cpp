// What one stop-and-wait exchange costs on this machine's pseudo-terminals and nothing else:
// a process writes one byte to a pseudo-terminal, a second process waiting in poll on the
// other end reads it and writes one byte back, and the first, waiting in poll too, reads it.
// No byte time is simulated: this is the floor under every exchange with the virtual board.
//   pty_roundtrip [EXCHANGES]     prints "mean_us M median_us D exchanges N"
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool ReadOne(int fd, unsigned char& byte) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return true;
    if (n == 0 || errno != EAGAIN) return false;  // the other end is gone
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int exchanges = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave, TCSANOW, &tio);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  ::fcntl(slave, F_SETFL, O_NONBLOCK);

  const pid_t peer = ::fork();
  if (peer == 0) {  // the board's end: every byte is answered at once
    ::close(slave);
    unsigned char byte = 0;
    while (ReadOne(master, byte)) {
      if (::write(master, &byte, 1) != 1 || byte == 0xFF) break;
    }
    _exit(0);
  }
  ::close(master);
  using Clock = std::chrono::steady_clock;
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(exchanges));
  const int warmUp = 200;
  for (int i = 0; i < warmUp + exchanges; ++i) {
    unsigned char byte = 0x01;
    const auto start = Clock::now();
    if (::write(slave, &byte, 1) != 1 || !ReadOne(slave, byte)) {
      std::fprintf(stderr, "pty_roundtrip: the other end did not answer\n");
      return 1;
    }
    if (i >= warmUp) times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  const unsigned char last = 0xFF;  // the other end stops
  if (::write(slave, &last, 1) != 1) ::kill(peer, SIGTERM);
  ::waitpid(peer, nullptr, 0);
  double sum = 0;
  for (double t : times) sum += t;
  std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
  std::printf("mean_us %.1f median_us %.1f exchanges %zu\n", sum / static_cast<double>(times.size()),
              times[times.size() / 2], times.size());
  return 0;
}

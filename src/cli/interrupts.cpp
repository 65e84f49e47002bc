#include "cli/interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace torvu {
namespace {

std::atomic<bool> s_interrupted{false};
// The handler writes one byte here, so a waiting host wakes at once.
int s_wakePipe[2] = {-1, -1};

extern "C" void OnInterrupt(int signal) {
  const int savedErrno = errno;
  if (signal == SIGINT && s_interrupted.load()) {
    // The second Ctrl-C: the person does not want to wait for the clean end.
    ::signal(SIGINT, SIG_DFL);
    ::raise(SIGINT);
  }
  s_interrupted.store(true);
  if (s_wakePipe[1] >= 0) {
    const char byte = 1;
    (void)!::write(s_wakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

void InstallInterruptHandlers() {
  if (s_wakePipe[0] < 0 && ::pipe2(s_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) s_wakePipe[0] = s_wakePipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: every wait on the port has its own limit.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool Interrupted() { return s_interrupted.load(); }

LineRead ReadLineUnlessInterrupted(int fd, std::string& line, std::size_t maxChars) {
  line.clear();
  bool any = false;
  for (;;) {
    if (Interrupted()) return LineRead::Interrupted;
    pollfd fds[2] = {{fd, POLLIN, 0}, {s_wakePipe[0], POLLIN, 0}};
    const int ready = ::poll(fds, s_wakePipe[0] >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) return any ? LineRead::Line : LineRead::End;
    if (Interrupted()) return LineRead::Interrupted;
    if (ready <= 0 || fds[0].revents == 0) continue;
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return any ? LineRead::Line : LineRead::End;
    any = true;
    if (c == '\n') break;
    if (line.size() < maxChars) line += c;
  }
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return LineRead::Line;
}

bool WaitForInterrupt(int milliseconds) {
  if (Interrupted()) return true;
  if (s_wakePipe[0] < 0) {
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    return Interrupted();
  }
  pollfd pfd{s_wakePipe[0], POLLIN, 0};
  ::poll(&pfd, 1, milliseconds);
  return Interrupted();
}

}  // namespace torvu

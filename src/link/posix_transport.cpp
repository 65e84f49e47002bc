// The link's transport on a POSIX serial device: termios for the line, flock for exclusive
// use, poll for every wait, TIOCOUTQ for what is still to leave, the monotonic clock.
//
// The flock is held on a descriptor of its own (the claim), not on the one the line runs on:
// the speed switch closes the port and opens it again at the new rate, and the claim stays
// in force between the two, so another program cannot slip in while the port is closed.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "link/link_transport.h"

namespace torvu {
namespace {

bool SpeedCode(int baudRate, speed_t& code) {
  struct Rate {
    int baud;
    speed_t code;
  };
  static constexpr Rate kRates[] = {
      {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
      {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
      {500000, B500000}, {921600, B921600}, {1000000, B1000000}};
  for (const Rate& rate : kRates) {
    if (rate.baud == baudRate) {
      code = rate.code;
      return true;
    }
  }
  return false;
}

class PosixTransport final : public LinkTransport {
 public:
  ~PosixTransport() override { Close(); }

  int Open(const std::string& path, int baudRate) override {
    ClosePort();
    speed_t speed = B0;
    if (path.empty() || !SpeedCode(baudRate, speed)) {
      ReleaseClaim();
      return path.empty() ? ENOENT : EINVAL;
    }
    if (const int error = Claim(path); error != 0) return error;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      ReleaseClaim();
      return error;
    }
    // Every way out below gives the port and the claim up.
    const auto fail = [this, fd]() {
      const int error = errno;
      ::close(fd);
      ReleaseClaim();
      return error;
    };
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail();
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                          IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VSTART] = 0x00;
    tio.c_cc[VSTOP] = 0xFF;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
      return fail();
    }
    // The board takes DTR and RTS as inactive; pseudo-terminals have no modem lines, so the
    // result is not checked.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    // Stop-and-wait exchanges pay the adapter's latency timer on every reply; low-latency mode
    // takes it away. Drivers without it (pseudo-terminals, some adapters) refuse: that is fine.
    m_restoreSerial = false;
    if (::ioctl(fd, TIOCGSERIAL, &m_savedSerial) == 0) {
      serial_struct fast = m_savedSerial;
      fast.flags |= ASYNC_LOW_LATENCY;
      m_restoreSerial = (m_savedSerial.flags & ASYNC_LOW_LATENCY) == 0 && ::ioctl(fd, TIOCSSERIAL, &fast) == 0;
    }
    // Whatever an earlier connection left unread is no answer to this one; output a stalled
    // adapter had stopped (see ClosePort) runs again, as it does on a port opened afresh.
    ::tcflush(fd, TCIFLUSH);
    ::tcflow(fd, TCOON);
    m_fd = fd;
    return 0;
  }

  void Close() override {
    ClosePort();
    ReleaseClaim();
  }

  void CloseKeepingClaim() override { ClosePort(); }

  long Read(uint8_t* data, std::size_t count) override {
    for (;;) {
      const ssize_t n = ::read(m_fd, data, count);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      return -errno;
    }
  }

  long Write(const uint8_t* data, std::size_t count) override {
    for (;;) {
      const ssize_t n = ::write(m_fd, data, count);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      return -errno;
    }
  }

  PortState Wait(bool forOutput, int milliseconds) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      pollfd pfd{m_fd, static_cast<short>(forOutput ? POLLOUT : POLLIN), 0};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      const int ready = ::poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return PortState::HungUp;
      if (ready == 0) return PortState::Quiet;
      if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) return PortState::HungUp;
      return PortState::Ready;
    }
  }

  std::size_t OutputQueued() override {
    int queued = 0;
    if (m_fd < 0 || ::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }

  int64_t NowMicroseconds() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Sleep(int64_t microseconds) override {
    if (microseconds <= 0) return;
    // The kernel may wake a thread up to its timer slack (50 us by default) late; a link
    // sleeps thousands of times a transfer, so its threads ask for none.
    thread_local const bool exact = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)exact;
    // Even then a sleeping processor takes some tens of microseconds to wake: the last stretch
    // of the wait watches the clock instead.
    constexpr int64_t kWatchedUs = 100;
    const int64_t end = NowMicroseconds() + microseconds;
    if (microseconds > kWatchedUs) {
      const int64_t ns = (end - kWatchedUs) * 1000;
      const timespec until{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
      while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
      }
    }
    while (NowMicroseconds() < end) {
    }
  }

 private:
  // Closes the line's descriptor; the claim stays.
  void ClosePort() {
    if (m_fd < 0) return;
    if (OutputQueued() > 0) {
      // A stalled adapter: drop what cannot leave, and stop the output so that closing does
      // not wait for it.
      ::tcflush(m_fd, TCOFLUSH);
      if (OutputQueued() > 0) ::tcflow(m_fd, TCOOFF);
    }
    if (m_restoreSerial) ::ioctl(m_fd, TIOCSSERIAL, &m_savedSerial);
    m_restoreSerial = false;
    ::close(m_fd);
    m_fd = -1;
  }

  // Takes the claim on the device at `path`, or keeps the one held when it is the same device.
  // 0, or the errno value: EBUSY when another program holds the port.
  int Claim(const std::string& path) {
    struct stat wanted {};
    if (::stat(path.c_str(), &wanted) != 0) {
      const int error = errno;
      ReleaseClaim();
      return error;
    }
    if (m_claimFd >= 0) {
      struct stat held {};
      if (::fstat(m_claimFd, &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino) return 0;
      ReleaseClaim();
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // Not shared: a port another program holds (or locks) counts as busy.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno == EWOULDBLOCK ? EBUSY : errno;
      ::close(fd);
      return error;
    }
    m_claimFd = fd;
    return 0;
  }

  void ReleaseClaim() {
    if (m_claimFd < 0) return;
    ::close(m_claimFd);
    m_claimFd = -1;
  }

  int m_fd = -1;
  int m_claimFd = -1;
  serial_struct m_savedSerial{};
  bool m_restoreSerial = false;
};

}  // namespace

std::unique_ptr<LinkTransport> MakePosixTransport() { return std::make_unique<PosixTransport>(); }

std::unique_ptr<LinkTransport> MakeSystemTransport() { return MakePosixTransport(); }

}  // namespace torvu

#include "link/serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "app/settings_store.h"

namespace torvu {
namespace {

using Clock = std::chrono::steady_clock;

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

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

SerialLink::SerialLink() : m_rxBuffer(new uint8_t[kRxBufferSize]) {}

SerialLink::~SerialLink() { Close(); }

bool SerialLink::Open(int portIndex, int baudRate, const SettingsStore& settings) {
  return Open(settings.PortPath(portIndex + 1), baudRate);
}

bool SerialLink::Open(const std::string& path, int baudRate) {
  Close();
  m_baudRate = baudRate;
  m_connected = false;
  speed_t speed = B0;
  if (path.empty() || !SpeedCode(baudRate, speed)) return false;

  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Not shared: a port another program holds (or locks) counts as busy.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    return false;
  }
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
    ::close(fd);
    return false;
  }
  // The board takes DTR and RTS as inactive; pseudo-terminals have no modem lines, so the
  // result is not checked.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
  m_handle = fd;
  m_connected = true;
  return true;
}

bool SerialLink::Close() {
  if (!m_connected) return true;
  m_connected = false;
  ::close(m_handle);
  m_handle = -1;
  return true;
}

bool SerialLink::SendByte(uint8_t byte) { return Send(&byte, 1); }

bool SerialLink::SendBlock(const uint8_t* data, std::size_t count) { return Send(data, count); }

bool SerialLink::Send(const uint8_t* data, std::size_t count) {
  if (!m_connected) return false;
  // Everything written before leaves first.
  ::tcdrain(m_handle);
  std::size_t written = 0;
  if (WriteCall(data, count, written) && written >= count) return true;
  std::size_t more = 0;
  // One repeat, for the bytes that did not go out: repeating all of them would send some twice.
  const bool ok = WriteCall(data + written, count - written, more);
  return ok && written + more >= count;
}

bool SerialLink::WriteCall(const uint8_t* data, std::size_t count, std::size_t& written) {
  written = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (written < count) {
    const ssize_t n = ::write(m_handle, data + written, count - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return true;  // time limit: the count tells how much went out
    pollfd pfd{m_handle, POLLOUT, 0};
    if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return false;
    if (pfd.revents & (POLLERR | POLLNVAL)) return false;
  }
  return true;
}

long SerialLink::ReadSome(uint8_t* data, std::size_t count) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  for (;;) {
    const ssize_t n = ::read(m_handle, data, count);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return -1;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return 0;
    pollfd pfd{m_handle, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, left);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      // The device went away: take what is still queued, then give up at once.
      const ssize_t last = ::read(m_handle, data, count);
      return last > 0 ? last : -1;
    }
  }
}

const uint8_t* SerialLink::ReceiveBlock(std::size_t count) {
  if (!m_connected || count == 0 || count > kRxBufferSize) return nullptr;
  std::size_t got = 0;
  while (got < count) {
    const long n = ReadSome(m_rxBuffer.get() + got, count - got);
    if (n <= 0) return nullptr;
    got += static_cast<std::size_t>(n);
  }
  return m_rxBuffer.get();
}

int SerialLink::ReceiveByte() {
  if (!m_connected) return -1;
  uint8_t byte = 0;
  return ReadSome(&byte, 1) == 1 ? byte : -1;
}

}  // namespace torvu

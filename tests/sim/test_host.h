// A small host for the board tests, written from the board's byte sequences alone: it opens
// the pseudo-terminal raw at a baud rate, sends bytes and collects the answer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace torvu::sim::test {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TestHost {
 public:
  TestHost() = default;
  ~TestHost() { Close(); }

  bool Open(const std::string& path, speed_t speed = B19200) {
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return false;
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, speed);
    tio.c_cflag |= CLOCAL | CREAD;
    return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
  }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  void Send(const Bytes& bytes) {
    ASSERT_GE(m_fd, 0);
    ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Up to `count` bytes; stops early after `wait` without a byte.
  Bytes Receive(std::size_t count, std::chrono::milliseconds wait = std::chrono::milliseconds(1000)) {
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd pfd{m_fd, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t buf[4096];
      const ssize_t n = ::read(m_fd, buf, std::min(sizeof buf, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
      deadline = std::chrono::steady_clock::now() + wait;
    }
    return got;
  }

  // Sends and collects exactly as many bytes as expected (or fewer on silence).
  Bytes Exchange(const Bytes& send, std::size_t replyCount) {
    Send(send);
    return Receive(replyCount);
  }

  // True when nothing arrives for a short while.
  bool Silent(std::chrono::milliseconds wait = std::chrono::milliseconds(150)) { return Receive(1, wait).empty(); }

 private:
  int m_fd = -1;
};

}  // namespace torvu::sim::test

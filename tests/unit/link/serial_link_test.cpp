// SerialLink against a pseudo-terminal: the test holds the master side and plays the board.
#include "link/serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings_store.h"
#include "link/link_transport.h"
#include "temp_folder.h"

namespace torvu {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The board's end of a pseudo-terminal.
class PtyPeer {
 public:
  PtyPeer() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(m_master, 0);
    ::grantpt(m_master);
    ::unlockpt(m_master);
    m_path = ::ptsname(m_master);
  }
  ~PtyPeer() { Close(); }
  void Close() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }
  const std::string& path() const { return m_path; }
  void Write(std::vector<uint8_t> bytes) const { ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // What the host sent, waiting up to `wait` for `count` bytes.
  std::vector<uint8_t> Read(std::size_t count, std::chrono::milliseconds wait = 1000ms) const {
    std::vector<uint8_t> got;
    const auto deadline = Clock::now() + wait;
    while (got.size() < count && Clock::now() < deadline) {
      pollfd pfd{m_master, POLLIN, 0};
      if (::poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN)) continue;
      uint8_t buf[256];
      const ssize_t n = ::read(m_master, buf, std::min(sizeof buf, count - got.size()));
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
  // True once no host holds the slave side open.
  bool HostClosed() const {
    pollfd pfd{m_master, POLLIN, 0};
    return ::poll(&pfd, 1, 100) > 0 && (pfd.revents & POLLHUP);
  }
  termios HostSettings() const {
    termios tio{};
    ::tcgetattr(m_master, &tio);  // the master sees the slave's settings
    return tio;
  }

 private:
  int m_master = -1;
  std::string m_path;
};

const std::string kMissing = "/dev/torvu-no-such-port";

TEST(SerialLink, MissingDeviceLeavesTheLinkClosed) {
  SerialLink link;
  EXPECT_FALSE(link.Open(kMissing, 19200));
  EXPECT_FALSE(link.connected());
  EXPECT_FALSE(link.SendByte(0x25));
  const uint8_t block[] = {1, 2};
  EXPECT_FALSE(link.SendBlock(block, 2));
  EXPECT_EQ(link.ReceiveByte(), -1);
  EXPECT_EQ(link.ReceiveBlock(1), nullptr);
  EXPECT_TRUE(link.Close());
  EXPECT_TRUE(link.Close());
}

TEST(SerialLink, ANonTerminalIsRefused) {
  SerialLink link;
  EXPECT_FALSE(link.Open("/dev/null", 19200));
  EXPECT_FALSE(link.connected());
}

TEST(SerialLink, SecondOpenClosesTheFirstAlsoWhenItFails) {
  PtyPeer first, second;
  SerialLink link;
  ASSERT_TRUE(link.Open(first.path(), 19200));
  ASSERT_TRUE(link.Open(second.path(), 19200));
  EXPECT_TRUE(first.HostClosed());
  ASSERT_TRUE(link.SendByte(0x40));
  EXPECT_EQ(second.Read(1), std::vector<uint8_t>{0x40});

  EXPECT_FALSE(link.Open(kMissing, 19200));
  EXPECT_FALSE(link.connected());
  EXPECT_TRUE(second.HostClosed());
  EXPECT_FALSE(link.SendByte(0x40));
}

TEST(SerialLink, AppliesRawLineSettingsAtEachRate) {
  for (const auto& [baud, code] : {std::pair{19200, B19200}, {115200, B115200}, {921600, B921600}}) {
    SCOPED_TRACE(baud);
    PtyPeer peer;
    SerialLink link;
    ASSERT_TRUE(link.Open(peer.path(), baud));
    EXPECT_EQ(link.baudRate(), baud);
    const termios tio = peer.HostSettings();
    EXPECT_EQ(cfgetospeed(&tio), code);
    EXPECT_EQ(cfgetispeed(&tio), code);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  }
}

TEST(SerialLink, AnUnknownRateIsRefused) {
  PtyPeer peer;
  SerialLink link;
  EXPECT_FALSE(link.Open(peer.path(), 12345));
  EXPECT_FALSE(link.connected());
}

// CR, LF, XON, XOFF, NUL, ESC and 0xFF are data like any other byte, both ways.
TEST(SerialLink, EveryByteValuePassesUnchanged) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(link.SendBlock(all.data(), all.size()));
  EXPECT_EQ(peer.Read(256), all);
  peer.Write(all);
  const uint8_t* got = link.ReceiveBlock(256);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 256), all);
}

TEST(SerialLink, BlockArrivingInPiecesComesBackInOrder) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  std::thread board([&] {
    peer.Write({0x0D});
    std::this_thread::sleep_for(60ms);
    peer.Write({0x01, 0x02});
    std::this_thread::sleep_for(60ms);
    peer.Write({0x03, 0x0D});
  });
  const uint8_t* got = link.ReceiveBlock(5);
  board.join();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 5), (std::vector<uint8_t>{0x0D, 0x01, 0x02, 0x03, 0x0D}));
}

// A byte nobody asked for waits for the next receive.
TEST(SerialLink, UnrequestedBytesStayForTheNextReceive) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  peer.Write({'+', '1', '0', 'c', 0x0D});
  EXPECT_EQ(link.ReceiveByte(), '+');
  const uint8_t* got = link.ReceiveBlock(3);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got, got + 3), "10c");
  EXPECT_EQ(link.ReceiveByte(), 0x0D);
}

TEST(SerialLink, PartialBlockThenSilenceIsNullAfterTheTimeLimit) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  peer.Write({0x1E, 0x93});
  const auto start = Clock::now();
  EXPECT_EQ(link.ReceiveBlock(3), nullptr);
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, 2700ms);
  EXPECT_LT(elapsed, 3800ms);
  // The two bytes are gone with the failed block; a byte sent later is the next one read.
  peer.Write({0x07});
  EXPECT_EQ(link.ReceiveByte(), 0x07);
}

TEST(SerialLink, ReceiveSizesOutsideTheBufferAreRefused) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  EXPECT_EQ(link.ReceiveBlock(0), nullptr);
  EXPECT_EQ(link.ReceiveBlock(SerialLink::kRxBufferSize + 1), nullptr);
}

TEST(SerialLink, ClosedLinkSendsAndReceivesNothing) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  EXPECT_TRUE(link.Close());
  EXPECT_TRUE(peer.HostClosed());
  EXPECT_TRUE(link.Close());
  peer.Write({0x0D});
  EXPECT_EQ(link.ReceiveByte(), -1);
  EXPECT_EQ(link.ReceiveBlock(1), nullptr);
  EXPECT_FALSE(link.SendByte(0x1B));
}

TEST(SerialLink, SendFailsWhenTheBoardSideIsGone) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  peer.Close();
  EXPECT_FALSE(link.SendByte(0x25));
  EXPECT_EQ(link.ReceiveByte(), -1);
}

// The board side goes away while the host waits: the wait ends at once (not after the time
// limit), the link closes itself and says why.
TEST(SerialLink, HangUpEndsTheWaitAndClosesTheLink) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  std::thread gone([&peer] {
    std::this_thread::sleep_for(100ms);
    peer.Close();
  });
  EXPECT_EQ(link.ReceiveByte(), -1);
  gone.join();
  EXPECT_FALSE(link.connected());
  EXPECT_NE(link.lastError(), 0);
}

// Whatever an earlier connection left unread is gone when the port opens again.
TEST(SerialLink, StaleInputIsDiscardedOnOpen) {
  PtyPeer peer;
  SerialLink link;
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  peer.Write({0x2B, 0x2B, 0x2B});
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(link.Open(peer.path(), 19200));
  peer.Write({0x0D});
  EXPECT_EQ(link.ReceiveByte(), 0x0D);
}

// An adapter that takes no more bytes keeps the driver's queue full. The drain before a send
// gives up with the link's time limit; a fake clock shows the limit without waiting for it.
class StalledAdapter : public LinkTransport {
 public:
  int Open(const std::string&, int) override { return 0; }
  void Close() override {}
  long Read(uint8_t*, std::size_t) override { return 0; }
  long Write(const uint8_t*, std::size_t count) override { return static_cast<long>(count); }
  PortState Wait(bool, int milliseconds) override {
    now += milliseconds * 1000LL;
    return PortState::Quiet;
  }
  std::size_t OutputQueued() override { return 64; }
  int64_t NowMicroseconds() override { return now; }
  void Sleep(int64_t microseconds) override { now += microseconds; }
  int64_t now = 0;
};

TEST(SerialLink, DrainOfAStalledAdapterEndsWithTheTimeLimit) {
  auto transport = std::make_unique<StalledAdapter>();
  StalledAdapter* adapter = transport.get();
  SerialLink link(std::move(transport));
  ASSERT_TRUE(link.Open("/dev/ttyUSB0", 115200));
  EXPECT_FALSE(link.SendByte(0x25));
  EXPECT_GE(adapter->now, SerialLink::kTimeoutMs * 1000LL);
  EXPECT_LT(adapter->now, (SerialLink::kTimeoutMs + 10) * 1000LL);
}

// A driver whose queue empties at the line's rate: what was written leaves 10 bits a byte.
class DrainingDriver : public StalledAdapter {
 public:
  explicit DrainingDriver(int baud) : byteTime(10'000'000LL / baud) {}
  long Write(const uint8_t*, std::size_t count) override {
    queued = OutputQueued() + count;
    since = now;
    return static_cast<long>(count);
  }
  std::size_t OutputQueued() override {
    const int64_t gone = (now - since) / byteTime;
    return gone >= static_cast<int64_t>(queued) ? 0 : queued - static_cast<std::size_t>(gone);
  }
  int64_t byteTime;
  std::size_t queued = 0;
  int64_t since = 0;
};

TEST(SerialLink, ASendWaitsForTheDriversQueueAndNoLonger) {
  auto transport = std::make_unique<DrainingDriver>(19200);
  DrainingDriver* driver = transport.get();
  SerialLink link(std::move(transport));
  ASSERT_TRUE(link.Open("/dev/ttyUSB0", 19200));
  const uint8_t block[96] = {};
  ASSERT_TRUE(link.SendBlock(block, sizeof block));
  EXPECT_EQ(driver->now, 0) << "an empty queue: the write goes at once";
  ASSERT_TRUE(link.SendByte(0x25));
  const int64_t lineTime = 96 * driver->byteTime;
  EXPECT_GE(driver->now, lineTime) << "the block left the queue first";
  EXPECT_LE(driver->now, lineTime + driver->byteTime) << "and the byte followed within a byte's time";
  // Closing lets the last byte leave too, but waits no longer than that for a stalled adapter.
  link.Close();
  EXPECT_EQ(driver->OutputQueued(), 0u);
}

TEST(SerialLink, ClosingAStalledAdapterIsQuick) {
  auto transport = std::make_unique<StalledAdapter>();
  StalledAdapter* adapter = transport.get();
  SerialLink link(std::move(transport));
  ASSERT_TRUE(link.Open("/dev/ttyUSB0", 115200));
  link.Close();
  EXPECT_LE(adapter->now, 250 * 1000LL);
}

// A driver that notes when each write and each open happened on its clock.
class NotingDriver : public StalledAdapter {
 public:
  int Open(const std::string&, int) override {
    opens.push_back(now);
    return 0;
  }
  long Write(const uint8_t*, std::size_t count) override {
    writes.push_back(now);
    return static_cast<long>(count);
  }
  std::size_t OutputQueued() override { return 0; }
  std::vector<int64_t> writes;
  std::vector<int64_t> opens;
};

// A prescribed wait is over before the next byte goes out or the port opens again, whatever
// the caller did in between; waits in a row add up; the caller's own work runs inside a wait.
TEST(SerialLink, PrescribedWaitsEndBeforeTheNextUseOfThePort) {
  auto transport = std::make_unique<NotingDriver>();
  NotingDriver* driver = transport.get();
  SerialLink link(std::move(transport));
  ASSERT_TRUE(link.Open("/dev/ttyUSB0", 115200));
  link.Pause(15);
  link.Pause(5);
  ASSERT_TRUE(link.SendByte(0x4C));
  EXPECT_EQ(driver->writes.back(), 20'000);

  link.Pause(10);
  driver->now += 4'000;  // progress, marks: the caller's work, inside the wait
  ASSERT_TRUE(link.SendByte(0x4D));
  EXPECT_EQ(driver->writes.back(), 30'000);

  link.Pause(10);
  driver->now += 25'000;  // work longer than the wait: nothing more to wait
  ASSERT_TRUE(link.SendByte(0x4E));
  EXPECT_EQ(driver->writes.back(), 55'000);

  link.Pause(50);
  EXPECT_EQ(link.NowMs(), 105) << "the clock is read after the wait";

  link.Close();
  link.Pause(45);
  ASSERT_TRUE(link.Open("/dev/ttyUSB0", 921600));
  EXPECT_EQ(driver->opens.back(), 150'000) << "a wait between closing and opening is kept";
  link.Pause(45);
  EXPECT_EQ(link.ReceiveByte(), -1);
  EXPECT_GE(driver->now, 195'000) << "a receive starts after the wait";
  EXPECT_EQ(link.pausedMs(), 15 + 5 + 10 + 10 + 50 + 45 + 45);
}

TEST(SerialLink, PortNumbersResolveThroughThePortTable) {
  const testing::TempFolder folder("torvu-link-test");
  const std::filesystem::path& dir = folder.path();
  PtyPeer com3, com12;
  {
    SettingsStore settings(dir / "torvu.ini");
    ASSERT_TRUE(settings.WriteString("Ports", "COM3", com3.path()));
    ASSERT_TRUE(settings.WriteString("Ports", "COM12", com12.path()));
    SerialLink link;
    for (auto& [index, peer] : {std::pair<int, PtyPeer*>{2, &com3}, {11, &com12}}) {
      SCOPED_TRACE(index);
      ASSERT_TRUE(link.Open(index, 115200, settings));
      ASSERT_TRUE(link.SendByte(0x25));
      EXPECT_EQ(peer->Read(1), std::vector<uint8_t>{0x25});
    }
  }
}

}  // namespace
}  // namespace torvu

#include "sim/virtual_board.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/target.h"

namespace torvu::sim {
namespace {

using Clock = std::chrono::steady_clock;

int BaudOf(speed_t speed) {
  switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
  }
}

// Ten bits a byte: start, eight data bits, stop.
Clock::duration ByteTime(int baud) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / baud));
}

// Waits until `when` and not later: a sleep wakes tens of microseconds late, longer than a byte
// at 921600 baud, so the last stretch is spent watching the clock. Only the last byte of an
// answer is waited for so exactly: the host waits on it. Bytes before it go out a few together
// (see SendToHost), as a USB adapter hands them over anyway; watching the clock for each of
// them would keep a core busy for the whole of a long answer.
void WaitUntil(Clock::time_point when, bool exactly) {
  constexpr auto kWatched = std::chrono::microseconds(80);
  if (!exactly) {
    std::this_thread::sleep_until(when);
    return;
  }
  if (when - Clock::now() > kWatched) std::this_thread::sleep_until(when - kWatched);
  while (Clock::now() < when) {
  }
}

// Line time whose bytes a paced answer writes together, as a USB adapter hands the host what
// came in during one frame; and how close to its end an answer's last bunch starts.
constexpr auto kBunch = std::chrono::microseconds(1000);
constexpr auto kLead = std::chrono::microseconds(150);

}  // namespace

VirtualBoard::VirtualBoard(BoardOptions options) : m_options(std::move(options)) {}

VirtualBoard::~VirtualBoard() { Stop(); }

bool VirtualBoard::Start(std::string& error) {
  std::unique_ptr<Target> target = MakeTarget(m_options, error);
  if (!target) return false;
  m_board = std::make_unique<BoardModel>(m_options, std::move(target));

  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  m_path = ::ptsname(m_master);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  // A raw line at the board's start rate until a host sets its own.
  const int slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B19200);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::close(slave);
  }
  if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  if (!m_options.link.empty()) {
    struct stat st{};
    if (::lstat(m_options.link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        error = "not a symlink, left alone: " + m_options.link;
        return false;
      }
      ::unlink(m_options.link.c_str());
    }
    if (::symlink(m_path.c_str(), m_options.link.c_str()) != 0) {
      error = "cannot make the link " + m_options.link + ": " + std::strerror(errno);
      return false;
    }
    m_linked = true;
  }
  if (!m_options.trace.empty()) {
    m_trace = std::fopen(m_options.trace.c_str(), "w");
    if (!m_trace) {
      error = "cannot write the trace " + m_options.trace;
      return false;
    }
  }
  m_start = m_rxFree = m_txFree = Clock::now();
  TraceNote("board on " + m_path + " with " + m_options.part);
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void VirtualBoard::Stop() {
  if (m_thread.joinable()) {
    const char stop = 1;
    (void)!::write(m_wake[1], &stop, 1);
    m_thread.join();
  }
  for (int* fd : {&m_master, &m_wake[0], &m_wake[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (m_linked) {
    // Only our own link goes.
    char target[4096];
    const ssize_t n = ::readlink(m_options.link.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == m_path) ::unlink(m_options.link.c_str());
    m_linked = false;
  }
  if (m_trace) {
    std::fclose(m_trace);
    m_trace = nullptr;
  }
}

void VirtualBoard::PowerCycle() {
  std::vector<std::string> notes;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_board) return;
    m_board->PowerCycle();
    notes = m_board->TakeNotes();
  }
  for (const std::string& note : notes) TraceNote(note);
}

void VirtualBoard::TogglePart() {
  std::vector<std::string> notes;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_board) return;
    m_board->SetPartPresent(!m_board->partPresent());
    notes = m_board->TakeNotes();
  }
  for (const std::string& note : notes) TraceNote(note);
}

int VirtualBoard::HostBaudRate() const {
  termios tio{};
  if (::tcgetattr(m_master, &tio) != 0) return 0;  // the master sees the host's settings
  return BaudOf(::cfgetospeed(&tio));
}

void VirtualBoard::Serve() {
  // Paced bytes are timed to microseconds: no timer slack for this thread.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  uint8_t buffer[4096];
  const Faults& faults = m_options.faults;
  for (;;) {
    // A stalled adapter reads nothing; an unplugged one has no line at all (m_master -1).
    const short wanted = m_stalled ? 0 : POLLIN;
    pollfd fds[2] = {{m_master, wanted, 0}, {m_wake[0], POLLIN, 0}};
    // A chattering line sends a byte every millisecond while a host holds the port.
    const int timeout = !faults.chatter.empty() && m_master >= 0 ? 1 : -1;
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if (m_master < 0) continue;
    if (ready == 0) {
      Chatter();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(m_master, buffer, sizeof buffer);
      if (n > 0) {
        if (!m_hostOpen) {
          m_hostOpen = true;
          std::lock_guard<std::mutex> lock(m_mutex);
          m_board->HostSessionStarted();
          TraceNote("host opened");
        }
        HandleInput(buffer, static_cast<std::size_t>(n));
        continue;
      }
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      // No host holds the port. What the board sent and nobody read is lost with the line.
      if (m_hostOpen || m_stalled) {
        m_hostOpen = false;
        const bool stalled = m_stalled;
        if (stalled) TraceNote("adapter takes bytes again");
        m_stalled = false;
        const int slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave >= 0) {
          // After a stall the host's bytes the adapter held are lost too.
          ::tcflush(slave, stalled ? TCIOFLUSH : TCIFLUSH);
          ::close(slave);
        }
        TraceNote("host closed");
      }
      pollfd wake{m_wake[0], POLLIN, 0};
      if (::poll(&wake, 1, 5) > 0) return;
    }
  }
}

void VirtualBoard::Chatter() {
  pollfd host{m_master, 0, 0};
  ::poll(&host, 1, 0);
  if (host.revents & POLLHUP) return;  // nobody listens
  const uint8_t byte = m_options.faults.chatter[m_chatterIndex++ % m_options.faults.chatter.size()];
  if (::write(m_master, &byte, 1) == 1) Trace("chat", HostBaudRate(), &byte, 1);
}

void VirtualBoard::HangUp() {
  // The adapter is unplugged: the host's port hangs up and its device is gone.
  TraceNote("adapter unplugged");
  ::close(m_master);
  m_master = -1;
}

void VirtualBoard::HandleInput(const uint8_t* data, std::size_t count) {
  const int hostBaud = HostBaudRate();
  // Paced, byte i of the chunk is complete ten bit times after byte i - 1, the first ten bit
  // times after the chunk arrived (or after the bytes before it, still on the line).
  m_rxFree = std::max(m_rxFree, Clock::now());
  std::vector<uint8_t> reply;
  const Faults& faults = m_options.faults;
  for (std::size_t i = 0; i < count; ++i) {
    if (faults.hangUpAfter >= 0 && m_lineBytes >= faults.hangUpAfter) {
      HangUp();
      return;
    }
    if (faults.stallAfter >= 0 && m_lineBytes >= faults.stallAfter && !m_stallDone) {
      // The rest of this chunk and everything after it stays in the adapter.
      TraceNote("adapter stalled");
      m_stalled = m_stallDone = true;
      return;
    }
    ++m_lineBytes;
    int boardBaud = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      boardBaud = m_board->baudRate();
    }
    // The byte is whole ten bit times after the one before; the board's answer to it is
    // timed from then (SendToHost), so nothing waits here.
    if (m_options.pace) m_rxFree += ByteTime(hostBaud > 0 ? hostBaud : boardBaud);
    if (hostBaud != boardBaud) {
      // At the wrong rate the board hears noise and keeps quiet.
      Trace("noise", hostBaud, data + i, 1);
      continue;
    }
    Trace("host", boardBaud, data + i, 1);
    reply.clear();
    std::vector<std::string> notes;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_board->Receive(data[i], reply);
      notes = m_board->TakeNotes();
    }
    if (!reply.empty()) SendToHost(reply, boardBaud);
    for (const std::string& note : notes) TraceNote(note);
  }
  if (m_trace) std::fflush(m_trace);
}

void VirtualBoard::SendToHost(const std::vector<uint8_t>& bytes, int baud) {
  const auto giveUp = Clock::now() + std::chrono::seconds(2);
  // Paced, the answer starts when the byte it answers is whole and the line back is free;
  // byte i is there (i + 1) byte times later, and whatever is due goes out together. Times
  // come from that schedule, not from when this thread woke, so a late wake-up delays one
  // write and never the bytes after it.
  const Clock::time_point lineStart = std::max(m_txFree, m_options.pace ? m_rxFree : Clock::now());
  const Clock::duration byteTime = ByteTime(baud);
  if (m_options.pace) m_txFree = lineStart + byteTime * static_cast<long>(bytes.size());
  // Paced, the line shows when the answer's first bit starts.
  Trace("board", baud, bytes.data(), bytes.size(), m_options.pace ? lineStart : Clock::now());
  std::size_t sent = 0;
  while (sent < bytes.size() && Clock::now() < giveUp) {
    std::size_t chunk = bytes.size() - sent;
    if (m_options.pace) {
      // Bytes go out a bunch at a time (up to kBunch of line time, each write when its last
      // byte is whole); the bunch that ends the answer goes exactly when its last byte is whole,
      // since the host waits on it. A late wake-up for the bunch before must not delay the end,
      // so the final bunch takes every byte due within kLead of it.
      const Clock::time_point end = lineStart + byteTime * static_cast<long>(bytes.size());
      const std::size_t bunch = std::max<std::size_t>(1, static_cast<std::size_t>(kBunch / byteTime));
      const Clock::time_point bunchEnd = lineStart + byteTime * static_cast<long>(std::min(sent + bunch, bytes.size()));
      if (end - bunchEnd < kLead) {
        WaitUntil(end, true);
      } else {
        WaitUntil(bunchEnd, false);
        const auto due = static_cast<std::size_t>((Clock::now() - lineStart) / byteTime);
        chunk = std::min(bytes.size(), std::max(due, sent + 1)) - sent;
      }
    }
    const ssize_t n = ::write(m_master, bytes.data() + sent, chunk);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;  // no host: the bytes are lost
    } else {
      pollfd out{m_master, POLLOUT, 0};
      ::poll(&out, 1, 20);
    }
  }
}

void VirtualBoard::Trace(const char* what, int baud, const uint8_t* data, std::size_t count) {
  Trace(what, baud, data, count, Clock::now());
}

void VirtualBoard::Trace(const char* what, int baud, const uint8_t* data, std::size_t count,
                         std::chrono::steady_clock::time_point when) {
  if (!m_trace) return;
  const double t = std::chrono::duration<double>(when - m_start).count();
  ::flockfile(m_trace);  // one line at a time: a power cycle notes from another thread
  std::fprintf(m_trace, "%12.6f %7d %-5s", t, baud, what);
  for (std::size_t i = 0; i < count; ++i) std::fprintf(m_trace, " %02X", data[i]);
  std::fputc('\n', m_trace);
  // The host's bytes are written out with the answer to them or at the end of their chunk
  // (FlushTrace): one write for a block rather than one a byte.
  if (std::strcmp(what, "host") != 0) std::fflush(m_trace);
  ::funlockfile(m_trace);
}

void VirtualBoard::TraceNote(const std::string& note) {
  if (!m_trace) return;
  const double t = std::chrono::duration<double>(Clock::now() - m_start).count();
  std::fprintf(m_trace, "%12.6f %7s note  %s\n", t, "", note.c_str());
  std::fflush(m_trace);
}

}  // namespace torvu::sim

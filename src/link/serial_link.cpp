#include "link/serial_link.h"

#include <algorithm>
#include <cerrno>

#include "app/settings_store.h"
#include "link/link_transport.h"

namespace torvu {

namespace {

constexpr int64_t kMicrosecondsPerMs = 1000;
// A block whose rest takes this long on the line is waited for by sleeping, at most a slice
// at a time; a shorter rest is read as it comes.
constexpr int64_t kLongRestUs = 2'000;
constexpr int64_t kBlockSliceUs = 50'000;
// How long closing waits for the last bytes written to leave.
constexpr int64_t kCloseDrainMs = 200;

}  // namespace

SerialLink::SerialLink() : SerialLink(MakeSystemTransport()) {}

SerialLink::SerialLink(std::unique_ptr<LinkTransport> transport)
    : m_transport(std::move(transport)), m_rxBuffer(new uint8_t[kRxBufferSize]) {}

SerialLink::~SerialLink() { Close(); }

bool SerialLink::Open(int portIndex, int baudRate, const SettingsStore& settings) {
  return Open(settings.PortPath(portIndex + 1), baudRate);
}

bool SerialLink::Open(const std::string& path, int baudRate) {
  FinishPause();
  // A claim kept by CloseForReopen passes to the new port when it is the same device.
  if (m_connected) Close();
  m_baudRate = baudRate;
  m_connected = false;
  m_path = path;
  m_lastError = m_transport->Open(path, baudRate);
  m_connected = m_lastError == 0;
  return m_connected;
}

bool SerialLink::Close() {
  FinishPause();
  if (m_connected) {
    // The last bytes written go out before the port closes, or the driver would drop them; an
    // adapter that takes nothing more is not waited for long.
    DrainOutput(kCloseDrainMs * kMicrosecondsPerMs);
    m_connected = false;
  }
  m_transport->Close();
  return true;
}

bool SerialLink::CloseForReopen() {
  FinishPause();
  if (!m_connected) return true;
  DrainOutput(kCloseDrainMs * kMicrosecondsPerMs);
  m_connected = false;
  m_transport->CloseKeepingClaim();
  return true;
}

void SerialLink::Lost(int error) {
  m_lastError = error != 0 ? error : EIO;
  Close();
}

void SerialLink::Pause(int milliseconds) {
  if (milliseconds <= 0) return;
  m_pausedMs += milliseconds;
  // A wait asked for while another is running starts where that one ends.
  m_pauseEndUs = std::max(m_pauseEndUs, m_transport->NowMicroseconds()) + milliseconds * kMicrosecondsPerMs;
}

void SerialLink::FinishPause() const {
  if (m_pauseEndUs == 0) return;
  const int64_t left = m_pauseEndUs - m_transport->NowMicroseconds();
  m_pauseEndUs = 0;
  if (left > 0) m_transport->Sleep(left);
}

int64_t SerialLink::NowMs() const {
  FinishPause();
  return m_transport->NowMicroseconds() / kMicrosecondsPerMs;
}

bool SerialLink::SendByte(uint8_t byte) { return Send(&byte, 1); }

bool SerialLink::SendBlock(const uint8_t* data, std::size_t count) { return Send(data, count); }

bool SerialLink::DrainOutput(int64_t limitUs) {
  std::size_t queued = m_transport->OutputQueued();
  if (queued == 0) return true;
  // An adapter that stopped taking bytes keeps the queue full for ever: the wait has a limit.
  const int64_t deadline = m_transport->NowMicroseconds() + limitUs;
  // The queue empties at the line's rate (10 bits a byte): each wait is about what is left,
  // so the write follows as soon as the queue is empty.
  const int64_t byteTime = m_baudRate > 0 ? 10'000'000 / m_baudRate : 1000;
  while (queued > 0) {
    if (m_transport->NowMicroseconds() >= deadline) return false;
    m_transport->Sleep(std::clamp<int64_t>(static_cast<int64_t>(queued) * byteTime, 10, 1000));
    queued = m_transport->OutputQueued();
  }
  return true;
}

bool SerialLink::Send(const uint8_t* data, std::size_t count) {
  FinishPause();
  if (!m_connected) return false;
  // Everything written before leaves the driver first.
  if (!DrainOutput(kTimeoutMs * kMicrosecondsPerMs)) return false;
  std::size_t written = 0;
  const bool done = WriteCall(data, count, written) && written >= count;
  if (done || !m_connected) return done;
  std::size_t more = 0;
  // One repeat, for the bytes that did not go out: repeating all of them would send some twice.
  const bool ok = WriteCall(data + written, count - written, more);
  return ok && written + more >= count;
}

bool SerialLink::WriteCall(const uint8_t* data, std::size_t count, std::size_t& written) {
  written = 0;
  const int64_t deadline = m_transport->NowMicroseconds() + kTimeoutMs * kMicrosecondsPerMs;
  while (written < count) {
    const long n = m_transport->Write(data + written, count - written);
    if (n < 0) {
      Lost(static_cast<int>(-n));
      return false;
    }
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    const int64_t left = deadline - m_transport->NowMicroseconds();
    if (left <= 0) return true;  // time limit: the count tells how much went out
    const PortState state = m_transport->Wait(true, static_cast<int>((left + 999) / kMicrosecondsPerMs));
    if (state == PortState::HungUp) {
      Lost(EIO);
      return false;
    }
  }
  return true;
}

long SerialLink::ReadSome(uint8_t* data, std::size_t count) {
  const int64_t deadline = m_transport->NowMicroseconds() + kTimeoutMs * kMicrosecondsPerMs;
  for (;;) {
    const long n = m_transport->Read(data, count);
    if (n > 0) return n;
    if (n < 0) {
      Lost(static_cast<int>(-n));
      return -1;
    }
    const int64_t left = deadline - m_transport->NowMicroseconds();
    if (left <= 0) return 0;
    const PortState state = m_transport->Wait(false, static_cast<int>((left + 999) / kMicrosecondsPerMs));
    if (state == PortState::HungUp) {
      // The device went away: take what is still queued, then give up at once.
      const long last = m_transport->Read(data, count);
      Lost(EIO);
      return last > 0 ? last : -1;
    }
  }
}

const uint8_t* SerialLink::ReceiveBlock(std::size_t count) {
  std::size_t got = 0;
  const uint8_t* bytes = ReceiveUpTo(count, got);
  return got == count ? bytes : nullptr;
}

const uint8_t* SerialLink::ReceiveUpTo(std::size_t count, std::size_t& got) {
  FinishPause();
  got = 0;
  if (!m_connected || count == 0 || count > kRxBufferSize) return nullptr;
  while (got < count) {
    if (!m_connected) break;
    const long n = ReadSome(m_rxBuffer.get() + got, count - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    // The rest cannot come faster than the line brings it: rather than wake for every byte of
    // a long block, wait until all but the last can be there (a slice at a time, so that a
    // long block at a low rate still notices a closed port soon).
    const std::size_t missing = count - got;
    const int64_t lineTime = m_baudRate > 0 ? static_cast<int64_t>(missing - 1) * 10'000'000 / m_baudRate : 0;
    if (missing > 1 && lineTime >= kLongRestUs) m_transport->Sleep(std::min<int64_t>(lineTime, kBlockSliceUs));
  }
  return m_rxBuffer.get();
}

int SerialLink::ReceiveByte() {
  FinishPause();
  if (!m_connected) return -1;
  uint8_t byte = 0;
  return ReadSome(&byte, 1) == 1 ? byte : -1;
}

}  // namespace torvu

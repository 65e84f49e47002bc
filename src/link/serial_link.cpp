#include "link/serial_link.h"

#include <algorithm>
#include <cerrno>

#include "app/settings_store.h"
#include "link/link_transport.h"

namespace torvu {

namespace {

constexpr int64_t kMicrosecondsPerMs = 1000;

}  // namespace

SerialLink::SerialLink() : SerialLink(MakePosixTransport()) {}

SerialLink::SerialLink(std::unique_ptr<LinkTransport> transport)
    : m_transport(std::move(transport)), m_rxBuffer(new uint8_t[kRxBufferSize]) {}

SerialLink::~SerialLink() { Close(); }

bool SerialLink::Open(int portIndex, int baudRate, const SettingsStore& settings) {
  return Open(settings.PortPath(portIndex + 1), baudRate);
}

bool SerialLink::Open(const std::string& path, int baudRate) {
  Close();
  m_baudRate = baudRate;
  m_connected = false;
  m_path = path;
  m_lineFreeAt = 0;
  m_lastError = m_transport->Open(path, baudRate);
  m_connected = m_lastError == 0;
  return m_connected;
}

bool SerialLink::Close() {
  if (!m_connected) return true;
  m_connected = false;
  m_transport->Close();
  return true;
}

void SerialLink::Lost(int error) {
  m_lastError = error != 0 ? error : EIO;
  Close();
}

void SerialLink::Pause(int milliseconds) {
  if (milliseconds > 0) m_transport->Sleep(milliseconds * kMicrosecondsPerMs);
}

int64_t SerialLink::NowMs() const { return m_transport->NowMicroseconds() / kMicrosecondsPerMs; }

bool SerialLink::SendByte(uint8_t byte) { return Send(&byte, 1); }

bool SerialLink::SendBlock(const uint8_t* data, std::size_t count) { return Send(data, count); }

bool SerialLink::DrainOutput() {
  // The driver's queue first: an adapter that stopped taking bytes keeps it full for ever, so
  // the wait ends with the link's time limit.
  const int64_t deadline = m_transport->NowMicroseconds() + kTimeoutMs * kMicrosecondsPerMs;
  // Poll about once a character time, at least every millisecond's tenth.
  const int64_t step = std::clamp<int64_t>(m_baudRate > 0 ? 10'000'000 / m_baudRate : 1000, 100, 1000);
  while (m_transport->OutputQueued() > 0) {
    if (m_transport->NowMicroseconds() >= deadline) return false;
    m_transport->Sleep(step);
  }
  // Then the adapter's own buffer, which the driver does not count: the bytes are on the wire
  // by the time the line rate allows.
  const int64_t left = m_lineFreeAt - m_transport->NowMicroseconds();
  if (left > 0) m_transport->Sleep(std::min<int64_t>(left, kTimeoutMs * kMicrosecondsPerMs));
  return true;
}

bool SerialLink::Send(const uint8_t* data, std::size_t count) {
  if (!m_connected) return false;
  // Everything written before leaves first.
  if (!DrainOutput()) return false;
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
      // 10 bits a byte on the wire.
      const int64_t lineTime = m_baudRate > 0 ? n * 10'000'000LL / m_baudRate : 0;
      m_lineFreeAt = std::max(m_lineFreeAt, m_transport->NowMicroseconds()) + lineTime;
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
    if (n > 0) {
      m_lineFreeAt = 0;
      return n;
    }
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
  if (!m_connected || count == 0 || count > kRxBufferSize) return nullptr;
  std::size_t got = 0;
  while (got < count) {
    if (!m_connected) return nullptr;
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

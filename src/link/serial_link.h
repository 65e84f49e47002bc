// The one serial link to the programmer board: a POSIX serial device (a USB adapter, a real
// port or a pseudo-terminal) opened raw, 8N1, without flow control, with DTR and RTS held
// inactive. Sends flush first; every wait for the board ends after 2800 ms of silence, and a
// device that goes away ends the wait at once and closes the link.
// The link knows nothing about the board's commands and never reports to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace torvu {

class LinkTransport;
class SettingsStore;

class SerialLink {
 public:
  static constexpr int kTimeoutMs = 2800;
  static constexpr std::size_t kRxBufferSize = 32768;

  // On the system's transport (POSIX; Win32 on Windows).
  SerialLink();
  // On a transport of the caller's (a scripted board, a clock of its own).
  explicit SerialLink(std::unique_ptr<LinkTransport> transport);
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens the device at `path` with the line settings; closes the open port first, also
  // when the new one then fails. Baud rates: 19200, 115200, 921600 (any rate termios
  // knows is accepted). False leaves the link closed. From here until Close no other program
  // can open the port.
  bool Open(const std::string& path, int baudRate);

  // Opens port index `portIndex` (COM1 is index 0) through the settings' port table.
  bool Open(int portIndex, int baudRate, const SettingsStore& settings);

  // Always true; closing a closed link does nothing (but gives up a claim CloseForReopen kept).
  bool Close();

  // Closes the port as Close does, but other programs still cannot open it: the next Open of
  // the same device (at another rate) takes it back, an Open of another device or Close ends
  // the claim.
  bool CloseForReopen();

  // False at once when closed. Waits until earlier output has left, then writes; a failed
  // write is repeated once for the bytes that did not go out.
  bool SendByte(uint8_t byte);
  bool SendBlock(const uint8_t* data, std::size_t count);

  // Exactly `count` bytes (1 to kRxBufferSize) in the link's buffer, or null when closed or
  // when 2800 ms pass without a byte before the block is complete (the bytes that did arrive
  // are then lost to the caller). The pointer stays valid until the next receive of a block.
  const uint8_t* ReceiveBlock(std::size_t count);

  // Up to `count` bytes (1 to kRxBufferSize) in the link's buffer, as many as arrive before
  // 2800 ms pass without a byte or the link closes; `got` says how many. Null when closed
  // before the call. The pointer stays valid until the next receive of a block.
  const uint8_t* ReceiveUpTo(std::size_t count, std::size_t& got);
  // One byte 0..255, or -1 when closed or when nothing arrives within 2800 ms.
  int ReceiveByte();

  // A wait the protocol prescribes, on the link's clock; and that clock, in milliseconds.
  // The wait is over before anything else touches the port (open, close, send, receive) or
  // reads the clock; the caller's own work in between (progress, marks) runs inside it, and
  // waits that follow one another end together, as one.
  void Pause(int milliseconds);
  // Sleeps out now what is left of the waits asked for so far, instead of before the next
  // byte. The wire sees the same waits; the caller chooses the thread that sleeps.
  void SleepOutPause() const { FinishPause(); }
  int64_t NowMs() const;
  // The prescribed waits of this link so far, in milliseconds, as asked (benchmarks compare
  // a run with its wire time plus these).
  int64_t pausedMs() const { return m_pausedMs; }

  bool connected() const { return m_connected; }
  int baudRate() const { return m_baudRate; }
  // The device path of the last Open, and why it failed or why the link closed by itself
  // (an errno value; 0 when nothing went wrong).
  const std::string& path() const { return m_path; }
  int lastError() const { return m_lastError; }

 private:
  // One write call: false on an error; `written` counts what went out before the error or
  // before the 2800 ms limit.
  bool WriteCall(const uint8_t* data, std::size_t count, std::size_t& written);
  bool Send(const uint8_t* data, std::size_t count);
  // Waits, at most `limitUs`, until everything written before has left the driver's queue.
  bool DrainOutput(int64_t limitUs);
  // Waits up to kTimeoutMs for input; reads what is there (at most `count`). -1 on an error.
  long ReadSome(uint8_t* data, std::size_t count);
  // The device went away or failed: the link closes at once, so nothing waits on it again.
  void Lost(int error);
  // Sleeps out what is left of the prescribed waits asked for so far.
  void FinishPause() const;

  std::unique_ptr<LinkTransport> m_transport;
  bool m_connected = false;
  int m_baudRate = 0;
  std::unique_ptr<uint8_t[]> m_rxBuffer;
  std::string m_path;
  int m_lastError = 0;
  int64_t m_pausedMs = 0;
  // When the prescribed waits asked for so far end, on the transport's clock; 0: none.
  mutable int64_t m_pauseEndUs = 0;
};

}  // namespace torvu

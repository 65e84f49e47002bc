// The one serial link to the programmer board: a POSIX serial device (a USB adapter, a real
// port or a pseudo-terminal) opened raw, 8N1, without flow control, with DTR and RTS held
// inactive. Sends flush first; every wait for the board ends after 2800 ms of silence.
// The link knows nothing about the board's commands and never reports to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace torvu {

class SettingsStore;

class SerialLink {
 public:
  static constexpr int kTimeoutMs = 2800;
  static constexpr std::size_t kRxBufferSize = 32768;

  SerialLink();
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens the device at `path` with the line settings; closes the open port first, also
  // when the new one then fails. Baud rates: 19200, 115200, 921600 (any rate termios
  // knows is accepted). False leaves the link closed.
  bool Open(const std::string& path, int baudRate);

  // Opens port index `portIndex` (COM1 is index 0) through the settings' port table.
  bool Open(int portIndex, int baudRate, const SettingsStore& settings);

  // Always true; closing a closed link does nothing.
  bool Close();

  // False at once when closed. Waits until earlier output has left, then writes; a failed
  // write is repeated once for the bytes that did not go out.
  bool SendByte(uint8_t byte);
  bool SendBlock(const uint8_t* data, std::size_t count);

  // Exactly `count` bytes (1 to kRxBufferSize) in the link's buffer, or null when closed or
  // when 2800 ms pass without a byte before the block is complete (the bytes that did arrive
  // are then lost to the caller). The pointer stays valid until the next ReceiveBlock.
  const uint8_t* ReceiveBlock(std::size_t count);

  // One byte 0..255, or -1 when closed or when nothing arrives within 2800 ms.
  int ReceiveByte();

  bool connected() const { return m_connected; }
  int baudRate() const { return m_baudRate; }

 private:
  // One write call: false on an error; `written` counts what went out before the error or
  // before the 2800 ms limit.
  bool WriteCall(const uint8_t* data, std::size_t count, std::size_t& written);
  bool Send(const uint8_t* data, std::size_t count);
  // Waits up to kTimeoutMs for input; reads what is there (at most `count`). -1 on an error.
  long ReadSome(uint8_t* data, std::size_t count);

  int m_handle = -1;
  bool m_connected = false;
  int m_baudRate = 0;
  std::unique_ptr<uint8_t[]> m_rxBuffer;
};

}  // namespace torvu

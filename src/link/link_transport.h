// What the serial link needs of the system: one port descriptor and a monotonic clock. The
// system's transport (POSIX, or Win32 on Windows) is the real one; a test can put a scripted
// board and a clock of its own underneath the same SerialLink, so the link's waits and limits
// run unchanged.
//
// Nothing here blocks for longer than the caller asks, and nothing reports to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace torvu {

// What a wait on the port found.
enum class PortState {
  Ready,   // bytes can be read (or written) now
  Quiet,   // the time passed and nothing happened
  HungUp,  // the device went away or failed (unplugged adapter, closed peer, EIO)
};

class LinkTransport {
 public:
  virtual ~LinkTransport() = default;

  // Opens `path` raw at `baudRate`: 8N1, no flow control, DTR and RTS inactive, input left
  // over from an earlier connection discarded, low-latency mode where the driver allows it.
  // 0, or the errno value that says why not (EBUSY: another program holds the port).
  // The port is claimed for this program from here until Close: while the claim is held, no
  // other program can open it.
  virtual int Open(const std::string& path, int baudRate) = 0;

  // Closes the port (restoring the driver's latency mode) and gives up the claim on it; output
  // that cannot leave is discarded so that closing never waits for a stalled adapter. Closing
  // twice is harmless.
  virtual void Close() = 0;

  // Closes the port as Close does but keeps the claim: the next Open of the same device takes
  // the port back without a moment in which another program could take it (the speed switch
  // closes and reopens the port); an Open of another device, or Close, gives the claim up.
  virtual void CloseKeepingClaim() { Close(); }

  // Never block. The number of bytes moved (> 0), 0 when none can move now, or -errno.
  virtual long Read(uint8_t* data, std::size_t count) = 0;
  virtual long Write(const uint8_t* data, std::size_t count) = 0;

  // Waits at most `milliseconds` until bytes can be read (forOutput false) or written.
  virtual PortState Wait(bool forOutput, int milliseconds) = 0;

  // Bytes written that the driver still holds (0 when it cannot tell).
  virtual std::size_t OutputQueued() = 0;

  // The clock: microseconds since an arbitrary start, never going back; and a pause.
  virtual int64_t NowMicroseconds() = 0;
  virtual void Sleep(int64_t microseconds) = 0;
};

// The transport on a POSIX serial device (also a pseudo-terminal).
std::unique_ptr<LinkTransport> MakePosixTransport();

// The transport of the system the program runs on: the POSIX one, or on Windows the one on a
// COM port (win32_transport.cpp).
std::unique_ptr<LinkTransport> MakeSystemTransport();

}  // namespace torvu

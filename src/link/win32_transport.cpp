// The link's transport on a Windows COM port: CreateFileW on \\.\COMn without sharing (the
// port is this program's until it closes), a DCB for the line, PurgeComm for what an earlier
// connection left, and COMMTIMEOUTS for every bounded wait:
// - reading what is there: ReadIntervalTimeout MAXDWORD, the totals 0 (return at once);
// - waiting for input: ReadIntervalTimeout and ReadTotalTimeoutMultiplier MAXDWORD and the
//   wait in ReadTotalTimeoutConstant, which returns with the first byte or after the wait; the
//   byte is kept for the next Read;
// - writing: WriteTotalTimeoutConstant, so a stalled adapter gives the call back soon and the
//   link's own limit (2800 ms) decides.
// A port that goes away fails its calls with ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND,
// ERROR_GEN_FAILURE (and relatives): the transport reports ENODEV, the link closes.
#include <windows.h>
// after windows.h, which it builds on
#include <mmsystem.h>

#include <cerrno>
#include <algorithm>
#include <cwctype>
#include <string>

#include "app/win32_text.h"
#include "link/link_transport.h"

namespace torvu {
namespace {

// The rates the POSIX transport accepts, so both refuse the same.
bool KnownRate(int baudRate) {
  static constexpr int kRates[] = {1200,   2400,   4800,   9600,   19200,  38400,  57600,
                                   115200, 230400, 460800, 500000, 921600, 1000000};
  for (int rate : kRates) {
    if (rate == baudRate) return true;
  }
  return false;
}

// "COM3" (any case) is the port of that name; anything else is a name the system knows as it
// is ("\\.\COM3", "\\.\CNCA0").
std::wstring DeviceName(const std::string& path) {
  std::wstring name = WideFromUtf8(path);
  if (name.size() > 3 && std::towupper(name[0]) == L'C' && std::towupper(name[1]) == L'O' &&
      std::towupper(name[2]) == L'M' && name.find_first_not_of(L"0123456789", 3) == std::wstring::npos) {
    return L"\\\\.\\" + name;
  }
  return name;
}

// The errno value for a port that could not be opened or set up.
int OpenError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    // Windows answers a port another program holds with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER: return ENOTTY;
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED: return ENODEV;
    default: return EIO;
  }
}

// The errno value for a read or write that failed on an open port: an unplugged adapter fails
// with one of the first group.
int TransferError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE: return ENODEV;
    default: return EIO;
  }
}

// A write call gives up after this long when the adapter takes nothing.
constexpr DWORD kWriteSliceMs = 100;

class Win32Transport final : public LinkTransport {
 public:
  Win32Transport() {
    QueryPerformanceFrequency(&m_frequency);
    // Sleep() counts in the system's timer ticks (15.6 ms unless asked otherwise); the
    // prescribed waits of the link are a few milliseconds.
    timeBeginPeriod(1);
  }
  ~Win32Transport() override {
    Close();
    timeEndPeriod(1);
  }

  int Open(const std::string& path, int baudRate) override {
    if (path.empty() || !KnownRate(baudRate)) {
      Close();
      return path.empty() ? ENOENT : EINVAL;
    }
    const std::wstring name = DeviceName(path);
    // A port kept by CloseKeepingClaim is taken back as it is; another one is given up.
    if (m_port != INVALID_HANDLE_VALUE && !(m_kept && name == m_name)) Close();
    if (m_port == INVALID_HANDLE_VALUE) {
      m_port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (m_port == INVALID_HANDLE_VALUE) return OpenError(GetLastError());
      m_name = name;
    }
    m_kept = false;
    m_peek = -1;
    m_mode = Mode::None;
    if (!Configure(static_cast<DWORD>(baudRate))) {
      const int error = OpenError(GetLastError());
      Close();
      return error;
    }
    return 0;
  }

  void Close() override {
    if (m_port == INVALID_HANDLE_VALUE) return;
    DropStalledOutput();
    CloseHandle(m_port);
    m_port = INVALID_HANDLE_VALUE;
    m_kept = false;
    m_name.clear();
  }

  void CloseKeepingClaim() override {
    if (m_port == INVALID_HANDLE_VALUE) return;
    // The handle stays open, so no other program can take the port; the next Open of the same
    // port sets the new rate on it.
    DropStalledOutput();
    m_kept = true;
  }

  long Read(uint8_t* data, std::size_t count) override {
    if (m_port == INVALID_HANDLE_VALUE || m_kept) return -EBADF;
    if (count == 0) return 0;
    std::size_t moved = 0;
    if (m_peek >= 0) {
      data[moved++] = static_cast<uint8_t>(m_peek);
      m_peek = -1;
    }
    if (moved < count && Timeouts(Mode::Immediate, 0)) {
      DWORD got = 0;
      if (!ReadFile(m_port, data + moved, static_cast<DWORD>(count - moved), &got, nullptr)) {
        if (moved == 0) return -TransferError(GetLastError());
      }
      moved += got;
    }
    return static_cast<long>(moved);
  }

  long Write(const uint8_t* data, std::size_t count) override {
    if (m_port == INVALID_HANDLE_VALUE || m_kept) return -EBADF;
    if (count == 0) return 0;
    if (!Timeouts(Mode::Write, 0)) return -TransferError(GetLastError());
    DWORD written = 0;
    if (!WriteFile(m_port, data, static_cast<DWORD>(count), &written, nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_TIMEOUT && error != ERROR_SEM_TIMEOUT) return -TransferError(error);
    }
    return static_cast<long>(written);
  }

  PortState Wait(bool forOutput, int milliseconds) override {
    if (m_port == INVALID_HANDLE_VALUE || m_kept) return PortState::HungUp;
    // A write call has a bounded wait of its own.
    if (forOutput) return PortState::Ready;
    if (m_peek >= 0) return PortState::Ready;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(m_port, &errors, &status)) return PortState::HungUp;
    if (status.cbInQue > 0) return PortState::Ready;
    if (milliseconds <= 0) return PortState::Quiet;
    if (!Timeouts(Mode::FirstByte, static_cast<DWORD>(milliseconds))) return PortState::HungUp;
    uint8_t byte = 0;
    DWORD got = 0;
    if (!ReadFile(m_port, &byte, 1, &got, nullptr)) return PortState::HungUp;
    if (got == 0) return PortState::Quiet;
    m_peek = byte;
    return PortState::Ready;
  }

  std::size_t OutputQueued() override {
    if (m_port == INVALID_HANDLE_VALUE) return 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(m_port, &errors, &status)) return 0;
    return status.cbOutQue;
  }

  int64_t NowMicroseconds() override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart;
    const int64_t perSecond = m_frequency.QuadPart;
    return ticks / perSecond * 1'000'000 + ticks % perSecond * 1'000'000 / perSecond;
  }

  void Sleep(int64_t microseconds) override {
    if (microseconds <= 0) return;
    const int64_t end = NowMicroseconds() + microseconds;
    // Sleep() may wake up to a tick late: it sleeps all but the last stretch, and the clock
    // is watched for the rest.
    constexpr int64_t kWatchedUs = 1500;
    if (microseconds > kWatchedUs) ::Sleep(static_cast<DWORD>((microseconds - kWatchedUs) / 1000));
    while (NowMicroseconds() < end) {
    }
  }

 private:
  enum class Mode { None, Immediate, FirstByte, Write };

  // 8N1, binary, no flow control of any kind, DTR and RTS inactive; then what an earlier
  // connection left unread is dropped.
  bool Configure(DWORD baudRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_port, &dcb)) return false;
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(m_port, &dcb)) return false;
    PurgeComm(m_port, PURGE_RXABORT | PURGE_RXCLEAR);
    return true;
  }

  // Sets the COMMTIMEOUTS a call needs, unless they are set already.
  bool Timeouts(Mode mode, DWORD waitMs) {
    if (mode == m_mode && (mode != Mode::FirstByte || waitMs == m_waitMs)) return true;
    COMMTIMEOUTS timeouts{};
    switch (mode) {
      case Mode::None:
      case Mode::Immediate: timeouts.ReadIntervalTimeout = MAXDWORD; break;
      case Mode::FirstByte:
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        // MAXDWORD itself would mean "no limit".
        timeouts.ReadTotalTimeoutConstant = std::min<DWORD>(waitMs, MAXDWORD - 1);
        break;
      case Mode::Write:
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.WriteTotalTimeoutConstant = kWriteSliceMs;
        break;
    }
    if (!SetCommTimeouts(m_port, &timeouts)) {
      m_mode = Mode::None;
      return false;
    }
    m_mode = mode;
    m_waitMs = waitMs;
    return true;
  }

  // Output a stalled adapter cannot send is dropped, so that closing does not wait for it.
  void DropStalledOutput() {
    if (OutputQueued() > 0) PurgeComm(m_port, PURGE_TXABORT | PURGE_TXCLEAR);
  }

  HANDLE m_port = INVALID_HANDLE_VALUE;
  std::wstring m_name;
  bool m_kept = false;
  int m_peek = -1;
  Mode m_mode = Mode::None;
  DWORD m_waitMs = 0;
  LARGE_INTEGER m_frequency{};
};

}  // namespace

std::unique_ptr<LinkTransport> MakeSystemTransport() { return std::make_unique<Win32Transport>(); }

}  // namespace torvu

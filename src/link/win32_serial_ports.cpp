// What stands behind a port number on Windows: the COM port of that name (or what the settings'
// port table names), whether the system knows it (QueryDosDeviceW), and the device it stands
// for (\Device\Serial0, \Device\VCP0, ...). Also the line that tells a person why a port could
// not be opened, from the errno value the Win32 transport gives.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "app/win32_text.h"
#include "link/serial_ports.h"

namespace torvu {

SerialPortInfo DescribePort(int port, const std::string& path, const std::string&) {
  SerialPortInfo info;
  info.port = port;
  info.path = path;
  if (path.empty()) return info;
  // QueryDosDeviceW takes the name without the device namespace prefix.
  std::wstring name = WideFromUtf8(path);
  if (name.rfind(L"\\\\.\\", 0) == 0) name.erase(0, 4);
  std::vector<wchar_t> target(1024);
  const DWORD length = QueryDosDeviceW(name.c_str(), target.data(), static_cast<DWORD>(target.size()));
  info.present = length > 0;
  // The first of the names it stands for.
  if (info.present) info.device = Utf8FromWide(target.data());
  return info;
}

// The highest port number Windows gives.
constexpr int kHighestPort = 256;

std::vector<SerialPortInfo> DescribePorts(const SettingsStore& settings, int count, const std::string& byIdFolder) {
  std::vector<SerialPortInfo> ports;
  for (int port = 1; port <= count; ++port) ports.push_back(DescribePort(port, settings.PortPath(port), byIdFolder));
  // Adapters often get high numbers (COM23): those the system has are listed too.
  for (int port = count + 1; port <= kHighestPort; ++port) {
    SerialPortInfo info = DescribePort(port, settings.PortPath(port), byIdFolder);
    if (info.present) ports.push_back(std::move(info));
  }
  return ports;
}

std::string PortTableExample() { return "  COM1=\\\\.\\COM7  (any name the system gives a serial port)\n"; }

std::string OpenFailureText(const std::string& path, int error) {
  std::string reason;
  switch (error) {
    case ENOENT: reason = LookupMessage(msg::kNoSuchPort); break;
    case EBUSY:
    case EACCES: reason = LookupMessage(msg::kPortAccessDenied); break;
    case ENOTTY: reason = LookupMessage(msg::kNotASerialPort); break;
    case ENODEV: reason = LookupMessage(msg::kPortWentAway); break;
    default: reason = std::strerror(error); break;
  }
  return (path.empty() ? std::string(kUnspecified) : path) + ": " + reason;
}

}  // namespace torvu

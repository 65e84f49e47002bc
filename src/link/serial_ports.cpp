#include "link/serial_ports.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/settings_store.h"

namespace torvu {

namespace fs = std::filesystem;

SerialPortInfo DescribePort(int port, const std::string& path, const std::string& byIdFolder) {
  SerialPortInfo info;
  info.port = port;
  info.path = path;
  std::error_code error;
  if (path.empty()) return info;
  info.present = fs::exists(path, error);
  if (!info.present) return info;
  const fs::path device = fs::canonical(path, error);
  if (error) return info;
  if (device != fs::path(path)) info.device = device.string();
  for (const fs::directory_entry& entry : fs::directory_iterator(byIdFolder, error)) {
    std::error_code linkError;
    if (fs::canonical(entry.path(), linkError) == device && !linkError) {
      if (entry.path() != fs::path(path)) info.byId = entry.path().string();
      break;
    }
  }
  return info;
}

std::vector<SerialPortInfo> DescribePorts(const SettingsStore& settings, int count, const std::string& byIdFolder) {
  std::vector<SerialPortInfo> ports;
  for (int port = 1; port <= count; ++port) ports.push_back(DescribePort(port, settings.PortPath(port), byIdFolder));
  return ports;
}

std::string OpenFailureText(const std::string& path, int error) {
  std::string reason;
  switch (error) {
    case EACCES:
    case EPERM:
      reason = std::string(std::strerror(error)) +
               " (the user needs to be in the dialout group: sudo usermod -aG dialout $USER, then log in again)";
      break;
    case EBUSY:
    case EWOULDBLOCK:
      reason = "busy: used by another program";
      break;
    case ENOTTY: reason = "not a serial port"; break;
    case EINVAL:
      reason = "the device refuses the line settings";
      break;
    default: reason = std::strerror(error); break;
  }
  return (path.empty() ? std::string(kUnspecified) : path) + ": " + reason;
}

}  // namespace torvu

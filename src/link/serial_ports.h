// What stands behind a port number on this machine: the device path the settings' port table
// (or the built-in mapping) gives, whether that device is there, and the stable name the
// system gives a USB adapter under /dev/serial/by-id. Also the line that tells a person why a
// port could not be opened.
#pragma once

#include <string>
#include <vector>

namespace torvu {

class SettingsStore;

struct SerialPortInfo {
  int port = 0;          // 1 = COM1
  std::string path;      // as the port table names it (may itself be a by-id name)
  bool present = false;  // the device exists
  std::string device;    // the device node the path leads to, when it is a link
  std::string byId;      // /dev/serial/by-id/... for the same device, when there is one
};

// COM1 to COM16 (or `count` ports from COM1); on Windows also every higher port the system has.
inline constexpr int kListedPorts = 16;
std::vector<SerialPortInfo> DescribePorts(const SettingsStore& settings, int count = kListedPorts,
                                          const std::string& byIdFolder = "/dev/serial/by-id");
SerialPortInfo DescribePort(int port, const std::string& path, const std::string& byIdFolder = "/dev/serial/by-id");

// How the settings' port table maps a number to a device here: example lines for the
// section [Ports].
std::string PortTableExample();

// "<path>: <reason>" for an errno value from opening a port, with a hint where the person can
// do something about it (the dialout group, another program holding the port).
std::string OpenFailureText(const std::string& path, int error);

}  // namespace torvu

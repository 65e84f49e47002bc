/*
 * Tells what stands behind each port number: DescribePort resolves a configured path to the device
 * node it leads to and looks for an entry under the by-id folder that reaches the same node, and
 * DescribePorts does this for ports 1 to `count` in order. Every filesystem call takes an
 * error_code, so a missing device or folder leaves fields at their defaults and never throws.
 * OpenFailureText turns an errno from opening a port into one "<path>: <reason>" line.
 */
#include "link/serial_ports.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/messages.h"
#include "app/settings_store.h"

namespace torvu {

namespace fs = std::filesystem;

SerialPortInfo DescribePort(int port, const std::string& path, const std::string& byIdFolder) {
  SerialPortInfo info;
  info.port = port;
  info.path = path;
  std::error_code error;
  // An empty path (no mapping) is reported as not present, without touching the filesystem.
  if (path.empty()) return info;
  info.present = fs::exists(path, error);
  if (!info.present) return info;
  const fs::path device = fs::canonical(path, error);
  if (error) return info;
  // `device` stays empty when the path already is the canonical node, e.g. /dev/ttyUSB0 given
  // directly.
  if (device != fs::path(path)) info.device = device.string();
  // When the by-id folder is missing, the error-code iterator is the end iterator, so `byId`
  // simply stays empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(byIdFolder, error)) {
    std::error_code linkError;
    // The first entry that resolves to the same node ends the search; when that entry is the path
    // itself (the table already names the by-id link), nothing is recorded.
    if (fs::canonical(entry.path(), linkError) == device && !linkError) {
      if (entry.path() != fs::path(path)) info.byId = entry.path().string();
      break;
    }
  }
  return info;
}

std::vector<SerialPortInfo> DescribePorts(const SettingsStore& settings, int count, const std::string& byIdFolder) {
  std::vector<SerialPortInfo> ports;
  // Port numbers start at 1, so a `count` of 0 or less yields an empty list.
  for (int port = 1; port <= count; ++port) ports.push_back(DescribePort(port, settings.PortPath(port), byIdFolder));
  return ports;
}

std::string PortTableExample() {
  return "  COM1=/dev/serial/by-id/usb-...  (or /dev/ttyUSB0, /dev/ttyACM0, ...)\n";
}

std::string OpenFailureText(const std::string& path, int error) {
  // The reasons a person meets most are in both languages; any other is the system's text.
  std::string reason;
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      reason = InLanguage("No such file or directory",
                          "\u041D\u0435\u0442 \u0442\u0430\u043A\u043E\u0433\u043E \u0444\u0430\u0439\u043B\u0430 "
                          "\u0438\u043B\u0438 \u043A\u0430\u0442\u0430\u043B\u043E\u0433\u0430");
      break;
    case EACCES:
    case EPERM:
      reason = InLanguage(
          "Permission denied (the user needs to be in the dialout group: sudo usermod -aG dialout $USER, then log in "
          "again)",
          "\u0414\u043E\u0441\u0442\u0443\u043F \u0437\u0430\u043F\u0440\u0435\u0449\u0451\u043D "
          "(\u043F\u043E\u043B\u044C\u0437\u043E\u0432\u0430\u0442\u0435\u043B\u044C "
          "\u0434\u043E\u043B\u0436\u0435\u043D \u0431\u044B\u0442\u044C \u0432 \u0433\u0440\u0443\u043F\u043F\u0435 "
          "dialout: sudo usermod -aG dialout $USER, \u0437\u0430\u0442\u0435\u043C "
          "\u0432\u043E\u0439\u0442\u0438 \u0437\u0430\u043D\u043E\u0432\u043E)");
      break;
    case EBUSY:
    // EWOULDBLOCK shares the "held by another program" text with EBUSY.
    case EWOULDBLOCK:
      reason = InLanguage("busy: used by another program",
                          "\u0437\u0430\u043D\u044F\u0442: \u0438\u0441\u043F\u043E\u043B\u044C\u0437\u0443\u0435\u0442\u0441\u044F "
                          "\u0434\u0440\u0443\u0433\u043E\u0439 \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u043E\u0439");
      break;
    case ENOTTY:
      reason = InLanguage("not a serial port",
                          "\u043D\u0435 \u043F\u043E\u0441\u043B\u0435\u0434\u043E\u0432\u0430\u0442\u0435\u043B\u044C\u043D\u044B\u0439 "
                          "\u043F\u043E\u0440\u0442");
      break;
    default: reason = std::strerror(error); break;
  }
  // The kUnspecified text stands in for a port with no path, so the line never starts with ": ".
  return (path.empty() ? std::string(kUnspecified) : path) + ": " + reason;
}

}  // namespace torvu

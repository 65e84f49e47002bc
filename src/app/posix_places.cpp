// Where the program keeps things on a POSIX system: the settings under the XDG configuration
// folder, port numbers mapped to the usual Linux device names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/settings_store.h"
#include "app/system_files.h"

namespace torvu {

std::filesystem::path SettingsStore::DefaultPath() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = ".config";
  }
  return base / "TORVU" / "torvu.ini";
}

std::string DefaultPortPath(int port) {
  if (port <= 0) return {};
  if (port <= 4) return "/dev/ttyUSB" + std::to_string(port - 1);
  if (port <= 8) return "/dev/ttyACM" + std::to_string(port - 5);
  return "/dev/ttyS" + std::to_string(port - 9);
}

int OpenForReading(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

const char* NullDevice() { return "/dev/null"; }

}  // namespace torvu

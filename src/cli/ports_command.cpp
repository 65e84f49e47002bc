// torvu-cli ports: which device each COM number stands for on this machine.
#include <cstdio>
#include <string>

#include "app/settings_store.h"
#include "app/system_files.h"
#include "cli/commands.h"
#include "cli/json_lines.h"
#include "link/serial_ports.h"

namespace torvu {

// Lists every port that DescribePorts returns and marks the one stored in the connection settings.
// With --json it writes one "port" object per port and no footer.
int RunPortsCommand(const GlobalOptions& options, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("'ports' takes no arguments");
  const SettingsStore settings(SettingsStore::DefaultPath());
  // Each port number is compared with chosen, so the stored port gets "* " in text and stored true
  // in JSON.
  const int chosen = settings.ReadConnect().com;
  for (const SerialPortInfo& port : DescribePorts(settings)) {
    const std::string name = "COM" + std::to_string(port.port);
    if (options.json) {
      JsonObject("port").Add("port", name).Add("path", port.path).Add("device", port.device).Add("present", port.present)
          .Add("by_id", port.byId).Add("stored", port.port == chosen).Write(stdout);
      continue;
    }
    std::string line = (port.port == chosen ? "* " : "  ") + name;
    // Pads the name to six columns, with at least one space: "COM3" gets 2 spaces, "COM123456"
    // gets 1.
    line.append(name.size() < 6 ? 6 - name.size() : 1, ' ');
    line += port.path;
    if (!port.device.empty()) line += " -> " + port.device;
    line += port.present ? "  present" : "  not present";
    if (!port.byId.empty()) line += "  " + port.byId;
    std::fprintf(stdout, "%s\n", line.c_str());
  }
  // JSON output stops here, so standard output holds only JSON lines.
  if (options.json) return 0;
  std::fprintf(stdout, "\n* the stored port. Map a number to a device in %s, section [Ports]:\n%s",
              Utf8FromPath(settings.path()).c_str(), PortTableExample().c_str());
  return 0;
}

}  // namespace torvu

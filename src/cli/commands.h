// The commands of torvu-cli. Each returns the process exit status: 0 success, 1 the operation
// failed, was cancelled or refused, 2 a usage error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvu {

// Options that come before (or among) the command's own arguments.
struct GlobalOptions {
  std::optional<std::string> port;  // "COM<n>" or a device path
  std::optional<int> speed;         // 0, 1, 2
  std::optional<std::string> device;
  std::optional<std::string> project;
  std::optional<bool> russian;
  std::optional<bool> answer;  // --yes / --no
};

// devices [--verbose | --fuses NAME]
int RunDevicesCommand(const std::vector<std::string>& args);

// convert [--yes | --no] IN OUT
int RunConvertCommand(const std::vector<std::string>& args);

// ports: COM1 to COM16, the device each stands for, whether it is there, its by-id name.
int RunPortsCommand(const std::vector<std::string>& args);

// The commands that talk to the board; false from `known` when `command` is not one of them.
bool IsDeviceCommand(const std::string& command);
int RunDeviceCommand(const GlobalOptions& options, const std::string& command, const std::vector<std::string>& args);

// A usage error: one line on standard error, status 2.
int UsageError(const std::string& reason);

}  // namespace torvu

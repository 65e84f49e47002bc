// The commands of torvu-cli. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace torvu {

// devices [--verbose | --fuses NAME]
int RunDevicesCommand(const std::vector<std::string>& args);

// convert [--yes | --no] IN OUT
int RunConvertCommand(const std::vector<std::string>& args);

}  // namespace torvu

// serve in a build without the service library (the Windows build: Debian has no HTTP library
// built for it).
#include <cstdio>

#include "cli/commands.h"

namespace torvu {

int RunServeCommand(const GlobalOptions&, const std::vector<std::string>&) {
  std::fprintf(stderr, "torvu-cli: 'serve' is not in this build\n");
  return 2;
}

}  // namespace torvu

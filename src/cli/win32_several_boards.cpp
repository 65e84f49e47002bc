// Several boards at once are not built for Windows yet: each board's text goes out through a
// stream of its own, which this build cannot make.
#include "cli/commands.h"

namespace torvu {

int RunOnSeveralBoards(const GlobalOptions&, const std::vector<std::string>&, const std::string&,
                       const std::vector<std::string>&, const BoardCommand&) {
  return UsageError("several boards at once are not built for Windows yet: give one --port or --board");
}

}  // namespace torvu

// On POSIX the arguments are bytes as the shell gave them, and the terminal shows UTF-8.
#include "cli/console.h"

namespace torvu {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace torvu

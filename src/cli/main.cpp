// torvu-cli: the operations of TORVU without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: torvu-cli COMMAND [ARGS]\n"
               "commands:\n"
               "  devices               the supported parts, one a line, in list order\n"
               "  devices --verbose     the same with every catalogue field, tab-separated\n"
               "  devices --fuses NAME  the lock and fuse bit model of a part\n"
               "  convert IN OUT        loads IN (Intel HEX or binary) and writes OUT: Intel HEX\n"
               "                        for .hex and .eep, binary for any other name\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    PrintUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "devices") return torvu::RunDevicesCommand(args);
  if (command == "convert") return torvu::RunConvertCommand(args);
  std::fprintf(stderr, "torvu-cli: unknown command '%s'\n", command.c_str());
  PrintUsage(stderr);
  return 2;
}

// On Windows the narrow argv is in the system's code page, which cannot hold every file name:
// the arguments are taken from the UTF-16 command line instead. Texts go out as UTF-8, and the
// console is told so.
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include "app/win32_text.h"
#include "cli/console.h"

namespace torvu {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv + 1, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace torvu

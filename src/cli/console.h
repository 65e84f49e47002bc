// What torvu-cli gets from the system it runs on before anything else: its arguments as UTF-8
// text (Windows hands a program its command line in UTF-16) and a console that shows UTF-8.
#pragma once

#include <string>
#include <vector>

namespace torvu {

// The arguments after the program's name, each as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace torvu

// The program's command line: an optional project path and the automatic-programming option.
#pragma once

#include <string>
#include <string_view>

namespace torvu {

inline constexpr const char* kAutoProgramOption = "-autoprogram";
inline constexpr const char* kQuietAutoProgramOption = "-quietautoprogram";
// "torvu -station PROJECT": the window opens straight into the production station.
inline constexpr const char* kStationOption = "-station";

struct CommandLineRequest {
  std::string projectPath;  // the path in effect: from the command line, else the one given
  std::string option;       // the text after the quoted path, as written
  bool autoProgram = false;  // "-autoprogram" or "-quietautoprogram" with a project
  bool quiet = false;        // "-quietautoprogram"
  bool station = false;      // "-station PROJECT": the station on that project
};

// The text the parser sees, rebuilt from argv: the program path in double quotes, the first
// argument in double quotes after one blank, and every further argument after one blank.
// So a single argument that holds a path and an option is one project path.
std::string RebuildCommandLine(int argc, const char* const* argv);

// Parses the whole command line text, program path first. `projectPath` is the path in
// effect before (the most recent project or "[Unspecified]"); a path on the command line
// replaces it. The option counts only with a project path other than "[Unspecified]" and
// only when it is exactly "-autoprogram" or "-quietautoprogram". "-station" as the first
// argument makes the rest the project path and asks for the station.
CommandLineRequest ParseCommandLine(std::string_view text, std::string_view projectPath);

}  // namespace torvu

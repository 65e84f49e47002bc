#include "app/command_line.h"

#include "app/settings_store.h"

namespace torvu {

std::string RebuildCommandLine(int argc, const char* const* argv) {
  std::string text = "\"";
  if (argc > 0 && argv[0]) text += argv[0];
  text += '"';
  for (int i = 1; i < argc; ++i) {
    text += ' ';
    if (i == 1) {
      text += '"';
      text += argv[i];
      text += '"';
    } else {
      text += argv[i];
    }
  }
  return text;
}

CommandLineRequest ParseCommandLine(std::string_view text, std::string_view projectPath) {
  CommandLineRequest request;
  request.projectPath = std::string(projectPath);

  // Skip the program path.
  std::string_view rest;
  if (!text.empty() && text.front() == '"') {
    const size_t close = text.find('"', 1);
    if (close == std::string_view::npos) {
      rest = {};
    } else {
      // The closing quote and the character after it (normally a blank), unless the text
      // ends at the quote.
      size_t next = close + 1;
      if (next < text.size()) ++next;
      rest = text.substr(next);
    }
  } else {
    const size_t blank = text.find(' ');
    rest = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
  }

  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) {
      request.projectPath = std::string(rest.substr(1));
    } else {
      request.projectPath = std::string(rest.substr(1, close - 1));
      // The option starts two characters after the closing quote.
      if (rest.size() - close - 1 >= 2) request.option = std::string(rest.substr(close + 2));
    }
  } else if (!rest.empty()) {
    request.projectPath = std::string(rest);  // an unquoted path takes the rest, option and all
  }

  // "-station PROJECT": the option came first, the path after it.
  if (request.projectPath == kStationOption && !request.option.empty()) {
    request.projectPath = request.option;
    request.option.clear();
    request.station = true;
    return request;
  }

  if (request.projectPath != kUnspecified) {
    if (request.option == kAutoProgramOption) {
      request.autoProgram = true;
    } else if (request.option == kQuietAutoProgramOption) {
      request.autoProgram = true;
      request.quiet = true;
    }
  }
  return request;
}

}  // namespace torvu

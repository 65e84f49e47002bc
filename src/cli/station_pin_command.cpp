// torvu-cli station-pin: sets the PIN that guards leaving the window's production station, or
// clears it. The PIN is read from standard input (without echo on a terminal) and only its
// salted hash is written to the settings, section [Station], key Pin.
#ifndef _WIN32
#include <termios.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/settings_store.h"
#include "app/system_files.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "operations/station_settings.h"

namespace torvu {

namespace {

// One line of standard input; the terminal does not show what is typed. Nothing at the end of
// the input or after a signal.
std::optional<std::string> ReadPin(const char* prompt) {
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  if (terminal) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
  }
#ifndef _WIN32
  termios saved{};
  const bool quiet = terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios hidden = saved;
    hidden.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
  }
#endif
  std::string line;
  const LineRead read = ReadLineUnlessInterrupted(STDIN_FILENO, line);
#ifndef _WIN32
  if (quiet) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
#endif
  if (terminal) std::fputc('\n', stderr);
  if (read != LineRead::Line) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int RunStationPinCommand(const std::vector<std::string>& args) {
  SettingsStore settings(SettingsStore::DefaultPath());
  const std::string shown = Utf8FromPath(settings.path());
  if (args.size() == 1 && args[0] == "--clear") {
    if (!settings.WriteString(kStationSection, "Pin", "")) {
      std::fprintf(stderr, "error: station-pin: %s cannot be written\n", shown.c_str());
      return 1;
    }
    std::fprintf(stderr, "station-pin: leaving the station asks only for confirmation (%s)\n", shown.c_str());
    return 0;
  }
  if (!args.empty()) return UsageError("'station-pin' takes nothing or --clear");
  InstallInterruptHandlers();
  const std::optional<std::string> pin = ReadPin("New station PIN: ");
  if (!pin || pin->empty()) {
    std::fputs("error: station-pin: no PIN given; nothing was changed\n", stderr);
    return 1;
  }
  if (::isatty(STDIN_FILENO) != 0) {
    const std::optional<std::string> again = ReadPin("The same PIN again: ");
    if (!again || *again != *pin) {
      std::fputs("error: station-pin: the two PINs differ; nothing was changed\n", stderr);
      return 1;
    }
  }
  if (!settings.WriteString(kStationSection, "Pin", HashPin(*pin))) {
    std::fprintf(stderr, "error: station-pin: %s cannot be written\n", shown.c_str());
    return 1;
  }
  std::fprintf(stderr, "station-pin: the PIN's salted hash is in %s, section [Station]\n", shown.c_str());
  return 0;
}

}  // namespace torvu

// Several boards at once: torvu-cli's face of the station (operations/station.h), which gives
// every board a worker thread and a Workbench of its own, all started together. A board's text
// goes out line by line with its port in front (JSON events carry the port instead), a fault on
// one board leaves the others alone, Ctrl-C cancels every board as the Cancel button does, one
// prompt on the terminal asks for each next round of parts, and a summary table ends the run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/json_lines.h"
#include "operations/station.h"

namespace torvu {

namespace {

// The real streams are shared by the workers: one whole line at a time.
std::mutex s_lineMutex;

// A stream that hands complete lines to `target` with `prefix` in front.
class PrefixedStream {
 public:
  PrefixedStream(std::FILE* target, std::string prefix) : m_target(target), m_prefix(std::move(prefix)) {
    cookie_io_functions_t io{};
    io.write = [](void* self, const char* bytes, size_t size) -> ssize_t {
      static_cast<PrefixedStream*>(self)->Take(bytes, size);
      return static_cast<ssize_t>(size);
    };
    io.close = [](void* self) -> int {
      static_cast<PrefixedStream*>(self)->Flush();
      return 0;
    };
    m_file = fopencookie(this, "w", io);
    if (m_file != nullptr) setvbuf(m_file, nullptr, _IOLBF, 0);
  }
  ~PrefixedStream() {
    if (m_file != nullptr) std::fclose(m_file);
  }
  PrefixedStream(const PrefixedStream&) = delete;
  PrefixedStream& operator=(const PrefixedStream&) = delete;

  std::FILE* file() const { return m_file != nullptr ? m_file : m_target; }

 private:
  void Take(const char* bytes, size_t size) {
    m_pending.append(bytes, size);
    for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
      Emit(m_pending.substr(0, end));
      m_pending.erase(0, end + 1);
    }
  }
  void Flush() {
    if (!m_pending.empty()) Emit(m_pending);
    m_pending.clear();
  }
  void Emit(const std::string& line) {
    const std::string text = m_prefix + line + "\n";
    std::lock_guard lock(s_lineMutex);
    std::fwrite(text.data(), 1, text.size(), m_target);
    std::fflush(m_target);
  }

  std::FILE* m_target;
  std::string m_prefix;
  std::string m_pending;
  std::FILE* m_file = nullptr;
};

// The prompt between rounds: on the real standard error without a port in front; the boards
// are all waiting, so no line comes between. True when every board goes on.
bool AskNextRound(std::FILE* prompt, int round, int boards) {
  {
    std::lock_guard lock(s_lineMutex);
    std::fprintf(prompt, "Round %d: put the next part on each of the %d board(s) and press Enter (q and Enter to stop): ",
                 round, boards);
    std::fflush(prompt);
  }
  std::string line;
  if (ReadLineUnlessInterrupted(STDIN_FILENO, line) != LineRead::Line) {
    std::lock_guard lock(s_lineMutex);
    std::fputc('\n', prompt);
    return false;
  }
  return line.empty() || (line[0] != 'q' && line[0] != 'Q');
}

}  // namespace

bool IsReadingCommand(const std::string& command) {
  return command == "read-flash" || command == "read-eeprom" || command == "backup";
}

int RunOnSeveralBoards(const GlobalOptions& options, const std::vector<std::string>& ports, const std::string& command,
                       const std::vector<std::string>& args, const BoardCommand& run) {
  InstallInterruptHandlers();  // once, before the workers wait on it
  Station::Callbacks callbacks;
  callbacks.nextRound = [](int round, int boards) { return AskNextRound(stderr, round, boards); };
  Station station(ports, SettingsStore::DefaultPath(), callbacks);
  // A reading command writes one file per board.
  const bool reading = IsReadingCommand(command) && !args.empty();
  if (reading) station.SetReadFile(args.back());
  station.Start([&](StationBoard& board) {
    GlobalOptions own = options;
    own.port = board.port();
    own.board.reset();
    std::vector<std::string> ownArgs = args;
    if (!board.file().empty()) ownArgs.back() = board.file();
    const std::string prefix = options.json ? "" : "[" + board.port() + "] ";
    PrefixedStream out(stdout, prefix);
    PrefixedStream err(stderr, prefix);
    const BoardSink sink{out.file(), err.file(), board.port(), &board};
    const int status = run(sink, own, command, ownArgs);
    std::fflush(out.file());
    std::fflush(err.file());
    return status;
  });
  // Ctrl-C (SIGTERM, SIGHUP) cancels every board.
  constexpr int kPollMs = 20;
  while (!station.WaitFor(std::chrono::milliseconds(station.cancelled() ? kPollMs : 0))) {
    if (!station.cancelled() && WaitForInterrupt(kPollMs)) station.Cancel();
  }
  if (Interrupted()) station.Cancel();

  const std::vector<BoardResult> results = station.results();
  const int failed = station.failed();
  if (options.json) {
    for (const BoardResult& result : results) {
      JsonObject event("board-result");
      event.Add("port", result.port).Add("serial", result.serial).Add("part", result.part);
      if (command == "autoprogram") event.Add("parts-done", result.partsDone);
      if (!result.file.empty()) event.Add("file", result.file);
      event.Add("exit", result.status).Add("milliseconds", static_cast<int64_t>(result.seconds * 1000)).Write(stdout);
    }
  } else {
    size_t width = 4;
    for (const BoardResult& result : results) width = std::max(width, result.port.size());
    // autoprogram also says how many parts each board programmed.
    const bool parts = command == "autoprogram";
    std::fprintf(stdout, "\n%-*s  %-14s  %-16s  %-9s  %s%s%s\n", static_cast<int>(width), "port", "board serial", "part",
                 "result", parts ? "parts  " : "", "time", reading ? "   file" : "");
    for (const BoardResult& result : results) {
      // A board that did not succeed in a run that was cancelled counts as cancelled.
      const char* outcome = result.outcome == BoardOutcome::Ok ? "ok" : station.cancelled() ? "cancelled" : "failed";
      char done[24] = "";
      if (parts) std::snprintf(done, sizeof done, "%-5d  ", result.partsDone);
      std::fprintf(stdout, "%-*s  %-14s  %-16s  %-9s  %s%.1f s%s%s\n", static_cast<int>(width), result.port.c_str(),
                   result.serial.empty() ? "-" : result.serial.c_str(), result.part.empty() ? "-" : result.part.c_str(),
                   outcome, done, result.seconds, reading ? "  " : "", result.file.c_str());
    }
    std::fprintf(stdout, "%zu board(s), %d failed, %.1f s in all\n", results.size(), failed, station.seconds());
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace torvu

// Several boards at once: one worker thread per board, each with a Workbench of its own (its
// own board context, connection and images), all started together. A board's text goes out
// line by line with its port in front (JSON events carry the port instead), a fault on one
// board leaves the others alone, Ctrl-C cancels every board as the Cancel button does, and a
// summary table ends the run.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/json_lines.h"
#include "cli/streams.h"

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

// A board's short name for its files: the last part of its path ("ttyUSB0", "3" for
// /dev/pts/3 gives "pts-3").
std::string ShortName(const std::string& port) {
  const std::filesystem::path path(port);
  std::string name = path.filename().string();
  const std::string parent = path.parent_path().filename().string();
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && !parent.empty()) {
    name = parent + "-" + name;
  }
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '-';
  }
  return name.empty() ? "board" : name;
}

// Each board's short name for its files, one a port and no two alike (also not by case, as a
// Windows or macOS folder compares them): ports whose last parts agree ("d1/tty" and "d2/tty")
// are named by their whole path ("d1-tty", "d2-tty"); what still agrees gets the board's place
// in the list behind it. Two boards never write one file.
std::vector<std::string> BoardFileNames(const std::vector<std::string>& ports) {
  const auto folded = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const auto count = [&folded](const std::vector<std::string>& names, const std::string& name) {
    return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return folded(n) == folded(name); });
  };
  std::vector<std::string> names;
  for (const std::string& port : ports) names.push_back(ShortName(port));
  std::vector<std::string> longer = names;
  for (size_t i = 0; i < ports.size(); ++i) {
    if (count(names, names[i]) < 2) continue;
    std::string whole = ports[i];
    for (char& c : whole) {
      if (c == '/' || c == '\\' || c == ' ' || c == ':') c = '-';
    }
    whole.erase(0, whole.find_first_not_of('-'));
    if (!whole.empty()) longer[i] = whole;
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    if (count(longer, longer[i]) < 2) continue;
    longer[i] += "-" + std::to_string(i + 1);
  }
  // A number put behind a name may make it equal to another board's name ("a-2" beside "a"
  // twice): count on until it is alone.
  for (size_t i = 0; i < ports.size(); ++i) {
    for (int extra = 1; count(longer, longer[i]) > 1; ++extra) longer[i] += "-" + std::to_string(extra);
  }
  return longer;
}

// `file` with `name` before its extension: "flash.hex" and "ttyUSB0" give "flash-ttyUSB0.hex".
std::string FileForBoard(const std::string& file, const std::string& name) {
  const std::filesystem::path path(file);
  std::filesystem::path out = path.parent_path() / (path.stem().string() + "-" + name + path.extension().string());
  return out.string();
}

// Rounds of autoprogram --parts/--repeat across the boards: every board still running programs
// its part, then one prompt asks the person for the next round, and every board gets the same
// answer. A board whose part failed (or that was refused) leaves; the others go on.
class Rounds {
 public:
  Rounds(int boards, std::FILE* prompt) : m_running(boards), m_prompt(prompt) {}

  // A board ended its part of the round before `round`: true when it programs another.
  bool Next(int round) {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    const int asked = m_asked;
    while (m_asked == asked) {
      if (!m_asking && m_waiting == m_running) {
        // Every board still running waits: the last one to see it asks.
        m_asking = true;
        const int boards = m_running;
        lock.unlock();
        const bool next = Ask(round, boards);
        lock.lock();
        m_answer = next;
        m_waiting = 0;
        m_asking = false;
        ++m_asked;
        m_changed.notify_all();
        break;
      }
      m_changed.wait(lock);
    }
    return m_answer;
  }

  // A board is done: its parts ended, failed or were refused.
  void Leave() {
    std::lock_guard lock(m_mutex);
    --m_running;
    m_changed.notify_all();
  }

 private:
  // The prompt goes to the real standard error without a port in front; the boards are all
  // waiting, so no line comes between.
  bool Ask(int round, int boards) {
    {
      std::lock_guard lock(s_lineMutex);
      std::fprintf(m_prompt, "Round %d: put the next part on each of the %d board(s) and press Enter (q and Enter to stop): ",
                   round, boards);
      std::fflush(m_prompt);
    }
    std::string line;
    if (ReadLineUnlessInterrupted(STDIN_FILENO, line) != LineRead::Line) {
      std::lock_guard lock(s_lineMutex);
      std::fputc('\n', m_prompt);
      return false;
    }
    return line.empty() || (line[0] != 'q' && line[0] != 'Q');
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_running;      // boards still in the rounds
  int m_waiting = 0;  // of them, those that ended their part of this round
  int m_asked = 0;    // prompts answered so far
  bool m_asking = false;
  bool m_answer = false;
  std::FILE* m_prompt;
};

struct Worker {
  std::string port;
  std::string file;    // the file a reading command writes for this board; empty for others
  std::string serial;  // the board's own number, "12 34 56 78 9A"
  WorkerReport report;
  int status = 1;
  double seconds = 0;
};

}  // namespace

bool IsReadingCommand(const std::string& command) { return command == "read-flash" || command == "read-eeprom"; }

int RunOnSeveralBoards(const GlobalOptions& options, const std::vector<std::string>& ports, const std::string& command,
                       const std::vector<std::string>& args, const BoardCommand& run) {
  InstallInterruptHandlers();  // once, before the workers wait on it
  std::vector<Worker> workers(ports.size());
  std::vector<std::thread> threads;
  Rounds rounds(static_cast<int>(ports.size()), Err());
  const std::vector<std::string> fileNames = BoardFileNames(ports);
  const bool reading = IsReadingCommand(command) && !args.empty();
  const auto started = std::chrono::steady_clock::now();
  for (size_t i = 0; i < ports.size(); ++i) {
    workers[i].port = ports[i];
    // A reading command writes one file per board.
    if (reading) workers[i].file = FileForBoard(args.back(), fileNames[i]);
    threads.emplace_back([&, i] {
      Worker& worker = workers[i];
      GlobalOptions own = options;
      own.port = worker.port;
      own.board.reset();
      std::vector<std::string> ownArgs = args;
      if (!worker.file.empty()) ownArgs.back() = worker.file;
      const std::string prefix = options.json ? "" : "[" + worker.port + "] ";
      PrefixedStream out(Out(), prefix);
      PrefixedStream err(Err(), prefix);
      const auto begin = std::chrono::steady_clock::now();
      worker.serial = BoardSerialAt(worker.port);
      worker.report.nextRound = [&rounds](int round) { return rounds.Next(round); };
      {
        ThreadStreams streams(out.file(), err.file(), worker.port.c_str(), &worker.report);
        worker.status = run(own, command, ownArgs);
        std::fflush(out.file());
        std::fflush(err.file());
      }
      rounds.Leave();
      worker.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  int failed = 0;
  for (const Worker& worker : workers) failed += worker.status == 0 ? 0 : 1;
  if (options.json) {
    for (const Worker& worker : workers) {
      JsonObject event("board-result");
      event.Add("port", worker.port).Add("serial", worker.serial).Add("part", worker.report.part);
      if (command == "autoprogram") event.Add("parts-done", worker.report.partsDone);
      if (!worker.file.empty()) event.Add("file", worker.file);
      event.Add("exit", worker.status).Add("milliseconds", static_cast<int64_t>(worker.seconds * 1000)).Write();
    }
  } else {
    size_t width = 4;
    for (const Worker& worker : workers) width = std::max(width, worker.port.size());
    // autoprogram also says how many parts each board programmed.
    const bool parts = command == "autoprogram";
    std::fprintf(Out(), "\n%-*s  %-14s  %-16s  %-9s  %s%s%s\n", static_cast<int>(width), "port", "board serial", "part",
                 "result", parts ? "parts  " : "", "time", reading ? "   file" : "");
    for (const Worker& worker : workers) {
      const char* result = worker.status == 0 ? "ok" : Interrupted() ? "cancelled" : "failed";
      char done[24] = "";
      if (parts) std::snprintf(done, sizeof done, "%-5d  ", worker.report.partsDone);
      std::fprintf(Out(), "%-*s  %-14s  %-16s  %-9s  %s%.1f s%s%s\n", static_cast<int>(width), worker.port.c_str(),
                   worker.serial.empty() ? "-" : worker.serial.c_str(),
                   worker.report.part.empty() ? "-" : worker.report.part.c_str(), result, done, worker.seconds,
                   reading ? "  " : "", worker.file.c_str());
    }
    std::fprintf(Out(), "%zu board(s), %d failed, %.1f s in all\n", workers.size(), failed, wall);
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace torvu

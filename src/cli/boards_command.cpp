// boards: every programmer board this host can reach, with its own serial number; and
// --board SERIAL, which finds the port of the board that answers with that number.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "app/system_files.h"
#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/json_lines.h"
#include "link/serial_ports.h"
#include "operations/workbench.h"

namespace torvu {

namespace {

namespace fs = std::filesystem;

constexpr const char* kByIdFolder = "/dev/serial/by-id";

struct Candidate {
  std::string port;  // "COM3", or the by-id path for a device the port table does not name
  std::string path;  // what is opened
  std::string byId;
};

struct FoundBoard {
  Candidate where;
  std::string version;
  std::optional<std::array<uint8_t, 5>> serial;
};

// The ports of the settings' port table that are there, then the by-id names of devices none
// of them leads to.
std::vector<Candidate> Candidates(const SettingsStore& settings) {
  std::vector<Candidate> candidates;
  std::set<fs::path> devices;
  for (const SerialPortInfo& port : DescribePorts(settings)) {
    if (!port.present) continue;
    std::error_code error;
    const fs::path device = fs::canonical(port.path, error);
    if (error || !devices.insert(device).second) continue;
    candidates.push_back({"COM" + std::to_string(port.port), port.path, port.byId});
  }
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kByIdFolder, error)) {
    std::error_code linkError;
    const fs::path device = fs::canonical(entry.path(), linkError);
    if (linkError || !devices.insert(device).second) continue;
    candidates.push_back({entry.path().string(), entry.path().string(), entry.path().string()});
  }
  return candidates;
}

// Asks the board at `where` for its version and serial number without a word on the terminal:
// nothing when no board answers there.
std::optional<FoundBoard> Probe(const Candidate& where, SettingsStore& settings) {
  std::FILE* quiet = std::fopen(NullDevice(), "w");
  if (quiet == nullptr) return std::nullopt;
  std::optional<FoundBoard> found;
  {
    CliUserInterface ui(false, quiet, quiet, stdin);
    Workbench bench(ui, settings);
    bench.SetPortPath(where.path);
    std::array<uint8_t, 5> serial{};
    std::string version;
    OperationContext& context = bench.context();
    if (context.connection.ReadBoardInfo(context.portNumber(), &serial, &version, false)) {
      found = FoundBoard{where, version, std::nullopt};
      if (context.connection.serialRead()) found->serial = serial;
    }
  }
  std::fclose(quiet);
  return found;
}

std::string SerialText(const std::array<uint8_t, 5>& serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X", serial[0], serial[1], serial[2], serial[3], serial[4]);
  return text;
}

}  // namespace

std::optional<std::array<uint8_t, 5>> ParseBoardSerial(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ':' || c == '-') continue;
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    digits += c;
  }
  if (digits.size() != 10) return std::nullopt;
  std::array<uint8_t, 5> serial{};
  for (size_t i = 0; i < 5; ++i) serial[i] = static_cast<uint8_t>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
  return serial;
}

std::optional<std::string> FindBoardPort(const std::string& serial, std::FILE* err) {
  const std::optional<std::array<uint8_t, 5>> wanted = ParseBoardSerial(serial);
  SettingsStore settings(SettingsStore::DefaultPath());
  std::string searched;
  std::vector<Candidate> matches;
  // Every port is asked: two boards that answer with one number (a cloned board, a number
  // never set) would make the board a run drives a matter of which port answered first.
  for (const Candidate& candidate : Candidates(settings)) {
    searched += (searched.empty() ? "" : ", ") + candidate.port;
    const std::optional<FoundBoard> board = Probe(candidate, settings);
    if (wanted && board && board->serial == wanted) matches.push_back(candidate);
  }
  if (matches.size() == 1) return matches.front().path;
  if (matches.empty()) {
    std::fprintf(err, "error: no board answers with the serial number %s (searched: %s)\n", serial.c_str(),
                 searched.empty() ? "no port is there" : searched.c_str());
    return std::nullopt;
  }
  std::string ports;
  for (const Candidate& match : matches) {
    ports += (ports.empty() ? "" : ", ") + match.port + (match.port == match.path ? "" : " (" + match.path + ")");
  }
  std::fprintf(err, "error: %zu boards answer with the serial number %s: %s; give the port with --port instead\n",
               matches.size(), serial.c_str(), ports.c_str());
  return std::nullopt;
}

std::vector<std::string> FoundBoardPaths() {
  SettingsStore settings(SettingsStore::DefaultPath());
  std::vector<std::string> paths;
  for (const Candidate& candidate : Candidates(settings)) {
    if (Probe(candidate, settings)) paths.push_back(candidate.path);
  }
  return paths;
}

int RunBoardsCommand(const GlobalOptions& options, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("'boards' takes no arguments");
  SettingsStore settings(SettingsStore::DefaultPath());
  int count = 0;
  for (const Candidate& candidate : Candidates(settings)) {
    const std::optional<FoundBoard> board = Probe(candidate, settings);
    if (!board) continue;
    ++count;
    const std::string serial = board->serial ? SerialText(*board->serial) : "";
    if (options.json) {
      JsonObject("board").Add("port", candidate.port).Add("path", candidate.path).Add("by_id", candidate.byId)
          .Add("version", board->version).Add("serial", serial).Write(stdout);
    } else {
      std::fprintf(stdout, "%-6s  %s  serial %s  %s\n", candidate.port.c_str(), board->version.c_str(),
                  serial.empty() ? "unread" : serial.c_str(), candidate.byId.c_str());
    }
  }
  if (count == 0 && !options.json) std::fprintf(stdout, "no board found\n");
  return 0;
}

}  // namespace torvu

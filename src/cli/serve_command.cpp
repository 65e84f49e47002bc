// serve: this station as a service for the line's controller and the supervisor's browser
// (service/). The boards are the --port/--board ones, or every board `boards` finds; the
// project, the store and the unit list (--units, --units-warn) are autoprogram's. It serves
// until Ctrl-C, SIGTERM or SIGHUP, which cancel the running parts as the Cancel button does and
// wait for them to end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "app/system_files.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "operations/production_run.h"
#include "service/access.h"
#include "service/ascii_dialect.h"
#include "service/http_service.h"
#include "service/line_service.h"

namespace torvu {

namespace {

struct ServeArgs {
  std::string listen = "127.0.0.1:8080";
  std::optional<int> ascii;
  std::optional<std::string> tokenFile;
  std::string units;      // the store's unit list each part takes a row of; empty: none
  int64_t unitsWarn = 0;  // a warning event when fewer unused rows than this remain
};

std::optional<std::string> ParseArgs(const std::vector<std::string>& args, ServeArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg != "--listen" && arg != "--ascii" && arg != "--token-file" && arg != "--units" && arg != "--units-warn") {
      return "unknown argument '" + arg + "' for 'serve'";
    }
    if (i + 1 >= args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    if (arg == "--units") {
      if (value.empty()) return "--units needs a list's name";
      out.units = value;
    } else if (arg == "--units-warn") {
      char* end = nullptr;
      const long long n = std::strtoll(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 0 || n > 1000000000) return "--units-warn takes a number from 0 on";
      out.unitsWarn = n;
    } else if (arg == "--listen") {
      out.listen = value;
    } else if (arg == "--token-file") {
      out.tokenFile = value;
    } else {
      if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::atoi(value.c_str()) > 65535) {
        return "--ascii takes a port number";
      }
      out.ascii = std::atoi(value.c_str());
    }
  }
  return std::nullopt;
}

}  // namespace

int RunServeCommand(const GlobalOptions& options, const std::vector<std::string>& args) {
  ServeArgs parsed;
  if (const std::optional<std::string> error = ParseArgs(args, parsed)) return UsageError(*error);
  const std::optional<service::ListenAddress> listen = service::ParseListenAddress(parsed.listen);
  if (!listen) return UsageError("--listen takes HOST:PORT, [IPv6]:PORT or PORT, not '" + parsed.listen + "'");
  if (!options.project) return UsageError("'serve' needs --project FILE (every part is programmed from it)");
  // Without a store a unit list would change nothing: its rows are the store's.
  if (!options.store && !parsed.units.empty()) return UsageError("--units needs --store");
  if (parsed.units.empty() && parsed.unitsWarn > 0) return UsageError("--units-warn needs --units");
  // Refused before a board or the store is touched.
  if (!service::IsLoopback(listen->host) && !parsed.tokenFile) {
    std::fprintf(stderr, "error: serve: listening on %s (off loopback) needs --token-file\n", listen->host.c_str());
    return 1;
  }

  std::vector<std::string> ports = options.ports;
  for (const std::string& board : options.boards) {
    const std::optional<std::string> path = FindBoardPort(board);
    if (!path) return 1;
    ports.push_back(*path);
  }
  if (ports.empty()) ports = FoundBoardPaths();
  if (ports.empty()) {
    std::fprintf(stderr, "error: serve: no board found; give --port or --board\n");
    return 1;
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (ports[i] == ports[j]) return UsageError("the port " + ports[i] + " is given twice");
    }
  }

  try {
    std::optional<service::Token> token;
    if (parsed.tokenFile) token = service::Token::FromFile(*parsed.tokenFile);
    service::ServiceConfig config{ports, *options.project, options.store, options.station.value_or(HostName()),
                                  options.serialCounter, SettingsStore::DefaultPath(), parsed.units, parsed.unitsWarn};
    service::LineService line(config);
    service::HttpOptions http;
    http.host = listen->host;
    http.port = listen->port;
    http.token = token;
    service::HttpService web(line, http);
    const int port = web.Bind();
    service::AsciiServer::Options asciiOptions;
    asciiOptions.host = listen->host;
    asciiOptions.port = parsed.ascii.value_or(0);
    asciiOptions.token = token ? &*token : nullptr;
    service::AsciiServer ascii(line, asciiOptions);
    int asciiPort = 0;
    if (parsed.ascii) asciiPort = ascii.Bind();

    InstallInterruptHandlers();
    line.Begin();
    web.Start();
    if (parsed.ascii) ascii.Start();
    const std::string host = listen->host.find(':') != std::string::npos ? "[" + listen->host + "]" : listen->host;
    std::fprintf(stdout, "serving %zu board(s) on http://%s:%d/", ports.size(), host.c_str(), port);
    if (parsed.ascii) std::fprintf(stdout, " and the line dialect on %s:%d", host.c_str(), asciiPort);
    std::fprintf(stdout, "%s\n", token ? " (token required)" : "");
    std::fflush(stdout);

    while (!WaitForInterrupt(1000)) {
    }
    std::fprintf(stdout, "stopping: running parts are cancelled\n");
    std::fflush(stdout);
    line.Shutdown();
    ascii.Stop();
    web.Stop();
    std::fprintf(stdout, "stopped\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: serve: %s\n", e.what());
    return 1;
  }
}

}  // namespace torvu

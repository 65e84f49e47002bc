// The service's HTTP face: the JSON routes, the event stream and the dashboard's page, over
// cpp-httplib. Every request is bounded: its line and headers by the library (8 KiB a line),
// its body by `maxBody`, its reading and writing by timeouts, the event streams by their number;
// a client that sends nothing holds one of the worker threads until its read times out and holds
// no board at any time.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "production/store.h"
#include "service/access.h"

namespace httplib {
class Server;
}

namespace torvu::service {

class LineService;

struct HttpOptions {
  std::string host = "127.0.0.1";
  int port = 0;                    // 0: one the system chooses
  std::optional<Token> token;      // required off loopback
  size_t maxBody = 64 * 1024;      // the largest request body taken
  int threads = 16;                // requests served at once
  int maxStreams = 8;              // event streams open at once (each holds a thread)
  int readTimeoutSeconds = 5;      // a client that sends nothing is let go after it
};

class HttpService {
 public:
  HttpService(LineService& line, HttpOptions options);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Binds the address: the port bound. Throws std::runtime_error naming the address.
  int Bind();
  // Serves on a thread of its own until Stop.
  void Start();
  // Ends the event streams and the server, and waits for its thread.
  void Stop();

 private:
  void Routes();

  LineService& m_line;
  HttpOptions m_options;
  std::unique_ptr<httplib::Server> m_server;
  std::thread m_thread;
  std::atomic<int> m_streams{0};
  std::atomic<bool> m_stopping{false};
};

// The log query of GET /api/log from its parameters: `since` (a time as `log --since` takes it),
// `serial` (a number), `counter`; the reason when one is wrong.
struct LogRequest {
  std::optional<std::string> since;
  std::optional<std::string> serial;
  std::optional<std::string> counter;
  std::optional<std::string> limit;
};
struct ParsedLogRequest {
  production::LogQuery query;
  size_t limit = 1000;  // the newest records returned, at most
  std::string error;
};
ParsedLogRequest ParseLogRequest(const LogRequest& request);

}  // namespace torvu::service

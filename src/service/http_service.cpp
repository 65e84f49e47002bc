/*
 * Builds the station's HTTP service on cpp-httplib. The constructor sets the server's limits and
 * installs every route through Routes; Bind chooses the address and port, and Start then serves on
 * one thread until Stop. Each request first passes the pre-routing handler, which checks the token
 * or the loopback Host, refuses chunked bodies and requires JSON for every POST, before a route
 * reads or acts on the LineService and replies through Answer or Refuse. The event stream shares
 * m_streams and m_stopping with Stop, so each open stream ends within about one second of its wait
 * once Stop sets m_stopping.
 */
#include "service/http_service.h"

#include <httplib.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "service/json_texts.h"
#include "service/line_figures.h"
#include "service/line_service.h"
#include "service/page_files.h"
#include "service/sockets.h"

namespace torvu::service {

namespace {

using Json = nlohmann::ordered_json;

// Every JSON reply ends with a line end and is marked not to be cached. JsonText replaces bytes
// that are not UTF-8 instead of throwing.
void Answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(JsonText(body) + "\n", "application/json");
}

// Every error reply is one object with an "error" key, sent with the status given.
void Refuse(httplib::Response& res, int status, const std::string& reason) {
  Answer(res, status, Json{{"error", reason}});
}

// A Host header that names this host's loopback: a page of another site that a browser on this
// host was made to send here (its name rebound to 127.0.0.1) names its own.
bool HostHeaderIsLoopback(const std::string& header) {
  std::string host = header;
  if (!host.empty() && host[0] == '[') {
    host = host.substr(1, host.find(']') == std::string::npos ? std::string::npos : host.find(']') - 1);
  } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  return IsLoopback(host);
}

// Takes only plain decimal digits, so a leading '-', '+' or space is refused. Nineteen digits can
// still exceed int64, and that case is caught by ERANGE below.
bool ParseNumber(const std::string& text, int64_t& out) {
  if (text.empty() || text.size() > 19 || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  // strtoll sets errno only on an error, so errno is cleared first; otherwise a stale ERANGE would
  // refuse a valid number.
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // Text left after the digits, as in "12a", is refused.
  if (*end != '\0' || errno == ERANGE || n < 0) return false;
  out = n;
  return true;
}

Json BoardJson(const BoardView& board) {
  return Json{{"port", board.port},   {"serial", board.serial}, {"part", board.part},
              {"state", BoardStateName(board.state)}, {"job", board.job},
              {"phase", board.phase}, {"percent", board.percent}};
}

Json JobJson(const JobView& job) {
  Json boards = Json::array();
  for (const JobBoard& b : job.boards) {
    boards.push_back(Json{{"port", b.port},
                          {"serial", b.serial},
                          {"result", b.result},
                          {"exit", b.exit},
                          {"status", b.status},
                          {"steps", b.steps},
                          {"failed_step", b.failedStep},
                          {"milliseconds", b.milliseconds}});
  }
  return Json{{"job", job.id}, {"state", job.State()}, {"scan", job.scan}, {"boards", boards}};
}

// Keeps a missing parameter (nullopt) apart from one given empty, so ParseLogRequest can refuse
// "counter=" while leaving an absent counter unset.
std::optional<std::string> Param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

}  // namespace

// Checks the given parameters in the order since, serial, counter, limit and returns at the first
// wrong one, with the query only partly filled; callers must test error before using anything
// else. Absent parameters keep their defaults, including limit 1000.
ParsedLogRequest ParseLogRequest(const LogRequest& request) {
  ParsedLogRequest parsed;
  if (request.since) {
    std::string time;
    if (!production::ParseLogTime(*request.since, time)) {
      parsed.error = "since takes a UTC time as YYYY-MM-DD[THH:MM[:SS]][Z]";
      return parsed;
    }
    parsed.query.since = time;
  }
  if (request.serial) {
    int64_t serial = 0;
    // For example, "007" gives serial 7, and "-1" is refused.
    if (!ParseNumber(*request.serial, serial)) {
      parsed.error = "serial takes a number from 0 on";
      return parsed;
    }
    parsed.query.serial = serial;
  }
  if (request.counter) {
    // The length is counted in bytes, not characters.
    if (request.counter->empty() || request.counter->size() > 200) {
      parsed.error = "counter takes a name of 1 to 200 characters";
      return parsed;
    }
    parsed.query.counter = *request.counter;
  }
  if (request.limit) {
    int64_t limit = 0;
    // "0" and "100001" are both refused.
    if (!ParseNumber(*request.limit, limit) || limit < 1 || limit > 100000) {
      parsed.error = "limit takes a number from 1 to 100000";
      return parsed;
    }
    parsed.limit = static_cast<size_t>(limit);
  }
  return parsed;
}

// The pool size bounds how many requests are served at once, and every open event stream holds one
// worker. A connection serves at most 100 requests, and a write that stalls for 5 s fails.
HttpService::HttpService(LineService& line, HttpOptions options)
    : m_line(line), m_options(std::move(options)), m_server(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *m_server;
  const int threads = m_options.threads;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  s.set_payload_max_length(m_options.maxBody);
  s.set_read_timeout(m_options.readTimeoutSeconds, 0);
  s.set_write_timeout(5, 0);
  s.set_keep_alive_timeout(5);
  s.set_keep_alive_max_count(100);
  s.set_tcp_nodelay(true);
  // These headers go on every response, the error replies included.
  s.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"X-Frame-Options", "DENY"}});
  Routes();
}

// Stop joins the serving thread. A std::thread that is still joinable when destroyed terminates
// the program.
HttpService::~HttpService() { Stop(); }

int HttpService::Bind() {
  // The loopback check comes before any bind, so an open address without a token never listens at
  // all.
  const bool loopback = IsLoopback(m_options.host);
  if (!loopback && !m_options.token) {
    throw std::runtime_error("listening on " + m_options.host + " (off loopback) needs --token-file");
  }
  // Port 0 lets the system choose, and the port it chose is returned to the caller.
  if (m_options.port == 0) {
    const int port = m_server->bind_to_any_port(m_options.host);
    if (port <= 0) throw std::runtime_error("cannot listen on " + m_options.host + ": " + LastSocketError());
    return port;
  }
  if (!m_server->bind_to_port(m_options.host, m_options.port)) {
    throw std::runtime_error("cannot listen on " + m_options.host + ":" + std::to_string(m_options.port) + ": " +
                             LastSocketError());
  }
  return m_options.port;
}

void HttpService::Start() {
  // Requires a successful Bind first, because listen_after_bind serves only on a socket that is
  // already bound.
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

void HttpService::Stop() {
  // m_stopping is set before the server stops so that stream providers waiting in After quit on
  // their next turn. The join is guarded, so the destructor's second Stop does not join twice.
  m_stopping = true;
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
}

void HttpService::Routes() {
  httplib::Server& s = *m_server;

  // Before any body is read: who asks, and whether the request may carry one.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Only paths under /api/ need the token; the dashboard's files are served without it.
    const bool api = req.path.rfind("/api/", 0) == 0;
    if (m_options.token) {
      // When a token is set, the Host header is not checked.
      if (api && !m_options.token->MatchesHeader(req.get_header_value("Authorization"))) {
        res.set_header("WWW-Authenticate", "Bearer");
        Refuse(res, 401, "this request needs the station's token (Authorization: Bearer)");
        return httplib::Server::HandlerResponse::Handled;
      }
    } else if (!HostHeaderIsLoopback(req.get_header_value("Host"))) {
      Refuse(res, 403, "this station answers requests to its loopback address only");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A body sent in chunks has no length to check before it is read: only bodies of a given
    // length are taken.
    if (req.has_header("Transfer-Encoding")) {
      Refuse(res, 411, "a request body needs its Content-Length");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A form of another site cannot send JSON without the browser asking first, which this
    // service never allows: every POST is JSON, an empty one too.
    if (req.method == "POST" && req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      Refuse(res, 415, "a POST is JSON (Content-Type: application/json)");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A body that a handler already set, such as Refuse's own 404, is kept; only empty error
    // replies get a reason.
    if (!res.body.empty()) return;
    const char* reason = res.status == 413 ? "the request body is larger than this service takes"
                         : res.status == 404 ? "no such resource"
                         : res.status == 405 ? "this resource does not take that method"
                                             : "the request was refused";
    Refuse(res, res.status, reason);
  });
  // Any exception a handler throws becomes a 500 reply without its text.
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    Refuse(res, 500, "the service failed this request");
  });

  // The dashboard's own files, from memory: nothing a request names is looked up on disk.
  s.Get(R"(/|/[a-z_.-]+\.(html|js|css))", [](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.path == "/" ? "/index.html" : req.path;
    // A linear search of the compiled table; a name that matches the pattern but not an entry gets
    // 404.
    for (size_t i = 0; i < kPageFileCount; ++i) {
      if (path == kPageFiles[i].path) {
        // The content policy is set only on the page files.
        res.set_header("Content-Security-Policy", "default-src 'self'; style-src 'self'; script-src 'self'");
        res.set_header("Cache-Control", "no-cache");
        res.set_content(std::string(kPageFiles[i].bytes), kPageFiles[i].type);
        return;
      }
    }
    Refuse(res, 404, "no such resource");
  });

  s.Get("/api/boards", [this](const httplib::Request&, httplib::Response& res) {
    Json boards = Json::array();
    for (const BoardView& board : m_line.Boards()) boards.push_back(BoardJson(board));
    Answer(res, 200, Json{{"station", m_line.config().station}, {"boards", boards}});
  });

  s.Post("/api/parts", [this](const httplib::Request& req, httplib::Response& res) {
    std::vector<std::string> boards;
    std::string scan;
    if (!req.body.empty()) {
      // Parsing without exceptions marks bad JSON as discarded rather than throwing.
      const Json body = Json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) return Refuse(res, 400, "the body is no JSON object");
      // Any unknown key is refused, so a misspelled key is never ignored in silence.
      for (const auto& [key, value] : body.items()) {
        if (key == "boards") {
          // At most 256 ports are taken.
          if (!value.is_array() || value.size() > 256) return Refuse(res, 400, "boards is a list of ports");
          for (const Json& port : value) {
            if (!port.is_string()) return Refuse(res, 400, "boards is a list of ports");
            boards.push_back(port.get<std::string>());
          }
        } else if (key == "scan") {
          if (!value.is_string()) return Refuse(res, 400, "scan is a text");
          scan = value.get<std::string>();
        } else {
          return Refuse(res, 400, "unknown key " + JsonText(Json(key)));
        }
      }
    }
    // An empty body passes an empty list and an empty scan to StartParts. Only 202 is success; any
    // other code is passed on as the HTTP status, with the service's reason.
    const StartAnswer answer = m_line.StartParts(boards, scan);
    if (answer.code != 202) return Refuse(res, answer.code, answer.reason);
    res.set_header("Location", "/api/jobs/" + std::to_string(answer.job));
    Answer(res, 202, JobJson(*m_line.Job(answer.job)));
  });

  // At most 18 digits always fit int64, so std::stoll cannot overflow here.
  s.Get(R"(/api/jobs/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::optional<JobView> job = m_line.Job(std::stoll(req.matches[1].str()));
    if (!job) return Refuse(res, 404, "no such job");
    Answer(res, 200, JobJson(*job));
  });

  s.Post(R"(/api/jobs/(\d{1,18})/cancel)", [this](const httplib::Request& req, httplib::Response& res) {
    const int64_t id = std::stoll(req.matches[1].str());
    if (!m_line.Job(id)) return Refuse(res, 404, "no such job");
    if (!m_line.CancelJob(id)) return Refuse(res, 409, "the job has ended");
    // The job is read again after the cancel, so the reply shows its state at that moment.
    Answer(res, 202, JobJson(*m_line.Job(id)));
  });

  // The events as a server-sent-event stream, each with its number as the event's id: a client
  // that reconnects with Last-Event-ID (or ?after=N) gets what it missed, as far as it is kept.
  s.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
    // By default the stream begins with events published from now on. Last-Event-ID takes
    // precedence over ?after, and a value that is not a number gets 400.
    int64_t after = m_line.events().Last();
    std::string from = req.get_header_value("Last-Event-ID");
    if (from.empty()) from = req.get_param_value("after");
    if (!from.empty() && !ParseNumber(from, after)) return Refuse(res, 400, "after takes an event number");
    // The count is raised first and lowered again on refusal, so two requests racing for the last
    // slot cannot both get it. With maxStreams 8, the ninth open stream gets 503.
    if (++m_streams > m_options.maxStreams) {
      --m_streams;
      return Refuse(res, 503, "too many event streams are open");
    }
    res.set_header("Cache-Control", "no-store");
    // Asks proxies that honour this header not to buffer the stream.
    res.set_header("X-Accel-Buffering", "no");
    // The provider lambda is not mutable, so the position it advances between calls lives behind a
    // shared pointer.
    auto next = std::make_shared<int64_t>(after);
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, next](size_t, httplib::DataSink& sink) {
          if (m_stopping) return false;
          // Waits up to 1 s and returns at most 256 events per turn.
          const std::vector<Event> events = m_line.events().After(*next, std::chrono::milliseconds(1000));
          // Close makes After return empty at once. Returning false ends the stream, and the
          // release callback then gives its slot back.
          if (m_line.events().closed() || m_stopping) return false;
          std::string text;
          for (const Event& event : events) {
            // For example, event 42 is written as "id: 42\ndata: {...}\n\n". next moves to the
            // last event sent, so the following turn resumes after it. A follower that fell more
            // than kKept behind resumes at the oldest kept event, and the gap is skipped.
            text += "id: " + std::to_string(event.number) + "\ndata: " + event.json + "\n\n";
            *next = event.number;
          }
          // A comment line now and then finds a client that has gone.
          if (text.empty()) text = ": alive\n\n";
          // A failed write ends the stream, so a client that left is found by the next turn's
          // write.
          return sink.write(text.data(), text.size());
        },
        [this](bool) { --m_streams; });
  });

  s.Get("/api/log", [this](const httplib::Request& req, httplib::Response& res) {
    const ParsedLogRequest parsed =
        ParseLogRequest({Param(req, "since"), Param(req, "serial"), Param(req, "counter"), Param(req, "limit")});
    // Parameters are checked before the store, so a bad request gets 400 even on a station without
    // a store.
    if (!parsed.error.empty()) return Refuse(res, 400, parsed.error);
    if (!m_line.HasStore()) return Refuse(res, 404, "this station was started without a store");
    production::LogQuery query = parsed.query;
    // The limit becomes the count of newest records the query returns.
    query.newest = static_cast<int64_t>(parsed.limit);
    std::vector<production::LogRecord> records;
    try {
      records = m_line.Log(query);
    } catch (const production::StoreError& e) {
      return Refuse(res, 503, e.what());
    }
    Json list = Json::array();
    for (const production::LogRecord& record : records) list.push_back(RecordJson(record));
    Answer(res, 200, Json{{"count", records.size()}, {"records", list}});
  });

  // The line's figures for the dashboard, from the shared store: every station's parts.
  s.Get("/api/line", [this](const httplib::Request& req, httplib::Response& res) {
    int64_t hours = 24;
    // The default is 24; the allowed range is 1 to 744, which is 31 days.
    if (req.has_param("hours") && (!ParseNumber(req.get_param_value("hours"), hours) || hours < 1 || hours > 24 * 31)) {
      return Refuse(res, 400, "hours takes a number from 1 to 744");
    }
    if (!m_line.HasStore()) return Refuse(res, 404, "this station was started without a store");
    const std::time_t now = std::time(nullptr);
    production::LogQuery query;
    query.since = LogTimeOf(now - hours * 3600);
    try {
      // LineFiguresOf filters by the same now and hours, so a record stamped after now is left
      // out.
      Answer(res, 200, LineFiguresJson(LineFiguresOf(m_line.Log(query), now, static_cast<int>(hours))));
    } catch (const production::StoreError& e) {
      Refuse(res, 503, e.what());
    }
  });
}

}  // namespace torvu::service

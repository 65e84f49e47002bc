#include "service/ascii_dialect.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>

#include "service/line_service.h"

namespace torvu::service {

namespace {

// How long #RESULT waits for its job before it answers that the job still runs.
constexpr auto kResultWait = std::chrono::minutes(10);

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A board's serial number as one word: "123456789A", or "-" when it is not known.
std::string SerialWord(const std::string& serial) {
  std::string word;
  for (char c : serial) {
    if (c != ' ') word += c;
  }
  return word.empty() ? "-" : word;
}

// A text for the end of a reply line: what could break the line goes.
std::string LineText(const std::string& text) {
  std::string out;
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  return out;
}

bool Err(const AsciiSession::Send& send, int code, const std::string& text) {
  return send("#ERR " + std::to_string(code) + " " + LineText(text));
}

}  // namespace

AsciiSession::AsciiSession(LineService& line, const Token* token)
    : m_line(line), m_token(token), m_authorized(token == nullptr) {}

bool AsciiSession::Handle(const std::string& line, const Send& send) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return true;
  const std::string command = Upper(words[0]);
  if (command == "#AUTH") {
    if (!send("#ACK")) return false;
    if (m_token == nullptr) return send("#OK");
    // The token is what follows the command, without the blanks around it.
    const size_t blank = line.find_first_of(" \t");
    const size_t begin = blank == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", blank);
    const std::string offered = begin == std::string::npos ? std::string() : line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
    m_authorized = m_token->Matches(offered);
    if (!m_authorized) {
      // A wrong token ends the connection: each guess costs a connection of its own.
      Err(send, 401, "wrong token");
      return false;
    }
    return send("#OK");
  }
  static const char* const kKnown[] = {"#START", "#STATUS", "#RESULT", "#CANCEL", "#BOARDS"};
  if (std::find(std::begin(kKnown), std::end(kKnown), command) == std::end(kKnown)) return send("#NACK");
  if (!send("#ACK")) return false;
  if (!m_authorized) return Err(send, 401, "this station needs #AUTH TOKEN first");
  if (command == "#BOARDS") return Boards(send);
  if (command == "#START") return Start(words, send);
  if (command == "#STATUS") return Status(words, send);
  if (command == "#RESULT") return Result(words, send);
  return Cancel(words, send);
}

bool AsciiSession::Boards(const Send& send) {
  const std::vector<BoardView> boards = m_line.Boards();
  for (const BoardView& board : boards) {
    if (!send("#STATUS:" + std::string(BoardStateName(board.state)) + " " + board.port + " " + SerialWord(board.serial) +
              " " + LineText(board.part))) {
      return false;
    }
  }
  return send("#OK " + std::to_string(boards.size()));
}

bool AsciiSession::Start(const std::vector<std::string>& words, const Send& send) {
  std::vector<std::string> ports;
  std::string scan;
  for (size_t i = 1; i < words.size(); ++i) {
    if (Upper(words[i].substr(0, 5)) == "SCAN=") {
      scan = words[i].substr(5);
    } else {
      ports.push_back(words[i]);
    }
  }
  const StartAnswer answer = m_line.StartParts(ports, scan);
  if (answer.code != 202) return Err(send, answer.code, answer.reason);
  const std::optional<JobView> job = m_line.Job(answer.job);
  for (const JobBoard& board : job->boards) {
    if (!send("#STATUS:started " + board.port)) return false;
  }
  return send("#OK " + std::to_string(answer.job));
}

int64_t AsciiSession::JobOf(const std::vector<std::string>& words, const Send& send) {
  if (words.size() > 2) {
    Err(send, 400, "one job number at most");
    return 0;
  }
  if (words.size() == 1) {
    const int64_t last = m_line.LastJob();
    if (last == 0) Err(send, 404, "no job has been started");
    return last;
  }
  const std::string& word = words[1];
  if (word.empty() || word.size() > 18 || word.find_first_not_of("0123456789") != std::string::npos) {
    Err(send, 400, "a job is a number");
    return 0;
  }
  const int64_t id = std::stoll(word);
  if (!m_line.Job(id)) {
    Err(send, 404, "no job " + word);
    return 0;
  }
  return id;
}

bool AsciiSession::Status(const std::vector<std::string>& words, const Send& send) {
  const int64_t id = JobOf(words, send);
  if (id == 0) return true;
  const std::optional<JobView> job = m_line.Job(id);
  std::map<std::string, BoardView> boards;
  for (const BoardView& board : m_line.Boards()) boards[board.port] = board;
  for (const JobBoard& board : job->boards) {
    std::string line;
    if (!board.result.empty()) {
      line = "#STATUS:" + board.result + " " + board.port;
    } else {
      const BoardView& now = boards[board.port];
      line = "#STATUS:running " + board.port + " " + std::to_string(now.percent) + "% " + LineText(now.phase);
    }
    if (!send(line)) return false;
  }
  return send("#OK " + std::to_string(id) + " " + job->State());
}

bool AsciiSession::Result(const std::vector<std::string>& words, const Send& send) {
  const int64_t id = JobOf(words, send);
  if (id == 0) return true;
  // Until the job ends, each board's phase as it changes.
  std::map<std::string, std::string> shown;
  const auto deadline = std::chrono::steady_clock::now() + kResultWait;
  std::optional<JobView> job = m_line.Job(id);
  while (!job->ended && std::chrono::steady_clock::now() < deadline) {
    for (const BoardView& board : m_line.Boards()) {
      if (board.job != id || board.state != BoardState::Busy || board.phase.empty() || shown[board.port] == board.phase) continue;
      shown[board.port] = board.phase;
      if (!send("#STATUS:running " + board.port + " " + LineText(board.phase))) return false;
    }
    job = m_line.WaitForJob(id, std::chrono::milliseconds(250));
  }
  if (!job->ended) return Err(send, 408, "job " + std::to_string(id) + " still runs");
  for (const JobBoard& board : job->boards) {
    if (!send("#STATUS:" + board.result + " " + board.port + " " + (board.failedStep.empty() ? "-" : board.failedStep) + " " +
              LineText(board.status))) {
      return false;
    }
  }
  const std::string state = job->State();
  if (state == "done") return send("#OK " + std::to_string(id) + " done");
  return Err(send, state == "cancelled" ? 499 : 500, "job " + std::to_string(id) + " " + state);
}

bool AsciiSession::Cancel(const std::vector<std::string>& words, const Send& send) {
  const int64_t id = JobOf(words, send);
  if (id == 0) return true;
  if (!m_line.CancelJob(id)) return Err(send, 409, "job " + std::to_string(id) + " has ended");
  if (!send("#STATUS:cancelling " + std::to_string(id))) return false;
  return send("#OK " + std::to_string(id));
}

// ---------------------------------------------------------------------------------------------

AsciiServer::AsciiServer(LineService& line, Options options) : m_line(line), m_options(std::move(options)) {}

AsciiServer::~AsciiServer() { Stop(); }

int AsciiServer::Bind() {
  if (!IsLoopback(m_options.host) && m_options.token == nullptr) {
    throw std::runtime_error("listening on " + m_options.host + " (off loopback) needs --token-file");
  }
  int port = 0;
  m_listen = ListenOn(m_options.host, m_options.port, port);
  return port;
}

void AsciiServer::Start() {
  m_acceptor = std::thread([this] { Accept(); });
}

void AsciiServer::Stop() {
  if (m_stopping.exchange(true)) return;
  if (m_acceptor.joinable()) m_acceptor.join();
  std::vector<Connection> connections;
  {
    std::lock_guard lock(m_mutex);
    for (const SocketHandle s : m_open) ShutDownSocket(s);
    connections = std::move(m_connections);
  }
  for (Connection& connection : connections) connection.thread.join();
  if (m_listen != kNoSocket) CloseSocket(m_listen);
  m_listen = kNoSocket;
}

void AsciiServer::Accept() {
  while (!m_stopping) {
    const SocketHandle s = AcceptWithin(m_listen, 200);
    if (s == kNoSocket) continue;
    std::lock_guard lock(m_mutex);
    if (static_cast<int>(m_open.size()) >= m_options.maxConnections) {
      SendWithoutWaiting(s, "#ERR 503 too many connections\r\n");
      CloseSocket(s);
      continue;
    }
    // Threads of connections that have ended are joined here, so that they do not pile up.
    std::erase_if(m_connections, [](Connection& c) {
      if (!c.ended->load()) return false;
      c.thread.join();
      return true;
    });
    m_open.push_back(s);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_connections.push_back(Connection{std::thread([this, s, ended] {
                                         Serve(s);
                                         ended->store(true);
                                       }),
                                       ended});
  }
}

void AsciiServer::Serve(SocketHandle socket) {
  AsciiSession session(m_line, m_options.token);
  const AsciiSession::Send send = [socket](const std::string& line) { return SendAll(socket, line + "\r\n"); };
  std::string pending;
  bool tooLong = false;
  auto idleSince = std::chrono::steady_clock::now();
  bool open = true;
  while (open && !m_stopping) {
    char buffer[512];
    const long got = ReceiveWithin(socket, buffer, sizeof buffer, 200);
    if (got == 0) {
      if (std::chrono::steady_clock::now() - idleSince > std::chrono::seconds(m_options.idleSeconds)) break;
      continue;
    }
    if (got < 0) break;
    idleSince = std::chrono::steady_clock::now();
    for (long i = 0; i < got && open; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        if (tooLong) {
          open = Err(send, 413, "the line is longer than " + std::to_string(kMaxAsciiLine) + " characters");
        } else {
          if (!pending.empty() && pending.back() == '\r') pending.pop_back();
          open = session.Handle(pending, send);
        }
        pending.clear();
        tooLong = false;
      } else if (pending.size() + 1 >= kMaxAsciiLine) {
        tooLong = true;  // the rest of the line is dropped
      } else {
        pending += c;
      }
    }
  }
  std::lock_guard lock(m_mutex);
  m_open.erase(std::remove(m_open.begin(), m_open.end(), socket), m_open.end());
  CloseSocket(socket);
}

}  // namespace torvu::service

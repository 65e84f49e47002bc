// The line-controller dialect over TCP: one command a line, each answered "#ACK", then
// "#STATUS:<phase> ..." lines, then "#OK ..." or "#ERR <code> <text>"; a command this station
// does not know gets "#NACK". The manual (help/torvu.htm) lists the commands with an example.
//
// A session is the dialect without the socket (tests drive it directly); the server gives each
// connection a session and a thread, bounded in number, in line length and in idle time.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/access.h"
#include "service/sockets.h"

namespace torvu::service {

class LineService;

// The longest command line taken, its line end included.
inline constexpr size_t kMaxAsciiLine = 256;

class AsciiSession {
 public:
  // Sends one reply line (without its line end); false when the client has gone.
  using Send = std::function<bool(const std::string&)>;
  // `token`: the token every session must give first (#AUTH), or nothing on loopback.
  AsciiSession(LineService& line, const Token* token);

  // Answers one command line (without its line end). False when the connection is to end (a
  // wrong token, the client gone).
  bool Handle(const std::string& line, const Send& send);

 private:
  bool Boards(const Send& send);
  bool Start(const std::vector<std::string>& words, const Send& send);
  bool Status(const std::vector<std::string>& words, const Send& send);
  bool Result(const std::vector<std::string>& words, const Send& send);
  bool Cancel(const std::vector<std::string>& words, const Send& send);
  // The job a command names (its first word after the command), or the last one started; 0 after
  // an #ERR was sent.
  int64_t JobOf(const std::vector<std::string>& words, const Send& send);

  LineService& m_line;
  const Token* m_token;
  bool m_authorized;
};

class AsciiServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    const Token* token = nullptr;
    int maxConnections = 16;
    int idleSeconds = 300;  // a connection that sends nothing for this long is closed
  };
  AsciiServer(LineService& line, Options options);
  ~AsciiServer();
  AsciiServer(const AsciiServer&) = delete;
  AsciiServer& operator=(const AsciiServer&) = delete;

  // Binds the address: the port bound. Throws std::runtime_error naming the address.
  int Bind();
  void Start();
  // Stops taking connections, ends the open ones, waits for their threads.
  void Stop();

 private:
  void Accept();
  void Serve(SocketHandle socket);

  LineService& m_line;
  Options m_options;
  SocketHandle m_listen = kNoSocket;
  std::atomic<bool> m_stopping{false};
  std::thread m_acceptor;
  std::mutex m_mutex;
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::vector<Connection> m_connections;
  std::vector<SocketHandle> m_open;  // the connections' sockets, shut down by Stop
};

}  // namespace torvu::service

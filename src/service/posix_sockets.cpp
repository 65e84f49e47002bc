/*
 * Implements the socket calls of sockets.h with POSIX BSD sockets: a listener on the first address
 * of the host that both binds and listens, accepts and reads that wait with poll up to a limit,
 * and sends that never raise SIGPIPE.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "service/sockets.h"

namespace torvu::service {

bool IsNumericLoopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

SocketHandle ListenOn(const std::string& host, int port, int& boundPort) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV takes the port as a number and looks up no service name.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    throw std::runtime_error("cannot listen on " + where + ": no such address");
  }
  int fd = -1;
  int error = 0;
  // Each address is tried until one binds and listens; `error` keeps the errno of the last failed
  // bind or listen.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
      error = errno;
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(error));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

SocketHandle AcceptWithin(SocketHandle listener, int milliseconds) {
  pollfd p{static_cast<int>(listener), POLLIN, 0};
  // A timeout or a poll error gives kNoSocket, as does a failed accept.
  if (::poll(&p, 1, milliseconds) <= 0) return kNoSocket;
  const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return kNoSocket;
  // A peer that vanished without a word (a cable pulled) is found by the keep-alive probes; a
  // reader that stops reading cannot stall a reply for long.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof yes);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  timeval sendLimit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
  return fd;
}

long ReceiveWithin(SocketHandle socket, char* buffer, size_t size, int milliseconds) {
  pollfd p{static_cast<int>(socket), POLLIN, 0};
  const int ready = ::poll(&p, 1, milliseconds);
  // A signal (the one that stops the service) is no end of the connection.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
  const ssize_t got = ready < 0 ? -1 : ::recv(static_cast<int>(socket), buffer, size, 0);
  // recv returning 0 means the peer closed, so it becomes -1 like an error, leaving 0 for nothing
  // in time.
  return got <= 0 ? -1 : got;
}

bool SendAll(SocketHandle socket, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a send that runs
    // past the 5 s limit also returns -1, and both end with false.
    const ssize_t n = ::send(static_cast<int>(socket), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// One nonblocking send: whatever does not fit at once is dropped and errors are ignored.
void SendWithoutWaiting(SocketHandle socket, const std::string& text) {
  (void)::send(static_cast<int>(socket), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// SHUT_RDWR ends both directions without closing the descriptor, which CloseSocket does.
void ShutDownSocket(SocketHandle socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }

void CloseSocket(SocketHandle socket) { ::close(static_cast<int>(socket)); }

std::string LastSocketError() { return std::strerror(errno); }

}  // namespace torvu::service

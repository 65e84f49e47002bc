// Winsock 2. Each socket is made not inheritable, so a program the service starts holds none of
// its connections, and a listening port is bound exclusively: no other program can take it over
// while the service listens (Windows would let a second listener bind it otherwise).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "app/win32_text.h"
#include "service/sockets.h"

namespace torvu::service {

namespace {

// Winsock is started once for the process and stays up until it ends; false when it does not
// start.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET Native(SocketHandle socket) { return static_cast<SOCKET>(socket); }

// Waits up to `milliseconds` for `socket` to be readable (or, for a listener, to hold a
// connection): 1 ready, 0 not in time, -1 failed.
int WaitReadable(SOCKET socket, int milliseconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  const int ready = ::select(0, &readable, nullptr, nullptr, &limit);
  return ready > 0 ? 1 : ready;
}

// The reasons a listener meets most, in the words of the POSIX build; the system's text for the
// rest. (Wine's system has no texts for Winsock's codes.)
std::string SocketErrorText(int code) {
  switch (code) {
    case WSAEADDRINUSE: return "Address already in use";
    case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
    // Another program holds the port alone, or the system keeps it for itself.
    case WSAEACCES: return "Permission denied (the port is held exclusively or reserved)";
    case WSAEAFNOSUPPORT: return "Address family not supported by protocol";
    default: return Win32ErrorText(static_cast<DWORD>(code)) + " [" + std::to_string(code) + "]";
  }
}

}  // namespace

bool IsNumericLoopback(const std::string& host) {
  // Without Winsock no address reads as loopback: the service then asks for a token.
  if (!StartWinsock()) return false;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

SocketHandle ListenOn(const std::string& host, int port, int& boundPort) {
  const std::string where = host + ":" + std::to_string(port);
  if (!StartWinsock()) throw std::runtime_error("cannot listen on " + where + ": Winsock 2 does not start");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    throw std::runtime_error("cannot listen on " + where + ": no such address");
  }
  SOCKET s = INVALID_SOCKET;
  int error = 0;
  for (addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next) {
    s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
      error = WSAGetLastError();
      continue;
    }
    const BOOL yes = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (::bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || ::listen(s, 16) != 0) {
      error = WSAGetLastError();
      ::closesocket(s);
      s = INVALID_SOCKET;
    }
  }
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) throw std::runtime_error("cannot listen on " + where + ": " + SocketErrorText(error));
  sockaddr_storage bound{};
  int length = sizeof bound;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
  boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return static_cast<SocketHandle>(s);
}

SocketHandle AcceptWithin(SocketHandle listener, int milliseconds) {
  if (WaitReadable(Native(listener), milliseconds) <= 0) return kNoSocket;
  const SOCKET s = ::accept(Native(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // A peer that vanished without a word (a cable pulled) is found by the keep-alive probes; a
  // reader that stops reading cannot stall a reply for long.
  const BOOL yes = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&yes), sizeof yes);
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
  const DWORD sendLimitMs = 5000;
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendLimitMs), sizeof sendLimitMs);
  return static_cast<SocketHandle>(s);
}

long ReceiveWithin(SocketHandle socket, char* buffer, size_t size, int milliseconds) {
  const int ready = WaitReadable(Native(socket), milliseconds);
  if (ready == 0) return 0;
  const int got = ready < 0 ? -1 : ::recv(Native(socket), buffer, static_cast<int>(size), 0);
  return got <= 0 ? -1 : got;
}

bool SendAll(SocketHandle socket, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const int n = ::send(Native(socket), text.data() + sent, static_cast<int>(text.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void SendWithoutWaiting(SocketHandle socket, const std::string& text) {
  u_long nonBlocking = 1;
  ::ioctlsocket(Native(socket), FIONBIO, &nonBlocking);
  (void)::send(Native(socket), text.data(), static_cast<int>(text.size()), 0);
}

void ShutDownSocket(SocketHandle socket) { ::shutdown(Native(socket), SD_BOTH); }

void CloseSocket(SocketHandle socket) { ::closesocket(Native(socket)); }

std::string LastSocketError() { return SocketErrorText(WSAGetLastError()); }

}  // namespace torvu::service

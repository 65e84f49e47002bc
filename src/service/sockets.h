// The little of the system's TCP sockets the line dialect's server needs, and the address rule
// of the token check: BSD sockets on POSIX (posix_sockets.cpp), Winsock 2 on Windows
// (win32_sockets.cpp). Every wait has a limit; an error names the address and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace torvu::service {

// A socket as the system names it: a descriptor on POSIX, a SOCKET handle on Windows.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// True when `host` is a numeric IPv4 address in 127.0.0.0/8 or the IPv6 address ::1.
bool IsNumericLoopback(const std::string& host);

// Listens on `host`:`port` (port 0: one the system chooses), a few connections queued, the
// socket not inherited by child processes. Throws std::runtime_error naming the address and the
// reason. `boundPort` is the port bound.
SocketHandle ListenOn(const std::string& host, int port, int& boundPort);

// Waits up to `milliseconds` for a connection: the connection, with keep-alive probes on, no
// delay for small writes and a limit of 5 s on each write, or kNoSocket when none came.
SocketHandle AcceptWithin(SocketHandle listener, int milliseconds);

// Waits up to `milliseconds` for bytes and reads what is there, at most `size`: the count read,
// 0 when nothing came in time, -1 when the peer has closed or the connection failed.
long ReceiveWithin(SocketHandle socket, char* buffer, size_t size, int milliseconds);

// Sends all of `text`; false when the peer has gone or a write took longer than its limit.
bool SendAll(SocketHandle socket, const std::string& text);

// Sends what goes out at once of `text`, without waiting (a farewell to a refused connection).
void SendWithoutWaiting(SocketHandle socket, const std::string& text);

// Ends both directions: a thread waiting on the socket wakes.
void ShutDownSocket(SocketHandle socket);
void CloseSocket(SocketHandle socket);

// The system's text for the last failed socket call of this thread.
std::string LastSocketError();

}  // namespace torvu::service

// Who may use the service. On loopback anyone on this host may; off loopback every request
// carries the token of the file given at start (`Authorization: Bearer TOKEN` over HTTP, `#AUTH
// TOKEN` in the ASCII dialect). The token is read once, from a file only its owner may read; it
// is compared in constant time, and it is never written anywhere: not in a message, not in a log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace torvu::service {

// The longest token file taken, and the shortest token.
inline constexpr size_t kMaxTokenFileBytes = 4096;
inline constexpr size_t kMinTokenLength = 16;

class Token {
 public:
  // Reads the token from `path`: its first line, without blanks around it. Throws
  // std::runtime_error naming the file and the reason (not a regular file, readable or writable by
  // others than its owner, not owned by this user, too long, a token shorter than 16 characters),
  // never the token.
  static Token FromFile(const std::string& path);

  // True when `offered` is the token; its time does not depend on where the two differ.
  bool Matches(const std::string& offered) const;
  // True when an HTTP Authorization header's value carries the token ("Bearer TOKEN").
  bool MatchesHeader(const std::string& header) const;

 private:
  explicit Token(const std::string& token);
  std::array<uint8_t, 32> m_digest{};
};

// True when `host` (an address to listen on) is this host's loopback only: 127.0.0.0/8, ::1,
// "localhost".
bool IsLoopback(const std::string& host);

// "HOST:PORT" or "[V6]:PORT" or "PORT" (loopback) split; nothing when it does not parse.
struct ListenAddress {
  std::string host;
  int port = 0;
};
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

}  // namespace torvu::service

#include "service/access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <stdexcept>

#include "app/sha256.h"

namespace torvu::service {

namespace {

std::array<uint8_t, 32> Digest(const std::string& text) {
  Sha256 sha;
  sha.Add(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return sha.Finish();
}

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

Token::Token(const std::string& token) : m_digest(Digest(token)) {}

Token Token::FromFile(const std::string& path) {
  const auto refuse = [&path](const std::string& reason) { return std::runtime_error("token file '" + path + "': " + reason); };
  // Opened without following a link at its last part, and checked on what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw refuse(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw refuse("not a regular file");
  if (info.st_uid != ::geteuid()) throw refuse("not owned by the user the service runs as");
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw refuse("others than its owner may read or write it (chmod 600 it)");
  }
  if (info.st_size > static_cast<off_t>(kMaxTokenFileBytes)) throw refuse("longer than 4096 bytes");
  std::string text(kMaxTokenFileBytes, '\0');
  ssize_t got = 0;
  size_t total = 0;
  while (total < text.size() && (got = ::read(fd, text.data() + total, text.size() - total)) > 0) total += static_cast<size_t>(got);
  if (got < 0) throw refuse(std::strerror(errno));
  text.resize(total);
  const std::string token = Trimmed(text.substr(0, text.find('\n')));
  if (token.size() < kMinTokenLength) throw refuse("the token on its first line is shorter than 16 characters");
  return Token(token);
}

bool Token::Matches(const std::string& offered) const {
  // Both sides are digested first: the comparison then takes the same time whatever the length
  // and the content of what was offered.
  const std::array<uint8_t, 32> digest = Digest(offered);
  uint8_t differ = 0;
  for (size_t i = 0; i < digest.size(); ++i) differ |= static_cast<uint8_t>(digest[i] ^ m_digest[i]);
  return differ == 0;
}

bool Token::MatchesHeader(const std::string& header) const {
  constexpr std::string_view kScheme = "Bearer ";
  if (header.size() < kScheme.size() || strncasecmp(header.c_str(), kScheme.data(), kScheme.size()) != 0) {
    return false;
  }
  return Matches(Trimmed(header.substr(kScheme.size())));
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
  ListenAddress address;
  std::string port = text;
  address.host = "127.0.0.1";
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) return std::nullopt;
    address.host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (address.host.find(':') != std::string::npos) return std::nullopt;  // a bare IPv6 address needs []
  }
  if (address.host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  address.port = std::stoi(port);
  if (address.port > 65535) return std::nullopt;
  return address;
}

}  // namespace torvu::service

#include "service/access.h"

#include <cctype>
#include <span>
#include <stdexcept>

#include "app/sha256.h"
#include "service/owner_only_file.h"
#include "service/sockets.h"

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
  std::string text;
  try {
    // One byte more than is taken tells a file that is too long.
    text = ReadOwnerOnlyFile(path, kMaxTokenFileBytes + 1);
  } catch (const std::runtime_error& e) {
    throw refuse(e.what());
  }
  if (text.size() > kMaxTokenFileBytes) throw refuse("longer than 4096 bytes");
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
  if (header.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != std::tolower(static_cast<unsigned char>(kScheme[i]))) return false;
  }
  return Matches(Trimmed(header.substr(kScheme.size())));
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || IsNumericLoopback(host);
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

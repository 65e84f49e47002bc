/*
 * Reads the [Station] section into StationSettings and makes and checks the PIN's stored hash.
 * ReadStationSettings splits the board list with SplitBoardList and trims the text keys. HashPin
 * draws a random salt and runs Pbkdf2Sha256 over an Hmac keyed once with the PIN, then joins
 * scheme, rounds, salt and hash with '$'. PinMatches splits such a text, rehashes the given PIN
 * with the stored salt and rounds, and compares the two texts in full.
 */
#include "operations/station_settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>

#include "app/settings_store.h"
#include "app/sha256.h"

namespace torvu {

namespace {

// Slow enough that trying every four- to six-digit PIN against a copied torvu.ini takes long,
// quick enough (a tenth of a second) for the person leaving the station.
constexpr int kPinRounds = 60000;
// Sixteen bytes give a salt of 32 hex digits in the stored text.
constexpr size_t kSaltBytes = 16;
constexpr const char* kPinScheme = "pbkdf2-sha256";

// Drops only spaces and tabs at both ends; a text of nothing else gives an empty string.
std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Lowercase hex, two digits per byte with the high nibble first: the byte 0xA3 becomes "a3".
std::string Hex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Accepts either letter case. An odd length or a non-hex digit gives false, and `bytes` then holds
// the bytes decoded before it.
bool FromHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2 != 0) return false;
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

using Digest = std::array<uint8_t, 32>;

// HMAC-SHA-256 with the key's two pads prepared once.
class Hmac {
 public:
  // A key longer than the 64-byte block is first replaced by its SHA-256 digest, and a shorter one
  // is zero-padded; both pads are then that block XORed with HMAC's inner and outer constants.
  explicit Hmac(const std::string& key) {
    std::array<uint8_t, 64> block{};
    if (key.size() > block.size()) {
      Sha256 hash;
      hash.Add({reinterpret_cast<const uint8_t*>(key.data()), key.size()});
      const Digest digest = hash.Finish();
      std::copy(digest.begin(), digest.end(), block.begin());
    } else {
      std::copy(key.begin(), key.end(), block.begin());
    }
    for (size_t i = 0; i < block.size(); ++i) {
      m_inner[i] = block[i] ^ 0x36;
      m_outer[i] = block[i] ^ 0x5C;
    }
  }

  // The inner hash covers the inner pad and the message, and the outer hash covers the outer pad
  // and that digest. The pads are not rebuilt per call, which matters because PBKDF2 calls this
  // once per round.
  Digest Of(std::span<const uint8_t> message) const {
    Sha256 inner;
    inner.Add(m_inner);
    inner.Add(message);
    const Digest first = inner.Finish();
    Sha256 outer;
    outer.Add(m_outer);
    outer.Add(first);
    return outer.Finish();
  }

 private:
  std::array<uint8_t, 64> m_inner{};
  std::array<uint8_t, 64> m_outer{};
};

}  // namespace

// Each piece between separators is trimmed, and empty pieces and repeats are skipped, so a name
// keeps its first place: "a; b,,a" gives a and b. An empty text gives an empty list.
std::vector<std::string> SplitBoardList(const std::string& text) {
  std::vector<std::string> boards;
  size_t begin = 0;
  // The `<=` lets the piece after the last separator be read; when begin equals the size that
  // piece is empty and is dropped.
  while (begin <= text.size()) {
    const size_t end = text.find_first_of(";,", begin);
    const std::string name = Trimmed(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (!name.empty() && std::find(boards.begin(), boards.end(), name) == boards.end()) boards.push_back(name);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return boards;
}

// RequireScan turns the scanner on as well, and a UnitsWarn below zero is read as zero.
StationSettings ReadStationSettings(const SettingsStore& settings, const std::string& windowPort) {
  StationSettings station;
  station.boards = SplitBoardList(settings.ReadString(kStationSection, "Boards", ""));
  if (station.boards.empty()) station.boards.push_back(windowPort);
  station.startKey = Trimmed(settings.ReadString(kStationSection, "StartKey", ""));
  station.scanner = settings.ReadInt(kStationSection, "Scanner", 0) != 0;
  station.requireScan = settings.ReadInt(kStationSection, "RequireScan", 0) != 0;
  // A scan that is required needs the field that takes it.
  station.scanner = station.scanner || station.requireScan;
  station.startOnInsert = settings.ReadInt(kStationSection, "StartOnInsert", 0) != 0;
  station.sound = settings.ReadInt(kStationSection, "Sound", 1) != 0;
  station.pinHash = Trimmed(settings.ReadString(kStationSection, "Pin", ""));
  station.units = Trimmed(settings.ReadString(kStationSection, "Units", ""));
  station.unitsWarn = std::max(0, settings.ReadInt(kStationSection, "UnitsWarn", 0));
  return station;
}

std::vector<unsigned char> Pbkdf2Sha256(const std::string& password, const std::vector<unsigned char>& salt,
                                        int rounds, size_t length) {
  const Hmac hmac(password);
  std::vector<unsigned char> out;
  // Block numbers start at 1, and each block adds a 32-byte digest, the last one cut to fit:
  // length 40 takes 32 bytes of block 1 and 8 of block 2. Length 0 gives an empty result.
  for (uint32_t block = 1; out.size() < length; ++block) {
    std::vector<uint8_t> first(salt.begin(), salt.end());
    // The block number follows the salt as four big-endian bytes, so block 1 adds 00 00 00 01.
    for (int shift = 24; shift >= 0; shift -= 8) first.push_back(static_cast<uint8_t>(block >> shift));
    Digest u = hmac.Of(first);
    Digest t = u;
    // Round one is the digest above. Each further round hashes the previous digest and XORs it
    // into the sum, so `rounds` below 2 gives just that first digest.
    for (int i = 1; i < rounds; ++i) {
      u = hmac.Of(u);
      for (size_t k = 0; k < t.size(); ++k) t[k] ^= u[k];
    }
    for (size_t k = 0; k < t.size() && out.size() < length; ++k) out.push_back(t[k]);
  }
  return out;
}

std::string HashPin(const std::string& pin, const std::string& saltHex, int rounds) {
  std::vector<unsigned char> salt;
  // A salt that is not hex, or rounds below 1, give an empty text, which PinMatches then treats as
  // no match.
  if (!FromHex(saltHex, salt) || rounds < 1) return {};
  return std::string(kPinScheme) + "$" + std::to_string(rounds) + "$" + saltHex + "$" +
         Hex(Pbkdf2Sha256(pin, salt, rounds, 32));
}

std::string HashPin(const std::string& pin) {
  std::random_device random;  // the system's own source (getrandom)
  std::array<unsigned char, kSaltBytes> salt{};
  // Each call gives an unsigned int, and only its low 8 bits are kept for each salt byte.
  for (unsigned char& b : salt) b = static_cast<unsigned char>(random());
  return HashPin(pin, Hex(salt), kPinRounds);
}

bool PinMatches(const std::string& pin, const std::string& stored) {
  // pbkdf2-sha256$<rounds>$<salt>$<hash>
  std::vector<std::string> parts;
  size_t begin = 0;
  for (size_t end; (end = stored.find('$', begin)) != std::string::npos; begin = end + 1) {
    parts.push_back(stored.substr(begin, end - begin));
  }
  parts.push_back(stored.substr(begin));
  if (parts.size() != 4 || parts[0] != kPinScheme) return false;
  // At most seven digits keep stoi within int range (9,999,999 at most), and the digit check lets
  // no sign or blank through.
  if (parts[1].empty() || parts[1].size() > 7 || parts[1].find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  // Rehashing with the stored salt and rounds reproduces the stored text exactly when the PIN is
  // right.
  const std::string again = HashPin(pin, parts[2], std::stoi(parts[1]));
  // A different length cannot match. An empty rehash from a bad salt or zero rounds also ends
  // here.
  if (again.size() != stored.size()) return false;
  // Every byte compared, whatever the first difference.
  unsigned char differs = 0;
  for (size_t i = 0; i < again.size(); ++i) differs |= static_cast<unsigned char>(again[i] ^ stored[i]);
  return differs == 0;
}

}  // namespace torvu

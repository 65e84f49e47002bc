#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sha256.h"

namespace torvu {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Hex(const std::array<uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t b : digest) text += {kDigits[b >> 4], kDigits[b & 15]};
  return text;
}

// The published test messages; the 448-bit one ends where its length no longer fits the same
// block, the 896-bit one fills two blocks.
TEST(Sha256, StandardMessages) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sha256Hex(Bytes(c.message)), c.digest) << c.message.size() << " bytes";
}

// The million 'a' fed in pieces of every awkward length comes to the same digest as at once:
// the part-filled block is carried over rightly between pieces.
TEST(Sha256, PiecesOfAnyLengthGiveTheSameDigest) {
  const std::string million(1000000, 'a');
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{55}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}}) {
    Sha256 sha;
    for (size_t at = 0; at < million.size(); at += piece) {
      sha.Add(Bytes(million.substr(at, std::min(piece, million.size() - at))));
    }
    EXPECT_EQ(Hex(sha.Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0") << piece;
  }
  // Bytes above 0x7F, split around one block's end.
  std::vector<uint8_t> bytes(130);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xFF - i);
  for (const size_t split : {size_t{0}, size_t{1}, size_t{55}, size_t{56}, size_t{64}, size_t{129}}) {
    Sha256 sha;
    sha.Add(std::span(bytes).first(split));
    sha.Add(std::span(bytes).subspan(split));
    EXPECT_EQ(Hex(sha.Finish()), "5c3eefb242a1e748b03f1ab482727dd08027fdb981d54fe8e4f8215a4e196cd0") << split;
  }
}

}  // namespace
}  // namespace torvu

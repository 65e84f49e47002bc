// SHA-256 of a run of bytes, for the production log's record of what a part got.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace torvu {

// Fed in pieces of any length; Finish gives the 32-byte digest and leaves the object spent.
class Sha256 {
 public:
  Sha256();
  void Add(std::span<const uint8_t> bytes);
  std::array<uint8_t, 32> Finish();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> m_state;
  std::array<uint8_t, 64> m_buffer{};
  size_t m_buffered = 0;
  uint64_t m_length = 0;  // bytes added so far
};

// The digest of `bytes` as 64 lowercase hex digits.
std::string Sha256Hex(std::span<const uint8_t> bytes);

}  // namespace torvu

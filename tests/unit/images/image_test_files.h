// Files for the image tests: a private temporary folder, byte files, fixtures.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "temp_folder.h"

namespace torvu::testing {

// Writes in binary mode so the bytes reach disk unchanged. The temporary stream closes at the end
// of the statement, so a read right after sees the whole content.
inline void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Views the bytes as chars without copying and passes them to the text overload.
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Reads in binary mode so CRLF line ends survive and can be compared exactly.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The same seed gives the same bytes on every run; each byte is the low 8 bits of one mt19937
// draw.
inline std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

inline std::string FixturePath(std::string_view name) { return std::string(TORVU_FIXTURES_DIR "/images/") + std::string(name); }

// An image of `size` bytes of 0xFF with fixture pieces placed at their addresses.
struct Piece {
  const char* file;
  size_t address;
};
// Later pieces overwrite earlier ones where they overlap. Each piece must fit inside `size`.
inline std::vector<uint8_t> ImageOfPieces(size_t size, std::initializer_list<Piece> pieces) {
  std::vector<uint8_t> image(size, 0xFF);
  for (const Piece& piece : pieces) {
    const std::vector<uint8_t> bytes = ReadBytes(FixturePath(piece.file));
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(piece.address));
  }
  return image;
}

}  // namespace torvu::testing

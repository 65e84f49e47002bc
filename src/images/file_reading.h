// Reading a whole file into memory, which the readers of several formats share.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvu::detail {

// Reads `fd` to its end, or to `limit` bytes, into `bytes`, which comes with the room the
// caller expects (at least one byte); the room doubles each time it fills. `bytes` ends at the
// size read. False when the file cannot be read.
template <typename Bytes>
inline bool ReadToEnd(int fd, size_t limit, Bytes& bytes) {
  size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      if (size >= limit) break;
      bytes.resize(std::min(limit, 2 * size));
    }
    const ssize_t n = read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  bytes.resize(size);
  return true;
}

// The whole contents of a file, up to `limit` bytes, read into the room `bytes` holds (its
// capacity) and more as needed; false when it cannot be read (errno set).
inline bool ReadWholeFile(int fd, size_t limit, std::vector<uint8_t>& bytes) {
  // Room as the caller reserved it (the size of a regular file, and one byte to see its end).
  bytes.resize(std::min(limit, std::max<size_t>(bytes.capacity(), 64 * 1024)));
  return ReadToEnd(fd, limit, bytes);
}

}  // namespace torvu::detail

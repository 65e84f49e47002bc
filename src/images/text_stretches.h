// The text image formats (Intel HEX, S-records) are read a stretch at a time and parsed as they
// come, so that the text of a full image (some 24 MB) is never held whole. Internal to
// src/images.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "images/huge_pages.h"

namespace torvu::detail {

// Reads `fd`, at most `limit` characters, into `buffer` and hands `parse(text, last, used)` the
// text not yet taken: `last` once the file (or the limit) ends. `parse` sets `used` to the
// characters it took and returns true when it wants no more; what it left is carried to the
// front of the buffer for the next stretch. False after a read error.
template <typename Parse>
bool ParseInStretches(int fd, const RawBuffer& buffer, size_t limit, Parse&& parse) {
  size_t held = 0;
  size_t total = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer.data() + held, std::min(buffer.size() - held, limit - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    total += static_cast<size_t>(n);
    const size_t size = held + static_cast<size_t>(n);
    size_t used = 0;
    if (parse(std::string_view(buffer.data(), size), n == 0 || total == limit, used)) return true;
    held = size - used;
    std::memmove(buffer.data(), buffer.data() + used, held);
  }
}

}  // namespace torvu::detail

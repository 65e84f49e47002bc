/*
 * Reads a secret file on POSIX only after checking, on the descriptor it opened, that it is a
 * regular file owned by the effective user with no group or other permission bits.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "service/owner_only_file.h"

namespace torvu::service {

std::string ReadOwnerOnlyFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK: a FIFO in its place does not hang the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // O_NOFOLLOW makes a link at the last part fail here, with errno's text as the reason.
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw std::runtime_error(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("not a regular file");
  if (info.st_uid != ::geteuid()) throw std::runtime_error("not owned by the user the service runs as");
  // Any group or other bit refuses it, e.g. mode 640 or 604.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw std::runtime_error("others than its owner may read or write it (chmod 600 it)");
  }
  // Reads until maxBytes are in or the end comes: a 40-byte file with maxBytes 4096 gives 40
  // bytes.
  std::string text(maxBytes, '\0');
  ssize_t got = 0;
  size_t total = 0;
  while (total < text.size() && (got = ::read(fd, text.data() + total, text.size() - total)) > 0) total += static_cast<size_t>(got);
  if (got < 0) throw std::runtime_error(std::strerror(errno));
  text.resize(total);
  return text;
}

}  // namespace torvu::service

#include "app/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace torvu {

std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view content) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  const std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);

  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  struct stat old {};
  const mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  fchmod(fd, mode);

  std::string error;
  size_t written = 0;
  while (written < content.size() && error.empty()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
    } else {
      written += static_cast<size_t>(n);
    }
  }
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  // Renaming over the target is what keeps the old file whole when writing fails; the file
  // system orders the new data before the rename, so no flush of its own is asked for (it
  // would cost more than the whole conversion of a large image).
  if (error.empty() && rename(name.data(), target.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) unlink(name.data());
  return error;
}

}  // namespace torvu

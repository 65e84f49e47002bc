#include "app/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace torvu {

namespace {

// Flushes a folder's entries (the rename) to the disk. Some file systems cannot sync a folder
// (EINVAL); the rename has then happened all the same and is not reported as a failure.
std::string SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string error;
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = std::strerror(errno);
  close(fd);
  return error;
}

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view content) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

  // A file the person made read-only is not replaced behind their back (a rename would do it,
  // and root would not even be asked).
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return std::strerror(EISDIR);
  if (exists && ((old.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) return std::strerror(EACCES);

  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  const std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);

  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  fchmod(fd, exists ? (old.st_mode & 07777) : 0644);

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
  // The data must be on the disk before the name points at it: without this a power cut after
  // the rename can leave an empty file where the old one was.
  if (error.empty() && fsync(fd) != 0) error = std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && rename(name.data(), target.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) {
    unlink(name.data());
    return error;
  }
  return SyncFolder(folder);
}

}  // namespace torvu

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

// Writes a piece at `offset` and starts taking it to the disk without waiting, so that the
// fsync at the end finds most of the file written already. Empty, or the system's reason.
std::string WritePiece(int fd, std::string_view piece, off_t offset) {
  size_t written = 0;
  while (written < piece.size()) {
    const ssize_t n = write(fd, piece.data() + written, piece.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    written += static_cast<size_t>(n);
  }
#if defined(__linux__)
  // Only a head start: whatever it does not write, the fsync does.
  sync_file_range(fd, offset, static_cast<off_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
#endif
  return {};
}

// Content given whole is written in pieces of this size, for the head start of each.
constexpr size_t kPieceSize = 1024 * 1024;

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view content) {
  size_t at = 0;
  return WriteFileAtomically(target, [content, &at]() {
    const std::string_view piece = content.substr(at, kPieceSize);
    at += piece.size();
    return piece;
  });
}

std::string WriteFileAtomically(const std::filesystem::path& target, const std::function<std::string_view()>& next) {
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
  try {
    off_t offset = 0;
    while (error.empty()) {
      const std::string_view piece = next();
      if (piece.empty()) break;
      error = WritePiece(fd, piece, offset);
      offset += static_cast<off_t>(piece.size());
    }
  } catch (...) {
    close(fd);
    unlink(name.data());
    throw;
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

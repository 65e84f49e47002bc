#include "app/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "app/message_ids.h"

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

namespace {

// Our temporary files: "." + the target's name + ".torvu-" + six characters of mkstemp's.
constexpr std::string_view kTemporaryMark = ".torvu-";
constexpr size_t kTemporaryTail = 6;
// A temporary file this old belongs to a save that was killed: a save that runs touches its
// file every few seconds at the most (a piece is a megabyte).
constexpr auto kStaleAge = std::chrono::minutes(15);
// The target's name in a temporary file's name is cut here, so the whole stays a valid name.
constexpr size_t kMaxNameInTemporary = 200;

bool IsTemporaryName(const std::string& name) {
  if (name.size() < 1 + 1 + kTemporaryMark.size() + kTemporaryTail || name[0] != '.') return false;
  const size_t mark = name.size() - kTemporaryTail - kTemporaryMark.size();
  if (name.compare(mark, kTemporaryMark.size(), kTemporaryMark) != 0) return false;
  for (size_t i = name.size() - kTemporaryTail; i < name.size(); ++i) {
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  return true;
}

// Removes the temporary files a killed save of ours left in `folder` (a SIGKILL or a power
// cut between the start of a save and its rename): only regular files of this user with our
// name pattern that have not been touched for kStaleAge, never a file another save is writing.
void RemoveStaleTemporaries(const std::filesystem::path& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = dirfd(dir);
  const auto now = std::chrono::system_clock::now();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    struct stat info {};
    if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
    const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    if (now - modified < kStaleAge) continue;
    unlinkat(dirFd, name.c_str(), 0);
  }
  closedir(dir);
}

// Writes every piece `next` hands out, in order, until it hands out an empty one; the first
// error, or empty.
std::string WriteAll(int fd, const std::function<std::string_view()>& next) {
  std::string error;
  off_t offset = 0;
  while (error.empty()) {
    const std::string_view piece = next();
    if (piece.empty()) break;
    error = WritePiece(fd, piece, offset);
    offset += static_cast<off_t>(piece.size());
  }
  return error;
}

// Writes the content into a device or a FIFO as it is, without a temporary file: there is no
// rename over a device node or a FIFO that would not replace it.
std::string WriteStraightThrough(const std::filesystem::path& target, const std::function<std::string_view()>& next) {
  // Not blocking: a FIFO that nobody reads would hold the open for ever.
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENXIO ? std::string(LookupMessage(msg::kFifoWithoutReader)) : std::strerror(errno);
  // From here a write waits for the reader as any writer of a FIFO does.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string error;
  try {
    error = WriteAll(fd, next);
  } catch (...) {
    close(fd);
    throw;
  }
  // A block device keeps its writes in the cache like a file; a FIFO or a character device
  // has nothing to flush.
  if (error.empty() && fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    error = std::strerror(errno);
  }
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  return error;
}

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& given, const std::function<std::string_view()>& next) {
  // A symbolic link stays: the file it points to is saved, in the folder that file is in.
  std::filesystem::path target = given;
  struct stat old {};
  bool exists = false;
  for (int links = 0;; ++links) {
    if (lstat(target.c_str(), &old) != 0) {
      if (errno != ENOENT) return std::strerror(errno);
      break;  // a new file (also where a dangling link points)
    }
    if (!S_ISLNK(old.st_mode)) {
      exists = true;
      break;
    }
    if (links == 40) return std::strerror(ELOOP);
    std::vector<char> buffer(static_cast<size_t>(old.st_size > 0 ? old.st_size : 255) + 1);
    const ssize_t n = readlink(target.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::strerror(errno);
    const std::filesystem::path link(std::string(buffer.data(), static_cast<size_t>(n)));
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  if (exists && S_ISDIR(old.st_mode)) return std::strerror(EISDIR);
  if (exists && (S_ISCHR(old.st_mode) || S_ISBLK(old.st_mode) || S_ISFIFO(old.st_mode))) {
    return WriteStraightThrough(target, next);
  }
  // A socket, or whatever else is no file: a rename would put a file in its place.
  if (exists && !S_ISREG(old.st_mode)) return LookupMessage(msg::kNotFileDeviceOrFifo);

  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

  // A file the person made read-only is not replaced behind their back (a rename would do it,
  // and root would not even be asked).
  if (exists && ((old.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) return std::strerror(EACCES);

  RemoveStaleTemporaries(folder);

  std::string hidden = ".";
  hidden += target.filename().string().substr(0, kMaxNameInTemporary);
  hidden += kTemporaryMark;
  hidden += std::string(kTemporaryTail, 'X');
  const std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);

  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  fchmod(fd, exists ? (old.st_mode & 07777) : 0644);

  std::string error;
  try {
    error = WriteAll(fd, next);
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

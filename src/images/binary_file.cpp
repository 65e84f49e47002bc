#include "images/binary_file.h"

#include <sys/stat.h>

#include "app/message_ids.h"
#include "app/messages.h"
#include "images/file_reading.h"

namespace torvu {

// The contents of a binary file straight into the image. A file longer than an image can be
// is read one byte past the limit, so that the caller sees it is too long. False when the file
// cannot be read.
bool detail::ReadBinaryFile(int fd, ImageBytes& bytes) {
  struct stat info {};
  size_t room = 64 * 1024;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) room = static_cast<size_t>(info.st_size) + 1;
  bytes.resize(std::min(room, kMaxImageSize + 1));
  return detail::ReadToEnd(fd, kMaxImageSize + 1, bytes);
}

// Why a file's binary contents cannot be an image, or empty when they can.
std::string detail::BinaryTooLongProblem(size_t size) {
  if (size <= kMaxImageSize) return {};
  return FormatMessage(msg::kFileLongerThanImage, static_cast<unsigned>(kMaxImageSize / (1024 * 1024)));
}

}  // namespace torvu

// Binary image files: the file's bytes are the image's, from address 0.
#pragma once

#include <string>

#include "images/image_bytes.h"

namespace torvu::detail {

// The contents of the binary file open at `fd` straight into the image. A file longer than an
// image can be is read one byte past the limit, so that the caller sees it is too long. False
// when the file cannot be read.
bool ReadBinaryFile(int fd, ImageBytes& bytes);

// Why binary contents of `size` bytes cannot be an image, or empty when they can.
std::string BinaryTooLongProblem(size_t size);

}  // namespace torvu::detail

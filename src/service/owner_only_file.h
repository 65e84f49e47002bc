// Reading a file that holds a secret (the service's token), where the system tells who may read
// it: posix_access.cpp checks the owner and the permission bits, win32_access.cpp the owner and
// the access list.
#pragma once

#include <cstddef>
#include <string>

namespace torvu::service {

// The first `maxBytes` bytes of the regular file `path` (UTF-8), opened without following a
// link at its last part and checked on what was opened: owned by the user this program runs as,
// and neither readable nor writable by anyone else. Throws std::runtime_error with the reason
// alone (the caller names the file).
std::string ReadOwnerOnlyFile(const std::string& path, size_t maxBytes);

#ifdef _WIN32
// Why a file whose security descriptor (its owner and access list) is `descriptor` is not one
// that only the user this program runs as may read or write; empty when it is.
std::string WhyNotOwnerOnly(void* descriptor);
#endif

}  // namespace torvu::service

// Where the core meets the file system in a way that differs between systems. Inside the
// program a file name is UTF-8 text; the system takes it in its own form (bytes as they are on
// POSIX, UTF-16 on Windows), and these are the only places that convert.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace torvu {

// The path of a UTF-8 file name. (A path made from a plain std::string would read it in the
// system's narrow code page on Windows, which is no UTF-8.)
inline std::filesystem::path PathFromUtf8(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// The UTF-8 file name of a path.
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Opens the file called `name` (UTF-8) for reading its bytes as they are, not inherited by
// child processes: a descriptor for read() and close(), or -1 with errno set.
int OpenForReading(const std::string& name);

// This host's name ("localhost" when the system does not say).
std::string HostName();

// The file that swallows whatever is written to it: "/dev/null", or "NUL" on Windows.
const char* NullDevice();

}  // namespace torvu

// A private folder under the system's temporary folder for one test, removed with everything
// in it when the object goes (also after a test that took the owner's rights on it away).
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace torvu::testing {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "torvu-test") {
#if defined(_WIN32)
    // No mkdtemp on Windows: a fresh name is tried until a folder of that name can be made.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) m_path = candidate;
    }
    if (m_path.empty()) throw std::system_error(EEXIST, std::generic_category(), "cannot make a temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "cannot make a folder " + pattern);
    }
    m_path = pattern;
#endif
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string operator/(std::string_view name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

}  // namespace torvu::testing

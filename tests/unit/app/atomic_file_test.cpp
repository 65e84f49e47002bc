#include "app/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace torvu {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/torvu-atomic-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Every name in the folder: no temporary file may be left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path m_dir;
};

TEST_F(AtomicFileTest, ReplacesTheFileAndKeepsItsPermissions) {
  const fs::path file = m_dir / "a.hex";
  std::ofstream(file) << "old";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(WriteFileAtomically(file, "new"), "");
  EXPECT_EQ(Read(file), "new");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.hex"});
}

TEST_F(AtomicFileTest, FailedSavesKeepTheOldFileAndLeaveNoTemporaryFile) {
  // Into a folder that does not exist.
  EXPECT_EQ(WriteFileAtomically(m_dir / "missing" / "a.hex", "new"), "No such file or directory");

  // Onto a read-only file: refused even for root, who could rename over it.
  const fs::path readOnly = m_dir / "ro.hex";
  std::ofstream(readOnly) << "old";
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(WriteFileAtomically(readOnly, "new"), "Permission denied");
  EXPECT_EQ(Read(readOnly), "old");

  // Onto a folder.
  fs::create_directory(m_dir / "folder.hex");
  EXPECT_EQ(WriteFileAtomically(m_dir / "folder.hex", "new"), "Is a directory");

  // A write that fails half way (the file size limit stands in for a full disk).
  const fs::path big = m_dir / "big.bin";
  std::ofstream(big) << "old";
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string error = WriteFileAtomically(big, std::string(100000, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(error, "File too large");
  EXPECT_EQ(Read(big), "old");

  EXPECT_EQ(Names(), (std::vector<std::string>{"big.bin", "folder.hex", "ro.hex"}));
}

}  // namespace
}  // namespace torvu

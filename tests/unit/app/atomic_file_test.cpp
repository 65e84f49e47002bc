#include "app/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "temp_folder.h"

namespace torvu {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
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

  testing::TempFolder m_folder{"torvu-atomic"};
  const fs::path& m_dir = m_folder.path();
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

TEST_F(AtomicFileTest, ContentInPiecesIsWrittenWhole) {
  // Whole contents larger than a piece the writer takes at a time, and contents made piece by
  // piece: the file holds every byte once, in order.
  std::mt19937 random(5);
  std::string big(2 * 1024 * 1024 + 12345, '\0');
  for (char& c : big) c = static_cast<char>(random());
  const fs::path whole = m_dir / "whole.bin";
  EXPECT_EQ(WriteFileAtomically(whole, big), "");
  EXPECT_TRUE(Read(whole) == big);

  const std::vector<std::string> pieces = {"first ", std::string(300000, 'x'), "third"};
  size_t next = 0;
  const fs::path made = m_dir / "made.hex";
  EXPECT_EQ(WriteFileAtomically(made,
                                [&]() -> std::string_view {
                                  if (next == pieces.size()) return {};
                                  return pieces[next++];
                                }),
            "");
  EXPECT_TRUE(Read(made) == pieces[0] + pieces[1] + pieces[2]);
  EXPECT_EQ(next, pieces.size()) << "asked once more, for the empty piece that ends the content";
}

TEST_F(AtomicFileTest, PieceThatCannotBeMadeKeepsTheOldFile) {
  const fs::path file = m_dir / "a.hex";
  std::ofstream(file) << "old";
  int calls = 0;
  EXPECT_THROW(WriteFileAtomically(file,
                                   [&]() -> std::string_view {
                                     if (++calls == 2) throw std::runtime_error("no memory for the text");
                                     return "new";
                                   }),
               std::runtime_error);
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.hex"});
}

}  // namespace
}  // namespace torvu

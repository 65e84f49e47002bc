/*
 * Tests SettingsStore, which keeps the connection, language and recent-project settings in an INI
 * file. Each test works in a fresh temporary folder. It either writes a file by hand and reads it
 * through a store, or writes through a store and then checks the file's bytes or a second store. A
 * store given a ScriptedUserInterface reports a failed save as a box, and a Batch holds writes
 * back until it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings_store.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace torvu {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as one string; if the file cannot be opened the string is empty.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  testing::TempFolder m_folder{"torvu-settings"};
  // This reference binds to the folder's path, so m_folder must be declared before it, because
  // members are built in declaration order.
  const fs::path& m_dir = m_folder.path();
};

TEST_F(SettingsStoreTest, DefaultPathHonoursXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  // The third argument, 1, replaces any value the environment already had.
  setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
  EXPECT_EQ(SettingsStore::DefaultPath(), m_dir / "TORVU" / "torvu.ini");
  // Without XDG_CONFIG_HOME the path falls back to $HOME/.config; that case is checked only when
  // HOME is set.
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (home != nullptr) {
    EXPECT_EQ(SettingsStore::DefaultPath(), fs::path(home) / ".config" / "TORVU" / "torvu.ini");
  }
  // Puts back a value that existed before; a variable that was unset before the test is left
  // unset.
  if (old != nullptr) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST_F(SettingsStoreTest, MissingFileGivesTheDefaults) {
  SettingsStore store(m_dir / "TORVU" / "torvu.ini");
  const BoardConnectionSettings connect = store.ReadConnect();
  EXPECT_EQ(connect.com, 0);
  EXPECT_EQ(connect.highSpeed, 0);
  EXPECT_EQ(connect.special, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(store.ReadRussian());
  EXPECT_EQ(store.ReadLoadMostRecent(), 0);
  // When there is no file, every slot of the recent list reads the "[Unspecified]" placeholder.
  for (const std::string& project : store.ReadRecent()) EXPECT_EQ(project, "[Unspecified]");
  EXPECT_FALSE(fs::exists(store.path())) << "reading writes nothing";
}

TEST_F(SettingsStoreTest, EditedNumbersAreBroughtIntoTheDialogsRanges) {
  std::ofstream(m_dir / "torvu.ini") << "[Connect]\nCOM=-3\nHighSpeed=9\nSpecial1=100000000\nSpecial2=-1\n"
                                        "Special3=1000\nSpecial4=99999999999999\n";
  const BoardConnectionSettings connect = SettingsStore(m_dir / "torvu.ini").ReadConnect();
  // Each value is clamped into its range. COM -3 becomes 0 and HighSpeed 9 becomes 2. Each Special
  // is held to 0..1000, so both 100000000 and a number too large for an int become 1000, and -1
  // becomes 0.
  EXPECT_EQ(connect.com, 0);
  EXPECT_EQ(connect.highSpeed, 2);
  EXPECT_EQ(connect.special, (std::array<int, 4>{1000, 0, 1000, 1000}));
}

TEST_F(SettingsStoreTest, WritesPersistAndRussianIsWrittenAsOne) {
  const fs::path file = m_dir / "TORVU" / "torvu.ini";
  {
    std::ofstream(m_dir / "seed.ini") << "[Language]\nRussian=5\n";
    fs::create_directories(file.parent_path());
    fs::copy_file(m_dir / "seed.ini", file);
  }
  SettingsStore store(file);
  // The stored 5 reads as true because it is nonzero, and WriteRussian writes it back as 1.
  EXPECT_TRUE(store.ReadRussian());
  EXPECT_TRUE(store.WriteRussian(store.ReadRussian()));
  EXPECT_TRUE(store.WritePortAndSpeed(3, 2));
  EXPECT_TRUE(store.WriteSpecials({1, 2, 3, 4}));
  std::array<std::string, kRecentCount> recent;
  recent.fill(kUnspecified);
  recent[0] = "/home/me/job one.qx2";
  EXPECT_TRUE(store.WriteRecent(recent));

  // A second store on the same path sees only what reached the file, which shows that the writes
  // persisted.
  SettingsStore again(file);
  EXPECT_EQ(again.ReadInt("Language", "Russian", -1), 1);
  EXPECT_EQ(again.ReadConnect().com, 3);
  EXPECT_EQ(again.ReadConnect().highSpeed, 2);
  EXPECT_EQ(again.ReadConnect().special, (std::array<int, 4>{1, 2, 3, 4}));
  EXPECT_EQ(again.ReadRecent(), recent);
  // The first entry the folder lists is the settings file itself, with no temporary file next to
  // it.
  EXPECT_EQ(fs::directory_iterator(file.parent_path())->path().filename(), "torvu.ini") << "no temporary left";
}

TEST_F(SettingsStoreTest, UnwritableFolderIsReportedAndTheOldFileStays) {
  if (geteuid() == 0) {
    // Root writes anywhere; a path through a regular file cannot be written by anyone.
    const fs::path blocker = m_dir / "blocker";
    std::ofstream(blocker) << "x";
    testing::ScriptedUserInterface ui;
    SettingsStore store(blocker / "TORVU" / "torvu.ini", &ui);
    EXPECT_FALSE(store.WriteRussian(true));
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_NE(ui.boxes()[0].text.find("Cannot save file"), std::string::npos);
    EXPECT_NE(ui.boxes()[0].text.find((blocker / "TORVU" / "torvu.ini").string()), std::string::npos);
    EXPECT_EQ(ui.boxes()[0].icon, BoxIcon::Stop);
  }
  const fs::path folder = m_dir / "ro";
  fs::create_directories(folder);
  std::ofstream(folder / "torvu.ini") << "[Connect]\nCOM=4\n";
  // With only owner read and execute, the folder can be listed and entered, but no file in it can
  // be created or replaced.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  testing::ScriptedUserInterface ui;
  SettingsStore store(folder / "torvu.ini", &ui);
  const bool written = store.WritePortAndSpeed(7, 1);
  // Root ignores these permissions and may succeed, so the failure and its box are expected only
  // for other users.
  if (geteuid() != 0) {
    EXPECT_FALSE(written);
    EXPECT_EQ(ui.boxes().size(), 1u);
  }
  // Whenever the write fails, the old file keeps exactly its old bytes.
  if (!written) {
    EXPECT_EQ(ReadAll(folder / "torvu.ini"), "[Connect]\nCOM=4\n");
  }
}

TEST_F(SettingsStoreTest, BatchWritesOnce) {
  const fs::path file = m_dir / "torvu.ini";
  SettingsStore store(file);
  {
    // While the Batch exists, writes change only the store's memory; when it ends, the file is
    // written once.
    SettingsStore::Batch batch(store);
    store.WriteInt("Connect", "COM", 2);
    EXPECT_FALSE(fs::exists(file));
    store.WriteRussian(false);
  }
  // Sections appear in the order they were first written, each with its own keys under it.
  EXPECT_EQ(ReadAll(file), "[Connect]\nCOM=2\n[Language]\nRussian=0\n");
}

TEST_F(SettingsStoreTest, PortsMapThroughTheTable) {
  const fs::path file = m_dir / "torvu.ini";
  // Port key names are matched without case, and the spaces around '=' are trimmed.
  std::ofstream(file) << "[Ports]\nCOM3=/tmp/board\ncom12 = /dev/pts/9\n";
  SettingsStore store(file);
  EXPECT_EQ(store.PortPath(3), "/tmp/board");
  EXPECT_EQ(store.PortPath(12), "/dev/pts/9");
  // Ports with no table entry use the built-in mapping: COM1..4 go to ttyUSB0..3, COM5..8 to
  // ttyACM0..3, and COM9 upward to ttyS0 upward, so COM13 is ttyS4. COM0 has no path.
  EXPECT_EQ(store.PortPath(1), "/dev/ttyUSB0");
  EXPECT_EQ(store.PortPath(4), "/dev/ttyUSB3");
  EXPECT_EQ(store.PortPath(5), "/dev/ttyACM0");
  EXPECT_EQ(store.PortPath(8), "/dev/ttyACM3");
  EXPECT_EQ(store.PortPath(9), "/dev/ttyS0");
  EXPECT_EQ(store.PortPath(13), "/dev/ttyS4");
  EXPECT_EQ(store.PortPath(0), "");
}

}  // namespace
}  // namespace torvu

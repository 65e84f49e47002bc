// The Windows places of the core: file names with characters outside ASCII reach the system as
// UTF-16, the durable save replaces a file and leaves nothing behind, the settings live under
// %APPDATA%, and COM numbers are the system's COM ports.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/atomic_file.h"
#include "app/ini_file.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "app/system_files.h"
#include "images/hex_file.h"
#include "images/image_files.h"
#include "link/serial_ports.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace torvu {
namespace {

namespace fs = std::filesystem;

// Names in Cyrillic, with a German umlaut and a blank, as a person's project folder may be.
constexpr const char* kFolderName = "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82 M\xC3\xBC"  "ller";
// A second non-ASCII name; its ".hex" ending is the one thing the image reader below sees of the
// format, and it is also the single name expected in folder listings.
constexpr const char* kImageName = "\xD0\xBF\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0.hex";

std::string ReadAll(const fs::path& path) {
  // Binary mode keeps "\r\n" untranslated, so contents compare byte for byte with what was
  // written.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the folder, as UTF-8.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  // Only the last path part is kept, so entries compare as bare names.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(Utf8FromPath(entry.path().filename()));
  // Sorted so the comparisons don't depend on the order the system lists entries in.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsPlaces, AUtf8NameIsTheSameFileForTheSystem) {
  const testing::TempFolder temp;
  // The whole path, separators included, stays UTF-8 until PathFromUtf8 turns it into a system
  // path.
  const std::string folder = Utf8FromPath(temp.path()) + "\\" + kFolderName;
  ASSERT_TRUE(fs::create_directory(PathFromUtf8(folder)));
  const std::string image = folder + "\\" + kImageName;
  // The name the system holds, read back through UTF-16, is the one we gave.
  ASSERT_EQ(WriteFileAtomically(PathFromUtf8(image), ":03000000010203F7\n:00000001FF\n"), "");
  EXPECT_EQ(Names(PathFromUtf8(folder)), std::vector<std::string>{kImageName});
  const std::wstring wide = PathFromUtf8(image).wstring();
  // The wide API finds the file under the UTF-16 form of the same name.
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);

  testing::ScriptedUserInterface ui;
  const ImageFileData read = ReadImageFile(image, ui);
  ASSERT_EQ(read.outcome, ReadOutcome::Read);
  // The three bytes of the record written above.
  EXPECT_EQ(std::vector<uint8_t>(read.bytes.begin(), read.bytes.end()), (std::vector<uint8_t>{1, 2, 3}));

  IniFile ini;
  ini.SetString("Files", "Flash", image);
  // The project file's own name is non-ASCII too, so both the value and the file holding it cross
  // the conversion.
  const std::string project = folder + "\\" + "\xD1\x81\xD1\x85\xD0\xB5\xD0\xBC\xD0\xB0.qx2";
  ASSERT_EQ(ini.Save(PathFromUtf8(project)), "");
  IniFile again;
  ASSERT_TRUE(again.Load(PathFromUtf8(project)));
  EXPECT_EQ(again.GetString("Files", "Flash", ""), image);
}

TEST(WindowsPlaces, DurableSaveReplacesTheFileAndLeavesNoTemporaryFile) {
  const testing::TempFolder temp;
  const fs::path target = PathFromUtf8(Utf8FromPath(temp.path()) + "\\" + kImageName);
  struct Case {
    const char* name;
    std::string content;
  };
  // The cases run in order on one target, so each after the first replaces an existing file, and
  // the second is shorter than the first.
  const Case cases[] = {
      {"new file", "first"},
      {"shorter content over a longer file", "2"},
      {"empty content", ""},
      {"content of several pieces", std::string(3 * 1024 * 1024 + 17, 'x')},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(WriteFileAtomically(target, c.content), "") << c.name;
    EXPECT_EQ(ReadAll(target), c.content) << c.name;
    // Only the target remains: no temporary file is left beside it.
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{kImageName}) << c.name;
  }
}

TEST(WindowsPlaces, AReadOnlyFileOrAFolderIsNotReplaced) {
  const testing::TempFolder temp;
  const fs::path file = temp.path() / L"locked.bin";
  ASSERT_EQ(WriteFileAtomically(file, "old"), "");
  // The read-only flag makes the replace fail, so the old content must survive.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(WriteFileAtomically(file, "new"), "");
  EXPECT_EQ(ReadAll(file), "old");
  // Windows won't delete a read-only file, so the flag is cleared again.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

  const fs::path folder = temp.path() / L"folder";
  fs::create_directory(folder);
  EXPECT_NE(WriteFileAtomically(folder, "new"), "");
  EXPECT_TRUE(fs::is_directory(folder));
  // Neither failed save left a temporary file behind.
  EXPECT_EQ(Names(temp.path()), (std::vector<std::string>{"folder", "locked.bin"}));
}

TEST(WindowsPlaces, SettingsLiveUnderAppData) {
  const testing::TempFolder temp;
  const fs::path appData = PathFromUtf8(Utf8FromPath(temp.path()) + "\\" + kFolderName);
  fs::create_directory(appData);
  // _wgetenv gives null when APPDATA is unset; the variable is then put back as empty.
  const std::wstring saved = _wgetenv(L"APPDATA") != nullptr ? _wgetenv(L"APPDATA") : L"";
  ASSERT_EQ(_wputenv_s(L"APPDATA", appData.c_str()), 0);
  const fs::path path = SettingsStore::DefaultPath();
  // Restored at once, before any check can fail and leave the process with the changed variable.
  _wputenv_s(L"APPDATA", saved.c_str());
  EXPECT_EQ(path, appData / L"TORVU" / L"torvu.ini");

  SettingsStore store(path);
  ASSERT_TRUE(store.WritePortAndSpeed(3, 1));
  // The [Connect] section starts the file, at offset 0.
  EXPECT_EQ(ReadAll(path).find("[Connect]"), 0u);
  EXPECT_EQ(SettingsStore(path).ReadConnect().com, 3);
}

TEST(WindowsPlaces, PortNumbersAreTheSystemsComPorts) {
  EXPECT_EQ(DefaultPortPath(1), "\\\\.\\COM1");
  EXPECT_EQ(DefaultPortPath(12), "\\\\.\\COM12");
  // Port 0 has no path and gives an empty string.
  EXPECT_EQ(DefaultPortPath(0), "");
  const testing::TempFolder temp;
  const fs::path file = temp.path() / L"torvu.ini";
  // A [Ports] entry maps COM3 to another device; COM4, not listed, falls back to the default path.
  std::ofstream(file) << "[Ports]\nCOM3=\\\\.\\CNCA0\n";
  const SettingsStore store(file);
  EXPECT_EQ(store.PortPath(3), "\\\\.\\CNCA0");
  EXPECT_EQ(store.PortPath(4), "\\\\.\\COM4");
}

TEST(WindowsPlaces, AFailedOpenNamesThePortAndTheReason) {
  // Selects the English messages compared below.
  SetRussian(false);
  struct Case {
    int error;
    const char* text;
  };
  const Case cases[] = {
      {ENOENT, "\\\\.\\COM7: no such port"},
      {EBUSY, "\\\\.\\COM7: access denied: another program uses the port"},
      {ENOTTY, "\\\\.\\COM7: not a serial port"},
      {ENODEV, "\\\\.\\COM7: the port went away (the adapter was unplugged or stopped answering)"},
  };
  // Each errno value yields the port name followed by its reason.
  for (const Case& c : cases) EXPECT_EQ(OpenFailureText("\\\\.\\COM7", c.error), c.text) << c.error;
}

}  // namespace
}  // namespace torvu

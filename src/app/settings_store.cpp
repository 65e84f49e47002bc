/*
 * Holds the user settings as an IniFile in memory and writes them back after each change. Every
 * setter edits the INI and calls Commit, which flushes unless a Batch is open. Flush skips the
 * write when the text equals what was last read or written. The typed readers bring values from a
 * hand-edited file into the ranges the dialogs use. The Special, Project and COM keys are numbered
 * from 1.
 */
#include "app/settings_store.h"

#include <algorithm>
#include <system_error>

#include "app/messages.h"
#include "app/system_files.h"
#include "app/user_interface.h"
#include "app/message_ids.h"

namespace torvu {

namespace {
constexpr const char* kConnect = "Connect";
constexpr const char* kLanguage = "Language";
constexpr const char* kRecent = "Recent";
constexpr const char* kPorts = "Ports";
}  // namespace

// When the load fails, m_onDisk stays nullopt, so the first Flush writes the file whatever the
// text, even an empty one.
SettingsStore::SettingsStore(std::filesystem::path file, UserInterface* ui) : m_path(std::move(file)), m_ui(ui) {
  // A missing file gives the defaults.
  if (m_ini.Load(m_path)) m_onDisk = m_ini.Text();
}

// DefaultPath() and DefaultPortPath() are the system's: posix_places.cpp, win32_places.cpp.

SettingsStore::Batch::~Batch() {
  // Only the outermost batch flushes, and only if a write inside it marked the store dirty; inner
  // batches just count down. The destructor cannot hand back Flush's result, so a failure shows
  // only through m_ui.
  if (--m_store.m_batchDepth == 0 && m_store.m_dirty) m_store.Flush();
}

int SettingsStore::ReadInt(std::string_view section, std::string_view key, int fallback) const {
  return m_ini.GetInt(section, key, fallback);
}

std::string SettingsStore::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  return m_ini.GetString(section, key, fallback);
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view key, int value) {
  m_ini.SetInt(section, key, value);
  return Commit();
}

bool SettingsStore::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  m_ini.SetString(section, key, value);
  return Commit();
}

bool SettingsStore::Commit() {
  m_dirty = true;
  // Inside a batch the write only marks the store dirty and counts as success; the write to disk
  // waits for the batch to end.
  return m_batchDepth > 0 || Flush();
}

bool SettingsStore::Flush() {
  std::string text = m_ini.Text();
  // Writing the same COM and HighSpeed again at start leaves the text unchanged, so no file is
  // written.
  if (m_onDisk == text) {
    m_dirty = false;
    return true;
  }
  std::error_code ignored;
  // An error here is ignored: a folder that could not be made surfaces as Save's error, which is
  // reported below.
  std::filesystem::create_directories(m_path.parent_path(), ignored);
  const std::string error = m_ini.Save(m_path);
  if (error.empty()) {
    m_dirty = false;
    m_onDisk = std::move(text);
    return true;
  }
  // After a failure m_dirty stays true and m_onDisk keeps the old text, so the next Flush tries
  // again.
  if (m_ui != nullptr) {
    ErrorBox(*m_ui, BoxOwner::MainWindow,
             FormatText("%s '%s': %s", LookupMessage(msg::kCannotSaveFile), Utf8FromPath(m_path), error));
  }
  return false;
}

BoardConnectionSettings SettingsStore::ReadConnect() const {
  BoardConnectionSettings s;
  // A negative COM reads as 0 (no port), and HighSpeed=5 reads as 2.
  s.com = std::max(0, ReadInt(kConnect, "COM", 0));
  s.highSpeed = std::clamp(ReadInt(kConnect, "HighSpeed", 0), 0, 2);
  // The Advanced Board Settings dialog takes 0 to 1000 ms; an edited file gets no longer wait
  // between two blocks than that.
  for (int i = 0; i < 4; ++i) {
    // Keys Special1 to Special4; for example Special2=-3 reads as 0 and Special2=5000 reads as
    // 1000.
    s.special[i] = std::clamp(ReadInt(kConnect, "Special" + std::to_string(i + 1), 0), 0, kMaxBoardDelay);
  }
  return s;
}

bool SettingsStore::WritePortAndSpeed(int com, int highSpeed) {
  m_ini.SetInt(kConnect, "COM", com);
  m_ini.SetInt(kConnect, "HighSpeed", highSpeed);
  return Commit();
}

bool SettingsStore::WriteSpecials(const std::array<int, 4>& special) {
  for (int i = 0; i < 4; ++i) m_ini.SetInt(kConnect, "Special" + std::to_string(i + 1), special[i]);
  return Commit();
}

bool SettingsStore::ReadRussian() const { return ReadInt(kLanguage, "Russian", 0) != 0; }

bool SettingsStore::WriteRussian(bool russian) { return WriteInt(kLanguage, "Russian", russian ? 1 : 0); }

std::string SettingsStore::ReadProductionStore() const { return ReadString("Production", "Store", ""); }

bool SettingsStore::WriteProductionStore(const std::string& address) {
  return WriteString("Production", "Store", address);
}

BackupSettings SettingsStore::ReadBackup() const {
  return BackupSettings{.beforeEraseFolder = ReadString("Backup", "BeforeErase", ""), .kept = ReadInt("Backup", "Keep", 10)};
}

int SettingsStore::ReadLoadMostRecent() const { return ReadInt(kRecent, "LoadMostRecent", 0); }

bool SettingsStore::WriteLoadMostRecent(int value) { return WriteInt(kRecent, "LoadMostRecent", value); }

std::array<std::string, kRecentCount> SettingsStore::ReadRecent() const {
  std::array<std::string, kRecentCount> projects;
  for (int i = 0; i < kRecentCount; ++i) {
    // Keys Project1 to Project8; a missing key reads as kUnspecified, not as an empty string.
    projects[i] = ReadString(kRecent, "Project" + std::to_string(i + 1), kUnspecified);
  }
  return projects;
}

bool SettingsStore::WriteRecent(const std::array<std::string, kRecentCount>& projects) {
  // All eight keys are set before one Commit, so the list reaches disk in a single write.
  for (int i = 0; i < kRecentCount; ++i) m_ini.SetString(kRecent, "Project" + std::to_string(i + 1), projects[i]);
  return Commit();
}

std::string SettingsStore::PortPath(int port) const {
  if (port <= 0) return {};
  // A [Ports] COM<n> key overrides the built-in mapping; without it, port 5 gives /dev/ttyACM0 on
  // POSIX.
  return ReadString(kPorts, "COM" + std::to_string(port), DefaultPortPath(port));
}

}  // namespace torvu

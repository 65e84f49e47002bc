// The per-user settings: an INI file at $XDG_CONFIG_HOME/TORVU/torvu.ini (~/.config/TORVU/
// when XDG_CONFIG_HOME is not set); on Windows %APPDATA%\TORVU\torvu.ini. Every write goes
// to disk at once, through a temporary file; a file that cannot be written is reported
// through the user interface and the old file stays as it was.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ini_file.h"

namespace torvu {

class UserInterface;

inline constexpr const char* kUnspecified = "[Unspecified]";
inline constexpr int kRecentCount = 8;

// The longest board delay the Advanced Board Settings dialog accepts, in ms.
inline constexpr int kMaxBoardDelay = 1000;

struct BoardConnectionSettings {
  int com = 0;        // 1 = COM1; 0 = no port chosen
  int highSpeed = 0;  // 0 = 19200, 1 = 115200, 2 = 921600 baud
  std::array<int, 4> special{};  // pre-read, page read, page write, post-send delays in ms
};

// [Backup]: BeforeErase names the folder a backup of the part goes into before every chip
// erase (empty, the default: no backup); Keep how many of those backups stay there (the
// oldest go; 0 keeps them all).
struct BackupSettings {
  std::string beforeEraseFolder;
  int kept = 10;
};

class SettingsStore {
 public:
  // `ui` receives the report of a failed write; it may be null (nothing reported).
  explicit SettingsStore(std::filesystem::path file, UserInterface* ui = nullptr);

  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return m_path; }
  void SetUserInterface(UserInterface* ui) { m_ui = ui; }

  int ReadInt(std::string_view section, std::string_view key, int fallback) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
  bool WriteInt(std::string_view section, std::string_view key, int value);
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Several writes, one file write: the file is written when the outermost batch ends.
  class Batch {
   public:
    explicit Batch(SettingsStore& store) : m_store(store) { ++m_store.m_batchDepth; }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    SettingsStore& m_store;
  };

  // "Connect"
  BoardConnectionSettings ReadConnect() const;
  bool WritePortAndSpeed(int com, int highSpeed);
  bool WriteSpecials(const std::array<int, 4>& special);

  // "Language": any value but 0 is Russian; written as 0 or 1.
  bool ReadRussian() const;
  bool WriteRussian(bool russian);

  // The production store Auto-program uses ([Production] Store); empty: none.
  std::string ReadProductionStore() const;
  bool WriteProductionStore(const std::string& address);

  BackupSettings ReadBackup() const;
  // "Recent"
  int ReadLoadMostRecent() const;
  bool WriteLoadMostRecent(int value);
  std::array<std::string, kRecentCount> ReadRecent() const;
  bool WriteRecent(const std::array<std::string, kRecentCount>& projects);

  // "Ports": the device path of port number n (key COM<n>), else the built-in mapping.
  std::string PortPath(int port) const;

  // Writes the file now; false (and reported) when it cannot be written.
  bool Flush();

 private:
  // Writes the file unless a batch is open.
  bool Commit();

  std::filesystem::path m_path;
  UserInterface* m_ui;
  IniFile m_ini;
  int m_batchDepth = 0;
  bool m_dirty = false;
  // The text the file held when it was read or last written; nullopt when there was none.
  // A save that would write the same text again is left out: each is a file and a folder
  // synchronised to disk, and the window saves its port and language every time it starts.
  std::optional<std::string> m_onDisk;
};

// COM1-COM4: /dev/ttyUSB0-3, COM5-COM8: /dev/ttyACM0-3, COM9 and up: /dev/ttyS0 and up; on
// Windows COMn is the port of that name (\\.\COMn).
std::string DefaultPortPath(int port);

}  // namespace torvu

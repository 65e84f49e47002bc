// The project: everything that belongs to one programming job (the two image files, the part,
// the options, the auto-program steps with their lock and fuse bits, the delays), its INI
// file, and the list of recently opened projects kept in the per-user settings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/sck_and_strobe.h"
#include "app/settings_store.h"
#include "devices/fuse_model.h"
#include "images/listeners.h"
#include "images/memory_image.h"
#include "images/serial_format.h"

namespace torvu {

class IniFile;
class UserInterface;

// The settings a project file stores, named as its keys are.
struct ProjectOptions {
  bool flashInvert = false;
  bool polling = false;
  bool checkSign = false;
  bool noSynchronization = false;
  int32_t resetStrobeLength = kNewProjectStrobeLength;  // ms
  int32_t spiPeriod = kDefaultSpiPeriod;                // position in kSckPeriods
  bool autoErase = false;
  bool autoEmptyCheck = false;
  bool autoFlashReload = false;
  bool autoFlashProgram = false;
  bool autoFlashVerify = false;
  bool autoEepromReload = false;
  bool autoEepromProgram = false;
  bool autoEepromVerify = false;
  bool autoIncrementFlash = false;
  bool autoIncrement = false;
  bool programFuse = false;
  bool programFuseBeforeAll = false;
  LockFuseSettings lockFuse;
  int32_t autoIncAddressFlash = 0;
  int32_t autoIncAddress = 0;
  // The format of each counted serial number as the file names it ("dec6" and "SN-"); an empty
  // name keeps the big-endian counter that ends at its address.
  SerialFormatText serialFormatFlash;
  SerialFormatText serialFormat;
  int32_t deviceIndex = 0;  // catalogue index; stored as the part's deviceNo
  bool delayByte = false;
  bool delayPage = false;
  int32_t delayByteValue = 15;
  int32_t delayPageValue = 15;
  bool delayByte2 = false;
  bool delayPage2 = false;
  int32_t delayByteValue2 = 10;
  int32_t delayPageValue2 = 10;
  // What a chip erase keeps: the whole EEPROM, and ranges of Flash or EEPROM addresses as
  // ParseKeepRanges reads them ("eeprom:0x00-0x0F,flash:0x1F00-0x1FFF").
  bool keepEeprom = false;
  std::string keepRanges;
  // The part is read first: what it already holds is neither erased nor written again.
  bool onlyIfDifferent = false;
  // Parts reprogrammed in repair: a serial number the part already holds at its counter's place
  // in Flash (keepSerialFlash) or EEPROM (keepSerial), and unit data it holds at a unit list's
  // fields (keepUnit), are read before anything is erased and written again instead of new ones
  // from the production store.
  bool keepSerialFlash = false;
  bool keepSerial = false;
  bool keepUnit = false;

  bool operator==(const ProjectOptions&) const = default;
};

// The format of the serial number of one memory (the Flash or the EEPROM image).
const SerialFormatText& SerialFormatOf(const ProjectOptions& options, bool isFlash);

// The ranges the Project Settings dialog gives its values (the strobe lengths and SCK periods
// are in app/sck_and_strobe.h).
inline constexpr int32_t kMaxDelayByteValue = 36;
inline constexpr int32_t kMinDelayPageValue = 3;
inline constexpr int32_t kMaxDelayPageValue = 50;  // ms

// The options of a new project.
ProjectOptions NewProjectOptions();

// File dialogs of projects.
inline constexpr const char* kProjectOpenFilter = "TORVU Projects|*.qx2|TORVU Projects (*.torvu)|*.torvu||";
inline constexpr const char* kProjectSaveFilter = "TORVU Projects (*.qx2)|*.qx2|TORVU Projects (*.torvu)|*.torvu||";
inline constexpr const char* kProjectDefaultExtension = "QX3";

// Image file names in a project are read up to this many characters.
inline constexpr size_t kMaxProjectPathChars = 249;

class ProjectSettings : public ImageOwner {
 public:
  ProjectSettings();
  ProjectSettings(const ProjectSettings&) = delete;
  ProjectSettings& operator=(const ProjectSettings&) = delete;

  // Binds the project to the interface and to the main window's two images.
  void Bind(UserInterface& ui, MemoryImage& flashImage, MemoryImage& eepromImage);
  // The length of the bound Flash or EEPROM image; 0 when none is bound.
  int32_t imageLength(bool isFlash) const;
  // The image file the project file named for a memory when it was last loaded (empty for
  // none): an image that did not load from it is no image the project meant to leave out.
  const std::string& namedFile(bool isFlash) const { return m_namedFiles[isFlash ? 0 : 1]; }
  // The image of a memory the project is bound to, or nothing before Bind.
  const MemoryImage* boundImage(bool isFlash) const { return isFlash ? m_flashImage : m_eepromImage; }

  // Called after the file name, the modified flag or an option changed: the main window
  // refreshes its title, check boxes and enable state.
  int AddListener(std::function<void()> listener) { return m_listeners.Add(std::move(listener)); }
  void RemoveListener(int id) { m_listeners.Remove(id); }

  const std::string& fileName() const { return m_fileName; }
  bool modified() const { return m_modified; }
  const ProjectOptions& options() const { return m_options; }

  // A change made through the main window or the settings dialog: marks the project modified
  // when anything differs. Such a change is lost unless the project is saved, so only a save
  // (or New, Open, Reload) takes the mark away again, never a load or save of an image.
  void SetOptions(const ProjectOptions& options);
  void MarkModified();
  // Options that change without the person's doing (the silent adjustments of the settings
  // dialog, the SCK list, the auto-program run's own switching): the modified flag stays.
  void SetOptionsUnmarked(const ProjectOptions& options);
  // New project: the modified flag is cleared.
  void ClearModified();

  // Called by an image whose bytes changed: the project is modified with it.
  void OnImageModified() override;
  // Called by an image after it was loaded or saved: when neither image is modified any
  // longer and no setting of the project itself waits to be saved, the project is not
  // modified either.
  void OnImageStored() override;

  void ResetProject();
  // Loads a project file and its images. False (message 1024) when the file has no "Flash"
  // key in "Files"; the project is then unchanged.
  bool LoadProject(const std::string& path);
  // The same for a file whose text is already read; `path` names it in messages.
  bool LoadProjectFrom(const std::string& path, const IniFile& ini);
  // Sets every key of the project in `ini`, keeping its other lines.
  void WriteKeys(IniFile& ini) const;
  // Saves the images that hold bytes, then writes every key to `path`. False (message 1015)
  // when the file cannot be written; the project is then modified.
  bool SaveProject(const std::string& path);
  // Asks for a name; false when cancelled.
  bool SaveProjectAs();
  bool ReloadProject();

  std::optional<std::string> AskOpenName();

 private:
  void Changed() const { m_listeners.Notify(); }

  UserInterface* m_ui = nullptr;
  MemoryImage* m_flashImage = nullptr;
  MemoryImage* m_eepromImage = nullptr;
  std::string m_fileName = "[Unspecified]";
  std::array<std::string, 2> m_namedFiles;  // Flash, EEPROM
  bool m_modified = false;
  // A change of the project's own settings since it was last saved or loaded; part of
  // m_modified, which also covers changed image bytes.
  bool m_settingsChanged = false;
  ProjectOptions m_options;
  std::string m_openName = "Untitled";
  std::string m_saveName = "Untitled";
  ListenerList<> m_listeners;
};

// One item of the Project menu's recent part.
struct RecentMenuItem {
  int command;       // 32801..32808, or 32800 for the greyed placeholder
  std::string text;  // the full path, or the placeholder's caption
  bool enabled;
};

inline constexpr int kRecentPlaceholderCommand = 32800;
inline constexpr int kFirstRecentCommand = 32801;
// Recent entries are read up to this many characters.
inline constexpr size_t kMaxRecentPathChars = 1025;

// The eight most recent projects, entry 0 the most recent, "[Unspecified]" in empty places;
// kept in the settings store's "Recent" section.
class RecentList {
 public:
  explicit RecentList(SettingsStore* store) : m_store(store) { m_entries.fill(kUnspecified); }

  // Called after the list changed: the main window rebuilds its menu from MenuItems().
  int AddListener(std::function<void()> listener) { return m_listeners.Add(std::move(listener)); }

  const std::array<std::string, kRecentCount>& entries() const { return m_entries; }

  // Moves `path` to the top (it is looked for without regard to case) or puts it there,
  // dropping the oldest entry; then saves the list and rebuilds the menu. A relative path is
  // kept as the absolute path it names from the current folder.
  void AddRecent(const std::string& path);
  // An entry an earlier version stored relative to the folder it was started in: which folder
  // that was is not known, so the entry cannot be found from here.
  static bool IsMissing(const std::string& entry);
  void LoadRecentList();
  bool SaveRecentList();

  // The recent items of the menu; the greyed placeholder when the list is empty.
  std::vector<RecentMenuItem> MenuItems() const;
  // The path of a recent command, or empty.
  std::optional<std::string> PathOf(int command) const;

 private:
  void BuildRecentMenu() const { m_listeners.Notify(); }

  SettingsStore* m_store;
  std::array<std::string, kRecentCount> m_entries;
  ListenerList<> m_listeners;
};

// The Project menu over a project, its images and the recent list. Each command returns
// what the main window reports ("Project loaded" and the like are its business).
class ProjectMenu {
 public:
  ProjectMenu(ProjectSettings& project, MemoryImage& flashImage, MemoryImage& eepromImage, RecentList& recent,
              SettingsStore* store)
      : m_project(project), m_flash(flashImage), m_eeprom(eepromImage), m_recent(recent), m_store(store) {}

  void New();
  // False when cancelled or when the file was refused.
  bool Open();
  // Opens a given path as the open dialog would.
  bool OpenPath(const std::string& path);
  bool Reload();
  void Save();
  void SaveAs();
  void Close();
  bool OpenRecent(int command);

 private:
  void SetLoadMostRecent(int value);

  ProjectSettings& m_project;
  MemoryImage& m_flash;
  MemoryImage& m_eeprom;
  RecentList& m_recent;
  SettingsStore* m_store;
};

}  // namespace torvu

/*
 * ProjectSettings holds the project options and a modified flag that combines its own settings
 * changes with the states of the two bound images. The kProjectKeys table drives the defaults of a
 * new project, the reading of a project file and the writing of one. Bind must come before a load
 * for the images to be loaded with the project. RecentList keeps a fixed number of absolute paths,
 * most recent first, and persists them through its store. ProjectMenu ties both to the menu
 * commands and records whether the most recent project is to be loaded again.
 */
#include "images/project.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>

#include "app/ini_file.h"
#include "app/messages.h"
#include "app/system_files.h"
#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "images/boxes.h"
#include "images/memory_image.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

// Text keys are written only when they hold something: a project that names no serial number
// format is the file it always was. The same holds for the options a project gained later
// (SetBool, SetText): off or empty, they are written only over a key the file already has.
enum class KeyKind { Bool, Int, FlashFile, EepromFile, LockMode, Fuses, BootLocks, DeviceNo, Text, SetBool, SetText };

// The kind chooses which member pointer is used: Bool and SetBool use flag, Int uses number, Text
// uses format with text, and SetText uses string. The other kinds use none.
struct ProjectKey {
  const char* section;
  const char* key;  // for Fuses and BootLocks the prefix of the numbered keys
  KeyKind kind;
  bool ProjectOptions::*flag = nullptr;
  int32_t ProjectOptions::*number = nullptr;
  std::string SerialFormatText::*text = nullptr;
  SerialFormatText ProjectOptions::*format = nullptr;
  std::string ProjectOptions::*string = nullptr;
  int32_t loadDefault = 0;  // when the key is missing from a file
  int32_t newDefault = 0;   // in a new project
  // A number a file holds is brought into this range: the values the Project Settings dialog
  // accepts, so that no edited file makes a command wait for hours or a computation overflow.
  int32_t min = INT32_MIN;
  int32_t max = INT32_MAX;
};

// The EEPROM page delay, which the dialog takes without a bound: a second is ten times the
// page write time of the slowest serial EEPROM the catalogue holds, and as long as the board
// delays may be.
constexpr int32_t kMaxEepromPageDelay = 1000;

// Lock modes run from 0 (none) to 3 (LB1+LB2+LB3).
constexpr int32_t kMaxLockMode = 3;

using PO = ProjectOptions;

// Every key of a project file, in the order a new file receives them.
constexpr ProjectKey kProjectKeys[] = {
    {.section = "Files", .key = "Flash", .kind = KeyKind::FlashFile},
    {.section = "Files", .key = "Eeprom", .kind = KeyKind::EepromFile},
    {.section = "Files", .key = "FlashInvert", .kind = KeyKind::Bool, .flag = &PO::flashInvert},
    {.section = "Settings", .key = "Polling", .kind = KeyKind::Bool, .flag = &PO::polling},
    {.section = "Settings", .key = "CheckSign", .kind = KeyKind::Bool, .flag = &PO::checkSign},
    {.section = "Settings", .key = "NoSynchronization", .kind = KeyKind::Bool, .flag = &PO::noSynchronization},
    {.section = "AutoProgram", .key = "AutoErase", .kind = KeyKind::Bool, .flag = &PO::autoErase},
    {.section = "AutoProgram", .key = "AutoEmptyCheck", .kind = KeyKind::Bool, .flag = &PO::autoEmptyCheck},
    {.section = "AutoProgram", .key = "AutoFlashReload", .kind = KeyKind::Bool, .flag = &PO::autoFlashReload},
    {.section = "AutoProgram", .key = "AutoFlashProgram", .kind = KeyKind::Bool, .flag = &PO::autoFlashProgram},
    {.section = "AutoProgram", .key = "AutoFlashVerify", .kind = KeyKind::Bool, .flag = &PO::autoFlashVerify},
    {.section = "AutoProgram", .key = "AutoEepromReload", .kind = KeyKind::Bool, .flag = &PO::autoEepromReload},
    {.section = "AutoProgram", .key = "AutoEepromProgram", .kind = KeyKind::Bool, .flag = &PO::autoEepromProgram},
    {.section = "AutoProgram", .key = "AutoEepromVerify", .kind = KeyKind::Bool, .flag = &PO::autoEepromVerify},
    {.section = "AutoProgram", .key = "AutoIncrementFlash", .kind = KeyKind::Bool, .flag = &PO::autoIncrementFlash},
    {.section = "AutoProgram", .key = "AutoIncrement", .kind = KeyKind::Bool, .flag = &PO::autoIncrement},
    {.section = "AutoProgram", .key = "ProgramFuse", .kind = KeyKind::Bool, .flag = &PO::programFuse},
    {.section = "AutoProgram", .key = "ProgramFuseBeforeAll", .kind = KeyKind::Bool, .flag = &PO::programFuseBeforeAll},
    {.section = "AutoProgram", .key = "LockMode", .kind = KeyKind::LockMode},
    {.section = "AutoProgram", .key = "Fuse", .kind = KeyKind::Fuses},
    {.section = "AutoProgram", .key = "BootLock", .kind = KeyKind::BootLocks},
    {.section = "Settings", .key = "ResetStrobeLength", .kind = KeyKind::Int, .number = &PO::resetStrobeLength,
     .loadDefault = kProjectFileStrobeLength, .newDefault = kNewProjectStrobeLength, .min = kResetStrobeLengths.front(), .max = kResetStrobeLengths.back()},
    {.section = "Settings", .key = "SPIPeriod", .kind = KeyKind::Int, .number = &PO::spiPeriod,
     .loadDefault = kDefaultSpiPeriod, .newDefault = kDefaultSpiPeriod, .min = 0, .max = kSpiPeriodCount - 1},
    {.section = "AutoProgram", .key = "AutoIncAddressFlash", .kind = KeyKind::Int, .number = &PO::autoIncAddressFlash},
    {.section = "AutoProgram", .key = "AutoIncAddress", .kind = KeyKind::Int, .number = &PO::autoIncAddress},
    {.section = "AutoProgram", .key = "SerialFormatFlash", .kind = KeyKind::Text, .text = &SerialFormatText::name, .format = &PO::serialFormatFlash},
    {.section = "AutoProgram", .key = "SerialPrefixFlash", .kind = KeyKind::Text, .text = &SerialFormatText::prefix, .format = &PO::serialFormatFlash},
    {.section = "AutoProgram", .key = "SerialSuffixFlash", .kind = KeyKind::Text, .text = &SerialFormatText::suffix, .format = &PO::serialFormatFlash},
    {.section = "AutoProgram", .key = "SerialFormat", .kind = KeyKind::Text, .text = &SerialFormatText::name, .format = &PO::serialFormat},
    {.section = "AutoProgram", .key = "SerialPrefix", .kind = KeyKind::Text, .text = &SerialFormatText::prefix, .format = &PO::serialFormat},
    {.section = "AutoProgram", .key = "SerialSuffix", .kind = KeyKind::Text, .text = &SerialFormatText::suffix, .format = &PO::serialFormat},
    {.section = "Device", .key = "DeviceNo", .kind = KeyKind::DeviceNo},
    {.section = "Delays", .key = "DelayByte", .kind = KeyKind::Bool, .flag = &PO::delayByte},
    {.section = "Delays", .key = "DelayPage", .kind = KeyKind::Bool, .flag = &PO::delayPage},
    {.section = "Delays", .key = "DelayByteValue", .kind = KeyKind::Int, .number = &PO::delayByteValue, .newDefault = 15,
     .min = 0, .max = kMaxDelayByteValue},
    {.section = "Delays", .key = "DelayPageValue", .kind = KeyKind::Int, .number = &PO::delayPageValue, .newDefault = 15,
     .min = kMinDelayPageValue, .max = kMaxDelayPageValue},
    {.section = "Delays", .key = "DelayByte2", .kind = KeyKind::Bool, .flag = &PO::delayByte2},
    {.section = "Delays", .key = "DelayPage2", .kind = KeyKind::Bool, .flag = &PO::delayPage2},
    {.section = "Delays", .key = "DelayByteValue2", .kind = KeyKind::Int, .number = &PO::delayByteValue2, .newDefault = 10,
     .min = 0, .max = kMaxDelayByteValue},
    {.section = "Delays", .key = "DelayPageValue2", .kind = KeyKind::Int, .number = &PO::delayPageValue2, .newDefault = 10,
     .min = 0, .max = kMaxEepromPageDelay},
    {.section = "AutoProgram", .key = "KeepEeprom", .kind = KeyKind::SetBool, .flag = &PO::keepEeprom},
    {.section = "AutoProgram", .key = "KeepRanges", .kind = KeyKind::SetText, .string = &PO::keepRanges},
    {.section = "AutoProgram", .key = "OnlyIfDifferent", .kind = KeyKind::SetBool, .flag = &PO::onlyIfDifferent},
    {.section = "AutoProgram", .key = "KeepSerialFlash", .kind = KeyKind::SetBool, .flag = &PO::keepSerialFlash},
    {.section = "AutoProgram", .key = "KeepSerial", .kind = KeyKind::SetBool, .flag = &PO::keepSerial},
    {.section = "AutoProgram", .key = "KeepUnit", .kind = KeyKind::SetBool, .flag = &PO::keepUnit},
};

// A text key is read up to this many characters (an affix has at most 32).
constexpr size_t kMaxProjectTextChars = 64;

// For example, Numbered("Fuse", 3) gives "Fuse3".
std::string Numbered(const char* prefix, int i) { return prefix + std::to_string(i); }

// Cuts to `limit` bytes; shorter text comes back unchanged.
std::string Truncated(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Byte-by-byte comparison with std::tolower, so names of different byte lengths never match.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// New projects use newDefault, not loadDefault: DelayByteValue starts at 15, while a file missing
// that key gives 0. File names and loadDefault are not used here.
ProjectOptions NewProjectOptions() {
  ProjectOptions options;
  for (const ProjectKey& k : kProjectKeys) {
    switch (k.kind) {
      case KeyKind::Bool:
      case KeyKind::SetBool: options.*k.flag = k.newDefault != 0; break;
      case KeyKind::SetText: (options.*k.string).clear(); break;
      case KeyKind::Int: options.*k.number = k.newDefault; break;
      case KeyKind::FlashFile:
      case KeyKind::EepromFile: break;
      case KeyKind::LockMode:
      case KeyKind::Fuses:
      case KeyKind::BootLocks: options.lockFuse = LockFuseSettings{}; break;
      case KeyKind::DeviceNo: options.deviceIndex = kDefaultDevice; break;
      case KeyKind::Text: (options.*k.format).*k.text = {}; break;
    }
  }
  return options;
}

const SerialFormatText& SerialFormatOf(const ProjectOptions& options, bool isFlash) {
  return isFlash ? options.serialFormatFlash : options.serialFormat;
}

ProjectSettings::ProjectSettings() : m_options(NewProjectOptions()) {}

void ProjectSettings::Bind(UserInterface& ui, MemoryImage& flashImage, MemoryImage& eepromImage) {
  m_ui = &ui;
  m_flashImage = &flashImage;
  m_eepromImage = &eepromImage;
}

void ProjectSettings::SetOptions(const ProjectOptions& options) {
  // Equal options change nothing. Otherwise both modified and settingsChanged are set, so a later
  // image save cannot clear modified.
  if (options == m_options) return;
  m_options = options;
  m_modified = true;
  m_settingsChanged = true;
  Changed();
}

// Applies options without marking the project modified or settings-changed.
void ProjectSettings::SetOptionsUnmarked(const ProjectOptions& options) {
  if (options == m_options) return;
  m_options = options;
  Changed();
}

void ProjectSettings::MarkModified() {
  // settingsChanged is set even when modified already was, so OnImageStored keeps the project
  // modified.
  m_settingsChanged = true;
  if (m_modified) return;
  m_modified = true;
  Changed();
}

void ProjectSettings::ClearModified() {
  m_modified = false;
  m_settingsChanged = false;
  Changed();
}

// settingsChanged is not set here, so once both images are stored again the project can return to
// unmodified.
void ProjectSettings::OnImageModified() {
  if (m_modified) return;
  m_modified = true;
  Changed();
}

void ProjectSettings::OnImageStored() {
  const bool flashModified = m_flashImage != nullptr && m_flashImage->modified();
  const bool eepromModified = m_eepromImage != nullptr && m_eepromImage->modified();
  // For example, saving Flash while EEPROM is still modified leaves the project modified.
  if (flashModified || eepromModified || m_settingsChanged) return;
  m_modified = false;
  Changed();
}

// The device, checkSign, noSynchronization, programFuseBeforeAll, the reset strobe and every delay
// are kept. The modified flags and the images are not touched.
void ProjectSettings::ResetProject() {
  m_fileName = kUnspecified;
  m_namedFiles = {};
  ProjectOptions& o = m_options;
  o.lockFuse = LockFuseSettings{};
  o.flashInvert = false;  // the "Inv" box follows
  o.polling = false;
  o.autoErase = o.autoEmptyCheck = o.autoFlashReload = o.autoFlashProgram = o.autoFlashVerify = false;
  o.autoEepromReload = o.autoEepromProgram = o.autoEepromVerify = false;
  o.autoIncrementFlash = false;
  o.autoIncrement = false;  // the "Inc" box follows
  o.programFuse = false;
  o.autoIncAddress = 0;
  o.autoIncAddressFlash = 0;
  o.serialFormatFlash = {};
  o.serialFormat = {};
  o.spiPeriod = kDefaultSpiPeriod;
  o.keepEeprom = false;
  o.keepRanges.clear();
  o.onlyIfDifferent = false;
  o.keepSerialFlash = o.keepSerial = o.keepUnit = false;
  Changed();
}

int32_t ProjectSettings::imageLength(bool isFlash) const {
  const MemoryImage* image = isFlash ? m_flashImage : m_eepromImage;
  // Zero when that image is not bound.
  return image != nullptr ? image->length() : 0;
}

bool ProjectSettings::LoadProject(const std::string& path) {
  // kUnspecified only resets the options and the name and counts as success.
  if (path == kUnspecified) {
    ResetProject();
    return true;
  }
  // A file without "Flash" in "Files" (or no file at all) is no project.
  IniFile ini;
  if (!ini.Load(PathFromUtf8(path))) {
    if (m_ui != nullptr) detail::FileErrorBox(*m_ui, FormatMessage(msg::kErrorReadingProjectFile, path));
    return false;
  }
  return LoadProjectFrom(path, ini);
}

bool ProjectSettings::LoadProjectFrom(const std::string& path, const IniFile& ini) {
  // This check comes before ResetProject, so a file that is no project leaves the current project
  // as it was.
  if (!ini.Find("Files", "Flash")) {
    if (m_ui != nullptr) detail::FileErrorBox(*m_ui, FormatMessage(msg::kErrorReadingProjectFile, path));
    return false;
  }
  ResetProject();

  ProjectOptions o = m_options;
  std::string flashFile = kUnspecified;
  std::string eepromFile = kUnspecified;
  for (const ProjectKey& k : kProjectKeys) {
    switch (k.kind) {
      case KeyKind::Bool:
      case KeyKind::SetBool: o.*k.flag = ini.GetInt(k.section, k.key, k.loadDefault) != 0; break;
      // A SetText value is kept up to 4 × 64 = 256 characters.
      case KeyKind::SetText: o.*k.string = Truncated(ini.GetString(k.section, k.key, ""), kMaxProjectTextChars * 4); break;
      case KeyKind::Int: {
        // A missing key keeps its load default; a number the file holds is bounded.
        const std::optional<std::string> value = ini.Find(k.section, k.key);
        // For example, DelayPageValue2=5000 is read as kMaxEepromPageDelay (1000).
        o.*k.number = value ? std::clamp(LeadingInt(*value), k.min, k.max) : k.loadDefault;
        break;
      }
      case KeyKind::FlashFile:
        flashFile = Truncated(ini.GetString(k.section, k.key, kUnspecified), kMaxProjectPathChars);
        break;
      case KeyKind::EepromFile:
        eepromFile = Truncated(ini.GetString(k.section, k.key, kUnspecified), kMaxProjectPathChars);
        break;
      case KeyKind::LockMode:
        // For example, a LockMode of 7 is read as 3, and a negative one as 0.
        o.lockFuse.lockMode = std::clamp(LeadingInt(ini.GetString(k.section, k.key, "0")), 0, kMaxLockMode);
        break;
      case KeyKind::Fuses:
        for (int i = 0; i < kMaxFuseBits; ++i) o.lockFuse.fuse[i] = ini.GetInt(k.section, Numbered(k.key, i), 0) != 0;
        break;
      case KeyKind::BootLocks:
        for (int i = 0; i < kMaxBootLockBits; ++i) {
          o.lockFuse.bootLock[i] = ini.GetInt(k.section, Numbered(k.key, i), 0) != 0;
        }
        break;
      case KeyKind::DeviceNo: {
        const std::optional<std::string> number = ini.Find(k.section, k.key);
        // The file stores a device number, which is mapped to a catalogue index; a missing key
        // gives kDefaultDevice.
        o.deviceIndex = number ? FindByDeviceNo(LeadingInt(*number)) : kDefaultDevice;
        break;
      }
      case KeyKind::Text: (o.*k.format).*k.text = Truncated(ini.GetString(k.section, k.key, ""), kMaxProjectTextChars); break;
    }
  }
  m_options = o;
  // The two file names are read again, without truncation, and kept with kUnspecified or an empty
  // name stored as an empty string.
  for (const auto& [key, named] : {std::pair{"Flash", &m_namedFiles[0]}, std::pair{"Eeprom", &m_namedFiles[1]}}) {
    const std::string name = ini.GetString("Files", key, kUnspecified);
    *named = IsUnspecified(name) ? std::string() : name;
  }
  Changed();  // the Flash preview takes FlashInvert, "Inv" and "Inc" their options

  // Images are loaded only when both are bound. LoadImage of kUnspecified just empties that image.
  if (m_flashImage != nullptr && m_eepromImage != nullptr) {
    m_flashImage->ClearImage();
    m_eepromImage->ClearImage();
    // An image that cannot be read is reported by the image; the project loads all the same.
    m_flashImage->LoadImage(flashFile);
    m_eepromImage->LoadImage(eepromFile);
  }
  // Cleared after the image loads, which may have reported modifications, so a freshly loaded
  // project starts unmodified.
  m_modified = false;
  m_settingsChanged = false;
  m_fileName = path;
  Changed();
  return true;
}

bool ProjectSettings::SaveProject(const std::string& path) {
  // Images are saved first because WriteKeys records each image's fileName, which Save As may just
  // have changed. A failed image save does not stop the project save.
  for (MemoryImage* image : {m_flashImage, m_eepromImage}) {
    if (image == nullptr || !image->HasData()) continue;
    // An ELF file stays as the compiler wrote it: an image changed since goes to a new file.
    if (image->loadedFromElf() && !image->modified()) continue;
    if (IsUnspecified(image->fileName()) || image->loadedFromElf()) {
      image->SaveImageAs();
    } else {
      image->SaveImage();
    }
  }

  // Keys are rewritten in place; every other line of an existing file stays.
  IniFile ini;
  // The load result is ignored: a file that does not exist yet starts as an empty ini.
  ini.Load(PathFromUtf8(path));
  WriteKeys(ini);
  // A project that could not be written is modified (even when its images were just saved),
  // so it is not lost unnoticed.
  if (const std::string error = ini.Save(PathFromUtf8(path)); !error.empty()) {
    if (m_ui != nullptr) detail::SaveErrorBox(*m_ui, path, error);
    m_modified = true;
    m_settingsChanged = true;
    Changed();
    return false;
  }
  m_modified = false;
  m_settingsChanged = false;
  Changed();
  return true;
}

void ProjectSettings::WriteKeys(IniFile& ini) const {
  const ProjectOptions& o = m_options;
  for (const ProjectKey& k : kProjectKeys) {
    switch (k.kind) {
      case KeyKind::Bool: ini.SetInt(k.section, k.key, o.*k.flag ? 1 : 0); break;
      case KeyKind::SetBool:
        // SetBool and SetText keys are written when set, or over a key the file already has.
        if (o.*k.flag || ini.Find(k.section, k.key)) ini.SetInt(k.section, k.key, o.*k.flag ? 1 : 0);
        break;
      case KeyKind::SetText:
        if (!(o.*k.string).empty() || ini.Find(k.section, k.key)) ini.SetString(k.section, k.key, o.*k.string);
        break;
      case KeyKind::Int: ini.SetInt(k.section, k.key, o.*k.number); break;
      case KeyKind::FlashFile:
        ini.SetString(k.section, k.key, m_flashImage != nullptr ? m_flashImage->fileName() : kUnspecified);
        break;
      case KeyKind::EepromFile:
        ini.SetString(k.section, k.key, m_eepromImage != nullptr ? m_eepromImage->fileName() : kUnspecified);
        break;
      case KeyKind::LockMode: ini.SetInt(k.section, k.key, o.lockFuse.lockMode); break;
      case KeyKind::Fuses:
        for (int i = 0; i < kMaxFuseBits; ++i) ini.SetInt(k.section, Numbered(k.key, i), o.lockFuse.fuse[i] ? 1 : 0);
        break;
      case KeyKind::BootLocks:
        for (int i = 0; i < kMaxBootLockBits; ++i) {
          ini.SetInt(k.section, Numbered(k.key, i), o.lockFuse.bootLock[i] ? 1 : 0);
        }
        break;
      // The catalogue's device number is written, not the index.
      case KeyKind::DeviceNo: ini.SetInt(k.section, k.key, DeviceAt(o.deviceIndex).deviceNo); break;
      case KeyKind::Text:
        // Quotes keep the blanks at either end ("SN "), which a value loses otherwise.
        if (const std::string& text = (o.*k.format).*k.text; !text.empty()) ini.SetString(k.section, k.key, '"' + text + '"');
        break;
    }
  }
}

bool ProjectSettings::SaveProjectAs() {
  if (m_ui == nullptr) return false;
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  request.filters = ParseFilterList(kProjectSaveFilter);
  request.defaultExtension = kProjectDefaultExtension;
  request.initialName = m_saveName;
  const std::optional<std::string> name = m_ui->AskFileName(request);
  if (!name) return false;
  m_saveName = *name;
  // The chosen name becomes the project's file before writing, and it stays so even when
  // SaveProject fails. True means only that a name was chosen.
  m_fileName = *name;
  SaveProject(m_fileName);
  Changed();
  return true;
}

std::optional<std::string> ProjectSettings::AskOpenName() {
  if (m_ui == nullptr) return std::nullopt;
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.filters = ParseFilterList(kProjectOpenFilter);
  request.defaultExtension = kProjectDefaultExtension;
  request.initialName = m_openName;
  std::optional<std::string> name = m_ui->AskFileName(request);
  if (name) m_openName = *name;
  return name;
}

bool ProjectSettings::ReloadProject() {
  // An empty name gives false. kUnspecified passes on to LoadProject, which only resets the
  // project.
  if (m_fileName.empty()) return false;
  const std::string name = m_fileName;
  // If the file is then unreadable, the project stays reset but keeps its name.
  ResetProject();
  m_fileName = name;
  return LoadProject(name);
}

// --- recent list ---

bool RecentList::IsMissing(const std::string& entry) {
  // A relative path counts as missing; an empty or kUnspecified entry does not.
  return !IsUnspecified(entry) && !PathFromUtf8(entry).is_absolute();
}

void RecentList::AddRecent(const std::string& given) {
  if (given == kUnspecified) return;
  // Kept as an absolute path: the list is read again by a window started in another folder.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(given), error);
  // If absolute() fails, the given text is kept as it is.
  const std::string path = error ? given : Utf8FromPath(absolute.lexically_normal());
  // For example, with entries A,B,C,D, adding C gives found = 2 and then C,A,B,D. A new path
  // starts from the last slot, so the oldest entry drops out.
  int found = kRecentCount - 1;  // not in the list: the oldest entry drops out
  for (int j = 0; j < kRecentCount; ++j) {
    // The match ignores case, so an entry matched with different case takes the new spelling.
    if (SameNameNoCase(m_entries[j], path)) {
      found = j;
      break;
    }
  }
  for (int k = found; k > 0; --k) m_entries[k] = std::move(m_entries[k - 1]);
  m_entries[0] = path;
  SaveRecentList();
  BuildRecentMenu();
}

void RecentList::LoadRecentList() {
  if (m_store != nullptr) {
    m_entries = m_store->ReadRecent();
    // Without a store the entries stay as they were, but the menu is still built.
    for (std::string& entry : m_entries) entry = Truncated(std::move(entry), kMaxRecentPathChars);
  }
  BuildRecentMenu();
}

bool RecentList::SaveRecentList() {
  if (m_store == nullptr) return true;
  std::array<std::string, kRecentCount> entries = m_entries;
  for (std::string& entry : entries) {
    // Empty slots are written as kUnspecified. With no store, saving counts as success.
    if (entry.empty()) entry = kUnspecified;
  }
  return m_store->WriteRecent(entries);
}

std::vector<RecentMenuItem> RecentList::MenuItems() const {
  std::vector<RecentMenuItem> items;
  // The list stops at the first unspecified entry, so entries after a gap are not shown.
  for (int i = 0; i < kRecentCount && !IsUnspecified(m_entries[i]); ++i) {
    items.push_back({kFirstRecentCommand + i, m_entries[i], true});
  }
  if (items.empty()) {
    std::string caption = "Recent Projects";
    for (const MenuTranslation& row : kMenuTranslations) {
      // The disabled placeholder takes the caption from the translation row of its command, if
      // there is one, else "Recent Projects".
      if (row.code == kRecentPlaceholderCommand) caption = InLanguage(row.english, row.russian);
    }
    items.push_back({kRecentPlaceholderCommand, caption, false});
  }
  return items;
}

std::optional<std::string> RecentList::PathOf(int command) const {
  // Command numbers map to slots from kFirstRecentCommand; an out-of-range or empty slot gives
  // nothing.
  const int i = command - kFirstRecentCommand;
  if (i < 0 || i >= kRecentCount || IsUnspecified(m_entries[i])) return std::nullopt;
  return m_entries[i];
}

// --- Project menu ---

void ProjectMenu::SetLoadMostRecent(int value) {
  if (m_store != nullptr) m_store->WriteLoadMostRecent(value);
}

void ProjectMenu::New() {
  // New clears the modified flags after the reset but leaves both images loaded, unlike Close.
  m_project.ResetProject();
  m_project.ClearModified();
  SetLoadMostRecent(0);
}

bool ProjectMenu::Open() {
  const std::optional<std::string> path = m_project.AskOpenName();
  if (!path) return false;
  return OpenPath(*path);
}

bool ProjectMenu::OpenPath(const std::string& path) {
  // Only a project that loaded is added to the recent list.
  if (!m_project.LoadProject(path)) return false;
  m_recent.AddRecent(path);
  SetLoadMostRecent(1);
  return true;
}

bool ProjectMenu::Reload() {
  const bool loaded = m_project.ReloadProject();
  // The flag is written as 1 even when the reload failed.
  SetLoadMostRecent(1);
  return loaded;
}

void ProjectMenu::Save() {
  if (IsUnspecified(m_project.fileName())) {
    m_project.SaveProjectAs();
  } else {
    m_project.SaveProject(m_project.fileName());
  }
}

void ProjectMenu::SaveAs() {
  m_project.SaveProjectAs();
  // After a cancelled prompt the current name is added again; kUnspecified is ignored by
  // AddRecent.
  m_recent.AddRecent(m_project.fileName());
}

void ProjectMenu::Close() {
  m_project.ResetProject();
  // Unlike New, both images are emptied.
  m_flash.ClearImage();
  m_eeprom.ClearImage();
  SetLoadMostRecent(0);
}

bool ProjectMenu::OpenRecent(int command) {
  const std::optional<std::string> path = m_recent.PathOf(command);
  if (!path || RecentList::IsMissing(*path)) return false;
  // The entry moves to the top before loading, so it stays there even when the load fails.
  m_recent.AddRecent(*path);  // it moves to the top
  const bool loaded = m_project.LoadProject(*path);
  SetLoadMostRecent(1);
  return loaded;
}

}  // namespace torvu

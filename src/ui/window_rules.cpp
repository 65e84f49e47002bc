#include "ui/window_rules.h"

#include "app/messages.h"
#include "app/settings_store.h"

namespace torvu {

namespace {

constexpr int kMainWindowDialog = 102;
constexpr int kProgramEepromControl = 1011;

}  // namespace

std::string ProgramEepromCaption(const DeviceRecord& project) {
  if (PartTraitsOf(project.kind).powerOf2) return kPowerOf2Caption;
  if (const DialogTranslation* row = FindDialogTranslation(kMainWindowDialog)) {
    for (const DialogItemTranslation& item : row->items) {
      if (item.control == kProgramEepromControl) return InLanguage(item.english, item.russian);
    }
  }
  return "Program EEPROM";
}

std::string MainWindowTitle(const std::string& projectPath, bool modified) {
  std::string title = projectPath.empty() ? std::string(kUnspecified) : projectPath;
  if (modified) title += '*';
  title += " - ";
  title += LookupMessage(1016);
  return title;
}

}  // namespace torvu

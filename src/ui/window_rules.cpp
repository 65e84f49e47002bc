#include "ui/window_rules.h"

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"

namespace torvu {

std::string ProgramEepromCaption(const DeviceRecord& project) {
  if (PartTraitsOf(project.kind).powerOf2) return kPowerOf2Caption;
  if (const DialogTranslation* row = FindDialogTranslation(layouts::kMainWindowDialog)) {
    for (const DialogItemTranslation& item : row->items) {
      if (item.control == ids::main_window::kProgramEeprom) return InLanguage(item.english, item.russian);
    }
  }
  return "Program EEPROM";
}

std::string MainWindowTitle(const std::string& projectPath, bool modified) {
  std::string title = projectPath.empty() ? std::string(kUnspecified) : projectPath;
  if (modified) title += '*';
  title += " - ";
  title += LookupMessage(msg::kProgramTitle);
  return title;
}

}  // namespace torvu

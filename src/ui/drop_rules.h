// What a file dropped onto the main window does: a project file anywhere loads the project,
// an image file dropped onto a preview pane loads into that image, anything else beeps.
#pragma once

#include <span>
#include <string>

namespace torvu {

enum class DropTarget { None, Flash, Eeprom };
enum class DropAction { Ignore, LoadProject, LoadImage, Beep };

struct DropDecision {
  DropAction action = DropAction::Ignore;
  DropTarget target = DropTarget::None;
  std::string path;
};

// `files` are the dropped paths; `inFlash` / `inEeprom` say whether the drop point lies on
// the Flash or the EEPROM preview place. Only a single file counts.
DropDecision DecideDrop(std::span<const std::string> files, bool inFlash, bool inEeprom);

}  // namespace torvu

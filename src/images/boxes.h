// The boxes that images and projects show: caption 1016, owned by the main window.
#pragma once

#include <string>

#include "app/messages.h"
#include "app/user_interface.h"
#include "app/message_ids.h"

namespace torvu::detail {

inline void FileErrorBox(UserInterface& ui, const std::string& text, const std::string& detail = {}) {
  MessageBoxRequest request;
  request.text = text;
  request.detail = detail;
  request.caption = LookupMessage(msg::kProgramTitle);
  request.icon = BoxIcon::Stop;
  request.owner = BoxOwner::MainWindow;
  ui.ShowMessageBox(request);
}

// Message 1015 "Cannot save file", with the path and the reason for a terminal.
inline void SaveErrorBox(UserInterface& ui, const std::string& path, const std::string& reason) {
  FileErrorBox(ui, LookupMessage(msg::kCannotSaveFile), "'" + path + "': " + reason);
}

inline bool FileQuestion(UserInterface& ui, const std::string& text) {
  return AskYesNo(ui, BoxOwner::MainWindow, text, LookupMessage(msg::kProgramTitle), BoxIcon::Question, BoxAnswer::Yes);
}

}  // namespace torvu::detail

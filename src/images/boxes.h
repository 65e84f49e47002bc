// The boxes that images and projects show: caption 1016, owned by the main window.
#pragma once

#include <string>

#include "app/messages.h"
#include "app/user_interface.h"

namespace torvu::detail {

inline void FileErrorBox(UserInterface& ui, const std::string& text, const std::string& detail = {}) {
  MessageBoxRequest request;
  request.text = text;
  request.detail = detail;
  request.caption = LookupMessage(1016);
  request.icon = BoxIcon::Stop;
  request.owner = BoxOwner::MainWindow;
  ui.ShowMessageBox(request);
}

// Message 1015 "Cannot save file", with the path and the reason for a terminal.
inline void SaveErrorBox(UserInterface& ui, const std::string& path, const std::string& reason) {
  FileErrorBox(ui, LookupMessage(1015), "'" + path + "': " + reason);
}

inline bool FileQuestion(UserInterface& ui, const std::string& text) {
  return AskYesNo(ui, BoxOwner::MainWindow, text, LookupMessage(1016), BoxIcon::Question, BoxAnswer::Yes);
}

}  // namespace torvu::detail

// The boxes that images and projects show: caption 1016, owned by the main window.
#pragma once

#include <string>

#include "app/messages.h"
#include "app/user_interface.h"

namespace torvu::detail {

inline void FileErrorBox(UserInterface& ui, const std::string& text) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = LookupMessage(1016);
  request.icon = BoxIcon::Stop;
  request.owner = BoxOwner::MainWindow;
  ui.ShowMessageBox(request);
}

inline bool FileQuestion(UserInterface& ui, const std::string& text) {
  return AskYesNo(ui, BoxOwner::MainWindow, text, LookupMessage(1016), BoxIcon::Question, BoxAnswer::Yes);
}

}  // namespace torvu::detail

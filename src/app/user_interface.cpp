#include "app/user_interface.h"

#include "app/messages.h"

namespace torvu {

namespace {
void ProgramBox(UserInterface& ui, BoxOwner owner, const std::string& text, BoxIcon icon) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = LookupMessage(1025);
  request.icon = icon;
  request.owner = owner;
  ui.ShowMessageBox(request);
}
}  // namespace

void InfoBox(UserInterface& ui, BoxOwner owner, const std::string& text) {
  ProgramBox(ui, owner, text, BoxIcon::Information);
}

void PlainBox(UserInterface& ui, BoxOwner owner, const std::string& text) { ProgramBox(ui, owner, text, BoxIcon::None); }

void ErrorBox(UserInterface& ui, BoxOwner owner, const std::string& text) { ProgramBox(ui, owner, text, BoxIcon::Stop); }

bool AskYesNo(UserInterface& ui, BoxOwner owner, const std::string& text, const std::string& caption, BoxIcon icon,
              BoxAnswer defaultAnswer) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.buttons = BoxButtons::YesNo;
  request.icon = icon;
  request.defaultAnswer = defaultAnswer;
  request.owner = owner;
  return ui.ShowMessageBox(request) == BoxAnswer::Yes;
}

}  // namespace torvu

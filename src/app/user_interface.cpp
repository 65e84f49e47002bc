/*
 * Helpers over UserInterface that fill a MessageBoxRequest and pass it to ShowMessageBox:
 * one-button boxes with the program's caption, OK/Cancel and Yes/No questions reduced to a bool,
 * the fallback answer of an unanswered box, and the parsing of a bar-separated file filter list.
 */
#include "app/user_interface.h"

#include "app/messages.h"
#include "app/message_ids.h"

namespace torvu {

std::string UserInterface::RecoverBoardCommand() const { return LookupMessage(msg::kRecoverBoardMenuCommand); }

namespace {
// Fills every request field except detail, so no terminal detail is added; the callers compare the
// answer with a single button.
BoxAnswer Ask(UserInterface& ui, BoxOwner owner, const std::string& text, const std::string& caption,
              BoxButtons buttons, BoxIcon icon, BoxAnswer defaultAnswer) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.buttons = buttons;
  request.icon = icon;
  request.defaultAnswer = defaultAnswer;
  request.owner = owner;
  return ui.ShowMessageBox(request);
}

// Buttons and defaultAnswer keep their Ok defaults, so this is a one-button box and its answer is
// dropped.
void ProgramBox(UserInterface& ui, BoxOwner owner, const std::string& text, BoxIcon icon) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = LookupMessage(msg::kProgrammerTitle);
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

BoxAnswer AnswerThatGoesNoFurther(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::Ok: return BoxAnswer::Ok;
    case BoxButtons::OkCancel: return BoxAnswer::Cancel;
    case BoxButtons::YesNo: return BoxAnswer::No;
    case BoxButtons::YesNoCancel: return BoxAnswer::Cancel;
  }
  // Reached only for a value outside the four enumerators.
  return BoxAnswer::Cancel;
}

bool AskOkCancel(UserInterface& ui, BoxOwner owner, const std::string& text, const std::string& caption,
                 BoxIcon icon, BoxAnswer defaultAnswer) {
  return Ask(ui, owner, text, caption, BoxButtons::OkCancel, icon, defaultAnswer) == BoxAnswer::Ok;
}

// Trace of "HEX Files|*.hex|BIN Files|*.bin||": bar=9 and end=15 give {"HEX Files","*.hex"}, then
// at=16; bar=25 and end=31 give the BIN pair, then at=32; bar=32 equals at, so the loop stops. A
// name with no bar after it is dropped. A last pattern with no closing bar runs to the end of the
// text.
std::vector<FileFilter> ParseFilterList(const std::string& list) {
  std::vector<FileFilter> filters;
  size_t at = 0;
  while (at < list.size()) {
    const size_t bar = list.find('|', at);
    if (bar == std::string::npos || bar == at) break;  // "||" ends the list
    const size_t end = list.find('|', bar + 1);
    const size_t stop = end == std::string::npos ? list.size() : end;
    filters.push_back({list.substr(at, bar - at), list.substr(bar + 1, stop - bar - 1)});
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return filters;
}

bool AskYesNo(UserInterface& ui, BoxOwner owner, const std::string& text, const std::string& caption, BoxIcon icon,
              BoxAnswer defaultAnswer) {
  return Ask(ui, owner, text, caption, BoxButtons::YesNo, icon, defaultAnswer) == BoxAnswer::Yes;
}

}  // namespace torvu

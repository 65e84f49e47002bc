// The one way the core speaks to the person at the machine. The window, the command line
// front end and the tests each implement it.
#pragma once

#include <string>

namespace torvu {

enum class BoxIcon { None, Information, Question, Warning, Stop };
enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxAnswer { Ok, Cancel, Yes, No };

// Which window owns a box: none (modal for the application, no owner), the main window, or
// the dialog that is open at the moment.
enum class BoxOwner { None, MainWindow, ActiveDialog };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::None;
  BoxAnswer defaultAnswer = BoxAnswer::Ok;
  BoxOwner owner = BoxOwner::MainWindow;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // Replaces the text of the main window's status line.
  virtual void SetStatus(const std::string& text) = 0;

  // Shows a box and returns the button the person chose (Ok for a box with one button).
  virtual BoxAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;
};

// An OK box with the information icon and the program's caption (message 1025).
void InfoBox(UserInterface& ui, BoxOwner owner, const std::string& text);

// The same box without an icon.
void PlainBox(UserInterface& ui, BoxOwner owner, const std::string& text);

// A box with the program's caption and the Stop icon.
void ErrorBox(UserInterface& ui, BoxOwner owner, const std::string& text);

// A Yes/No question; true for Yes.
bool AskYesNo(UserInterface& ui, BoxOwner owner, const std::string& text, const std::string& caption,
              BoxIcon icon, BoxAnswer defaultAnswer);

}  // namespace torvu

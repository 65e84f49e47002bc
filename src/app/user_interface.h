// The one way the core speaks to the person at the machine. The window, the command line
// front end and the tests each implement it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/progress_host.h"

namespace torvu {

enum class BoxIcon { None, Information, Question, Warning, Stop };
// YesNoCancel: two ways to go on and one to do nothing (the file question of a damaged HEX
// file: as HEX, as binary, or not at all).
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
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
  // What a terminal adds after the text: the file and the system's reason of a failed save
  // ("'/tmp/a.hex': Permission denied"). The window shows the text alone.
  std::string detail;
};

// One line of a file dialog's type list: "HEX Files" with the pattern "*.hex".
struct FileFilter {
  std::string name;
  std::string pattern;
};

enum class FileDialogKind { Open, Save };

// A file name prompt. A Save prompt asks before it names a file that exists.
struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // added to a name typed without one ("HEX")
  std::string initialName;       // "Untitled", or the name chosen last time with this dialog
};

// The Load Address question: the address as typed and the base the person chose.
struct LoadAddressAnswer {
  std::string text;
  bool hexadecimal = true;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // Replaces the text of the main window's status line.
  virtual void SetStatus(const std::string& text) = 0;

  // Shows a box and returns the button the person chose (Ok for a box with one button).
  // May be called from an operation's worker thread; the call returns once it is answered.
  virtual BoxAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;

  // Shows or removes the wait cursor (see WaitCursor). Nothing by default.
  virtual void SetWaitCursor(bool on) { (void)on; }

  // Runs an operation behind the progress display until its worker has ended; returns the
  // worker's result, or 2 when the worker could not be started. By default it just waits.
  virtual int RunModal(ProgressRunner& runner) { return runner.StartWorker() ? runner.FinishWorker() : 2; }

  // From the worker: the progress display's caption and action text, then its percentage.
  virtual void ProgressBegin(const std::string& caption, const std::string& action) {
    (void)caption;
    (void)action;
  }
  virtual void ProgressPercent(int percent, const std::string& text) {
    (void)percent;
    (void)text;
  }

  // Runs `wait`, one of the waits between the steps of a run, with the screen kept live: the
  // window repaints meanwhile but takes no input. The wait itself is never cut short. By
  // default it just runs.
  virtual void KeepLiveWhile(const std::function<void()>& wait) { wait(); }

  // Asks for a file name; empty when the person cancels.
  virtual std::optional<std::string> AskFileName(const FileDialogRequest& request) = 0;

  // The Load Address dialog: `proposed` is shown in the field with "Hexadecimal" chosen; the
  // field takes at most six characters. Empty when the person cancels.
  virtual std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) = 0;

  // How the person reaches the command that brings back a board an interrupted run left at a
  // higher speed: the window's menu item (the default), or a command on a terminal.
  virtual std::string RecoverBoardCommand() const;

  // The Self-Program Settings dialog: shows the board's current firmware version and the one
  // the program carries and asks for the transfer speed. True for normal speed, false for
  // reduced; empty when the person cancels (as a front end without the dialog does).
  virtual std::optional<bool> AskSelfProgramSettings(const std::string& currentVersion,
                                                     const std::string& newVersion) {
    (void)currentVersion;
    (void)newVersion;
    return std::nullopt;
  }
};

// The wait cursor for the life of a scope.
class WaitCursor {
 public:
  explicit WaitCursor(UserInterface& ui) : m_ui(ui) { m_ui.SetWaitCursor(true); }
  ~WaitCursor() { m_ui.SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  UserInterface& m_ui;
};

inline constexpr int kLoadAddressMaxChars = 6;

// An OK box with the information icon and the program's caption (message 1025).
void InfoBox(UserInterface& ui, BoxOwner owner, const std::string& text);

// The same box without an icon.
void PlainBox(UserInterface& ui, BoxOwner owner, const std::string& text);

// A box with the program's caption and the Stop icon.
void ErrorBox(UserInterface& ui, BoxOwner owner, const std::string& text);

// The answer of a box that gets no answer from a person (closed without a button, or asked
// where nobody can answer): the one that goes no further (Cancel, or No without a Cancel).
BoxAnswer AnswerThatGoesNoFurther(BoxButtons buttons);

// An OK/Cancel question; true for OK.
bool AskOkCancel(UserInterface& ui, BoxOwner owner, const std::string& text, const std::string& caption,
                 BoxIcon icon, BoxAnswer defaultAnswer);

// A Yes/No question; true for Yes.
bool AskYesNo(UserInterface& ui, BoxOwner owner, const std::string& text, const std::string& caption,
              BoxIcon icon, BoxAnswer defaultAnswer);

// "HEX Files|*.hex|BIN Files|*.bin||" as a list of filters.
std::vector<FileFilter> ParseFilterList(const std::string& list);

}  // namespace torvu

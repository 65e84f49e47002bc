/*
 * Runs the Blank check through the QX1BlankCheck dialog on the project's Flash image. It maps the
 * dialog's result code to a BlankCheckResult and a status text, then stores the result as the
 * board's outcome.
 */
#include "operations/blank_check.h"

#include "app/messages.h"
#include "app/user_interface.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

BlankCheckResult Check(OperationContext& context) {
  UserInterface& ui = context.ui;
  ui.SetStatus(LookupMessage(msg::kCheckingDevice));
  WaitCursor wait(ui);
  if (!context.CheckPort()) return BlankCheckResult::Failed;
  // Connects at the board's high-speed setting when that is set.
  if (!context.Connect(context.board.highSpeed)) return BlankCheckResult::Failed;
  QX1BlankCheck run(ui, context.MakeSetup(context.flash, true));
  const int code = run.DoModal();
  BlankCheckResult result = BlankCheckResult::Failed;
  // A refused result means bytes other than 0xFF were found. Cancellation is checked only when the
  // code is neither refused nor OK.
  if (code == ResultRefused) {
    result = BlankCheckResult::NotBlank;
    ui.SetStatus(LookupMessage(msg::kBlankCheckNotEmpty));
  } else if (code == ResultOk) {
    result = BlankCheckResult::Blank;
    ui.SetStatus(LookupMessage(msg::kBlankCheckBlank));
  } else if (run.userCancelled()) {
    result = BlankCheckResult::Cancelled;
    ui.SetStatus(LookupMessage(msg::kBlankCheckCancelled));
  } else {
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorCheckingFlash));
    ui.SetStatus(LookupMessage(msg::kBlankCheckError));
  }
  // Runs on every path that got past Connect, whatever the result.
  context.DisconnectAndWarn();
  return result;
}

}  // namespace

// The assignment both stores the result in the outcome and returns it.
BlankCheckResult BlankCheck(OperationContext& context) { return context.outcome.blankCheck = Check(context); }

}  // namespace torvu

#include "operations/blank_check.h"

#include "app/messages.h"
#include "app/user_interface.h"
#include "app/message_ids.h"

namespace torvu {

bool BlankCheck(OperationContext& context) {
  UserInterface& ui = context.ui;
  context.outcome.lastOperationState = -1;
  ui.SetStatus(LookupMessage(msg::kCheckingDevice));
  WaitCursor wait(ui);
  if (!context.CheckPort()) return false;
  if (!context.Connect(context.board.highSpeed)) return false;
  QX1BlankCheck run(ui, context.MakeSetup(context.flash, true));
  const int result = run.DoModal();
  if (result == ResultRefused) {
    context.outcome.lastOperationState = 1;
    ui.SetStatus(LookupMessage(msg::kBlankCheckNotEmpty));
  } else if (result == ResultOk) {
    context.outcome.lastOperationState = 0;
    ui.SetStatus(LookupMessage(msg::kBlankCheckBlank));
  } else if (run.userCancelled()) {
    ui.SetStatus(LookupMessage(msg::kBlankCheckCancelled));
  } else {
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorCheckingFlash));
    ui.SetStatus(LookupMessage(msg::kBlankCheckError));
  }
  context.DisconnectAndWarn();
  return context.outcome.lastOperationState == 0;
}

}  // namespace torvu

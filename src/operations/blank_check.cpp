#include "operations/blank_check.h"

#include "app/messages.h"
#include "app/user_interface.h"

namespace torvu {

bool BlankCheck(OperationContext& context) {
  UserInterface& ui = context.ui;
  context.outcome.lastOperationState = -1;
  ui.SetStatus(LookupMessage(1114));
  WaitCursor wait(ui);
  if (!context.CheckPort()) return false;
  if (!context.Connect(context.board.highSpeed)) return false;
  QX1BlankCheck run(ui, context.MakeSetup(context.flash, true));
  const int result = run.DoModal();
  if (result == ResultRefused) {
    context.outcome.lastOperationState = 1;
    ui.SetStatus(LookupMessage(1115));
  } else if (result == ResultOk) {
    context.outcome.lastOperationState = 0;
    ui.SetStatus(LookupMessage(1119));
  } else if (run.userCancelled()) {
    ui.SetStatus(LookupMessage(1116));
  } else {
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(1117));
    ui.SetStatus(LookupMessage(1118));
  }
  context.DisconnectAndWarn();
  return context.outcome.lastOperationState == 0;
}

}  // namespace torvu

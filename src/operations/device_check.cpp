#include "operations/device_check.h"


#include "app/messages.h"
#include "app/user_interface.h"
#include "link/instructions.h"
#include "operations/memory_chips.h"
#include "operations/part_driver.h"
#include "app/message_ids.h"

namespace torvu {

bool ReadSignature(OperationContext& context) {
  context.signature = {0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 3; ++i) {
    const int reply = Exchange(context.link, avr::ReadSignatureByte(i));
    if (reply < 0) return false;
    context.signature[i] = reply;
  }
  return true;
}

bool IsLockedSignature(const std::array<int, 3>& s) { return s[0] == 0x00 && s[1] == 0x01 && s[2] == 0x02; }

int FindSignature(const std::array<int, 3>& s) {
  return FindBySignature(static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2]));
}

void CheckSignatureBeforeProgramming(OperationContext& context) {
  context.outcome.lastOperationState = -1;
  if (!DriverOf(context.device()).checkIdentity(context)) {
    InfoBox(context.ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorReadingSignatureBeforeProgramming));
    return;
  }
  if (IsLockedSignature(context.signature)) {
    context.outcome.lastOperationState = 2;
  } else {
    context.outcome.lastOperationState = FindSignature(context.signature) == context.deviceIndex() ? 0 : 1;
  }
}

std::string OtherPartQuestion(const DeviceRecord& chosen, const std::array<int, 3>& signature) {
  const int found = FindSignature(signature);
  const std::string answered = found >= 0 ? DeviceAt(found).name : LookupMessage(msg::kUnknownSignature);
  return FormatMessage(msg::kSocketHoldsOtherPart, std::string(chosen.name), signature[0], signature[1], signature[2],
                       answered) +
         "\n" + LookupMessage(msg::kProgramItAnyway);
}

bool ReactToSignatureCheck(OperationContext& context) {
  UserInterface& ui = context.ui;
  const auto cancelled = [&] {
    context.outcome.lastOperationState = -1;
    context.DisconnectAndWarn();
    ui.SetStatus(LookupMessage(msg::kProgrammingCancelled));
    return false;
  };
  const PartDriver& driver = DriverOf(context.device());
  switch (context.outcome.lastOperationState) {
    case -1:
      ui.SetStatus(LookupMessage(msg::kConnectionErrorVerifyingSignature));
      InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionErrorVerifyingSignature));
      context.DisconnectAndWarn();
      return false;
    case 1:
      // Programming another part than the chosen one overwrites it: Enter alone does not.
      if (driver.asksBeforeOtherPart && !AskYesNo(ui, BoxOwner::MainWindow, OtherPartQuestion(context.device(), context.signature),
                           LookupMessage(msg::kProgramTitle), BoxIcon::Question, BoxAnswer::No)) {
        return cancelled();
      }
      return true;
    case 2: {
      if (!AskYesNo(ui, BoxOwner::MainWindow, LookupMessage(msg::kDeviceLockedEraseNow), LookupMessage(msg::kProgramTitle), BoxIcon::Question,
                    BoxAnswer::No)) {
        return cancelled();
      }
      if (Exchange(context.link, driver.lockedErase) != board::kCr) return context.ConnectionError();
      return true;
    }
    default: return true;
  }
}

bool ChipErase(OperationContext& context) {
  UserInterface& ui = context.ui;
  context.outcome.lastOperationState = -1;
  ui.SetStatus(LookupMessage(msg::kErasingDevice));
  WaitCursor wait(ui);
  if (!context.CheckPort()) return false;
  if (!context.Connect(0)) return false;
  return DriverOf(context.device()).erase(context);
}

bool EraseByInstruction(OperationContext& context, bool checkAfterwards) {
  UserInterface& ui = context.ui;
  const DeviceRecord& part = context.device();
  SerialLink& link = context.link;
  if (!SendInstruction(link, avr::ChipErase())) return context.ConnectionError();
  if (part.quirk == DeviceQuirk::DoubleErase) {
    if (link.ReceiveByte() != board::kCr) return context.ConnectionError();
    context.link.Pause(7);
    if (Exchange(link, avr::LoadProgramMemoryLowByte(0x00, 0xFF)) != board::kCr) return context.ConnectionError();
    if (!SendInstruction(link, avr::ChipErase())) return context.ConnectionError();
  }
  context.link.Pause(10);
  if (link.ReceiveByte() != board::kCr) return context.ConnectionError();
  context.link.Pause(15);
  context.connection.Disconnect();

  if (!checkAfterwards) {
    ui.SetStatus(LookupMessage(msg::kDeviceErased));
    context.outcome.lastOperationState = 0;
    return true;
  }

  ui.SetStatus(LookupMessage(msg::kCheckingSignature));
  context.link.Pause(85);
  if (!context.Connect(0)) return false;
  bool locked = false;
  if (!ReadSignature(context)) {
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorReadingSignature));
  } else {
    context.DisconnectAndWarn();
    if (IsLockedSignature(context.signature)) {
      locked = true;
      ui.SetStatus(LookupMessage(msg::kChipNotErasedLocked));
    } else {
      const int found = FindSignature(context.signature);
      if (found >= 0 && found != context.deviceIndex()) context.ChooseDevice(found);
    }
  }
  if (locked) {
    context.outcome.lastOperationState = -1;
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kDeviceStillLocked));
  } else {
    context.outcome.lastOperationState = 0;
    ui.SetStatus(LookupMessage(msg::kDeviceErased));
  }
  context.connection.Disconnect();
  return !locked;
}

}  // namespace torvu

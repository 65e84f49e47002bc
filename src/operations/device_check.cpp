/*
 * Identifies the part in the socket by its signature and runs Chip Erase. ReadSignature fills
 * context.signature, and IsLockedSignature and FindSignature classify what came back. Before Flash
 * is programmed, CheckSignatureBeforeProgramming reads through the driver's checkIdentity, and
 * ReactToSignatureCheck turns the verdict into going on, asking, erasing a locked part or
 * stopping. ChipErase settles the project's keep ranges and the backup before the driver's erase
 * runs. EraseByInstruction is the instruction erase that several drivers plug in; it can reconnect
 * afterwards to read the signature again.
 */
#include "operations/device_check.h"


#include "app/messages.h"
#include "app/user_interface.h"
#include "link/instructions.h"
#include "operations/keep_through_erase.h"
#include "operations/backup.h"
#include "operations/memory_chips.h"
#include "operations/part_driver.h"
#include "app/message_ids.h"

namespace torvu {

bool ReadSignature(OperationContext& context) {
  // The preset shows which bytes never arrived: if byte 1 fails, byte 0 holds its reply and bytes
  // 1 and 2 stay 0xFF.
  context.signature = {0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 3; ++i) {
    const int reply = Exchange(context.link, avr::ReadSignatureByte(i));
    if (reply < 0) return false;
    context.signature[i] = reply;
  }
  return true;
}

// Only the exact sequence 00 01 02 counts as locked.
bool IsLockedSignature(const std::array<int, 3>& s) { return s[0] == 0x00 && s[1] == 0x01 && s[2] == 0x02; }

int FindSignature(const std::array<int, 3>& s) {
  return FindBySignature(static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2]));
}

SignatureCheck CheckSignatureBeforeProgramming(OperationContext& context) {
  // Each driver supplies its own way of reading the identity (ReadSignature for most, the JEDEC
  // read for AT26); a failure is shown here and reported as NotRead.
  if (!DriverOf(context.device()).checkIdentity(context)) {
    InfoBox(context.ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorReadingSignatureBeforeProgramming));
    return SignatureCheck::NotRead;
  }
  // Locked is tested before the catalogue lookup, so the locked answer is never taken as some
  // part's signature.
  if (IsLockedSignature(context.signature)) return SignatureCheck::Locked;
  // An unknown signature gives -1, which never equals a chosen index, so it lands in OtherPart.
  return FindSignature(context.signature) == context.deviceIndex() ? SignatureCheck::ChosenPart : SignatureCheck::OtherPart;
}

std::string OtherPartQuestion(const DeviceRecord& chosen, const std::array<int, 3>& signature) {
  const int found = FindSignature(signature);
  // With found at -1, the question names the unknown-signature text in place of a part.
  const std::string answered = found >= 0 ? DeviceAt(found).name : LookupMessage(msg::kUnknownSignature);
  return FormatMessage(msg::kSocketHoldsOtherPart, std::string(chosen.name), signature[0], signature[1], signature[2],
                       answered) +
         "\n" + LookupMessage(msg::kProgramItAnyway);
}

std::optional<ProgramResult> ReactToSignatureCheck(OperationContext& context, SignatureCheck check) {
  UserInterface& ui = context.ui;
  // Every cancel path disconnects, sets the cancelled status and ends the command as Cancelled.
  const auto cancelled = [&] {
    context.DisconnectAndWarn();
    ui.SetStatus(LookupMessage(msg::kProgrammingCancelled));
    return ProgramResult::Cancelled;
  };
  const PartDriver& driver = DriverOf(context.device());
  // std::nullopt means programming carries on; any other value is how the command ended.
  switch (check) {
    case SignatureCheck::NotRead:
      ui.SetStatus(LookupMessage(msg::kConnectionErrorVerifyingSignature));
      InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionErrorVerifyingSignature));
      context.DisconnectAndWarn();
      return ProgramResult::Failed;
    // Drivers with asksBeforeOtherPart false (AT25, the 8051 parts) go on without asking.
    case SignatureCheck::OtherPart:
      // Programming another part than the chosen one overwrites it: Enter alone does not.
      if (driver.asksBeforeOtherPart && !AskYesNo(ui, BoxOwner::MainWindow, OtherPartQuestion(context.device(), context.signature),
                           LookupMessage(msg::kProgramTitle), BoxIcon::Question, BoxAnswer::No)) {
        return cancelled();
      }
      return std::nullopt;
    // A locked part is always asked about, whatever the driver.
    case SignatureCheck::Locked: {
      if (!AskYesNo(ui, BoxOwner::MainWindow, LookupMessage(msg::kDeviceLockedEraseNow), LookupMessage(msg::kProgramTitle), BoxIcon::Question,
                    BoxAnswer::No)) {
        return cancelled();
      }
      // After a yes, the driver's lockedErase must be answered with kCr. Programming then goes on
      // without reading the signature again.
      if (Exchange(context.link, driver.lockedErase) != board::kCr) {
        context.ConnectionError();
        return ProgramResult::Failed;
      }
      return std::nullopt;
    }
    case SignatureCheck::ChosenPart: return std::nullopt;
  }
  // Reached only for a value outside the enum.
  return std::nullopt;
}

namespace {

// The connect-and-erase step; ChipErase also hands it to EraseKeeping as the erase to run between
// keeping and restoring.
EraseResult Erase(OperationContext& context) {
  UserInterface& ui = context.ui;
  ui.SetStatus(LookupMessage(msg::kErasingDevice));
  WaitCursor wait(ui);
  if (!context.CheckPort()) return EraseResult::Failed;
  if (!context.Connect(0)) return EraseResult::Failed;
  return DriverOf(context.device()).erase(context);
}

}  // namespace

// Order matters: keep ranges are checked, then the backup is made, then the erase runs. Every exit
// stores its result in outcome.erase.
EraseResult ChipErase(OperationContext& context) {
  // What the project keeps through the erase is kept before it, or nothing is erased.
  KeepRequest keep;
  if (const std::optional<std::string> problem = KeepRequestOf(context.project.options(), context.device(), keep)) {
    context.ui.SetStatus(FormatMessage(msg::kKeepRangesProblem, *problem));
    return context.outcome.erase = EraseResult::Failed;
  }
  // Asked for, the part is backed up before anything is erased or changed for the erase; no
  // backup, no erase.
  if (!BackupBeforeErase(context)) return context.outcome.erase = EraseResult::Failed;
  if (!keep.empty()) return context.outcome.erase = EraseKeeping(context, keep, Erase);
  return context.outcome.erase = Erase(context);
}

// Expects the board to be connected already (Erase connects it first).
EraseResult EraseByInstruction(OperationContext& context, bool checkAfterwards) {
  UserInterface& ui = context.ui;
  const DeviceRecord& part = context.device();
  SerialLink& link = context.link;
  const auto connectionError = [&context] {
    context.ConnectionError();
    return EraseResult::Failed;
  };
  if (!SendInstruction(link, avr::ChipErase())) return connectionError();
  // DoubleErase parts: the first erase is acknowledged, then 0xFF is loaded as the low byte at
  // address 0, then the erase is sent again. The final kCr read is shared with the normal path.
  if (part.quirk == DeviceQuirk::DoubleErase) {
    if (link.ReceiveByte() != board::kCr) return connectionError();
    context.link.Pause(7);
    if (Exchange(link, avr::LoadProgramMemoryLowByte(0x00, 0xFF)) != board::kCr) return connectionError();
    if (!SendInstruction(link, avr::ChipErase())) return connectionError();
  }
  context.link.Pause(10);
  if (link.ReceiveByte() != board::kCr) return connectionError();
  context.link.Pause(15);
  // The part is disconnected before checking, and Connect(0) below opens it again.
  context.connection.Disconnect();

  if (!checkAfterwards) {
    ui.SetStatus(LookupMessage(msg::kDeviceErased));
    return EraseResult::Erased;
  }

  ui.SetStatus(LookupMessage(msg::kCheckingSignature));
  context.link.Pause(85);
  if (!context.Connect(0)) return EraseResult::Failed;
  bool locked = false;
  // A signature that fails to arrive only shows a box. The part is not treated as locked, so the
  // result is still Erased.
  if (!ReadSignature(context)) {
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorReadingSignature));
  } else {
    context.DisconnectAndWarn();
    if (IsLockedSignature(context.signature)) {
      locked = true;
      ui.SetStatus(LookupMessage(msg::kChipNotErasedLocked));
    } else {
      const int found = FindSignature(context.signature);
      // A different known part becomes the chosen one; an unknown signature leaves the choice as
      // it is.
      if (found >= 0 && found != context.deviceIndex()) context.ChooseDevice(found);
    }
  }
  if (locked) {
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kDeviceStillLocked));
  } else {
    ui.SetStatus(LookupMessage(msg::kDeviceErased));
  }
  context.connection.Disconnect();
  return locked ? EraseResult::StillLocked : EraseResult::Erased;
}

}  // namespace torvu

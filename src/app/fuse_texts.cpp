#include "app/fuse_texts.h"

#include <algorithm>
#include <cstring>

#include "app/messages.h"
#include "app/message_ids.h"

namespace torvu {

std::string LockModeText(bool protocolIsAvr, int mode) {
  // Modes 0 to 3 are four rows in a row; anything else shows as the nearest.
  const int first = protocolIsAvr ? msg::kAvrLockModeFirst : msg::kAt89LockModeFirst;
  return LookupMessage(first + std::clamp(mode, 0, 3));
}

std::string LockModeName(bool protocolIsAvr, int mode) {
  std::string text = LockModeText(protocolIsAvr, mode);
  for (size_t at = text.find("&&"); at != std::string::npos; at = text.find("&&", at + 1)) text.erase(at, 1);
  return text;
}

std::string FuseWarningText(const FuseModel& model, const LockFuseSettings& settings) {
  std::string body;
  for (int i = 0; i < model.fuseCount; ++i) {
    const char* name = model.fuseNames[i] != nullptr ? model.fuseNames[i] : "";
    if (settings.fuse[i] && model.fuseWarning[i] < 0) body += FormatMessage(msg::kFuseShouldBeUnprogrammed, name);
    if (!settings.fuse[i] && model.fuseWarning[i] > 0) body += FormatMessage(msg::kFuseShouldBeProgrammed, name);
  }
  // Clock selection 0000 on a part whose first fuses are CKSEL0..3 means external clock only.
  static constexpr const char* kClockSelect[] = {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3"};
  bool externalClock = model.fuseCount >= 4;
  for (int i = 0; i < 4 && externalClock; ++i) {
    externalClock = model.fuseNames[i] != nullptr && std::strcmp(model.fuseNames[i], kClockSelect[i]) == 0 &&
                    settings.fuse[i];
  }
  if (externalClock) body += LookupMessage(msg::kExternalClockWarning);
  if (body.empty()) return {};
  return LookupMessage(msg::kFuseWarningHead) + body + LookupMessage(msg::kFuseWarningContinue);
}

bool CheckFuseWarnings(const FuseModel& model, const LockFuseSettings& settings, UserInterface& ui, BoxOwner owner) {
  const std::string text = FuseWarningText(model, settings);
  if (text.empty()) return true;
  return AskYesNo(ui, owner, text, LookupMessage(msg::kWarning), BoxIcon::Question, BoxAnswer::No);
}

}  // namespace torvu

// The texts that go with the lock and fuse bit models: lock mode names and the warning about
// fuse values that can leave a part unprogrammable.
#pragma once

#include <string>

#include "app/user_interface.h"
#include "devices/fuse_model.h"

namespace torvu {

// The name of a lock mode in the current language (AVR parts and the others name them apart).
std::string LockModeText(bool protocolIsAvr, int mode);

// The same name as plain text, for reports and the command line: a button caption writes a
// literal '&' as "&&", which would show doubled anywhere else.
std::string LockModeName(bool protocolIsAvr, int mode);

// The warning text for these settings, or an empty string when nothing is dangerous.
std::string FuseWarningText(const FuseModel& model, const LockFuseSettings& settings);

// Asks before dangerous fuse values are committed; true when there is nothing to warn about
// or the person answers Yes.
bool CheckFuseWarnings(const FuseModel& model, const LockFuseSettings& settings, UserInterface& ui, BoxOwner owner);

}  // namespace torvu

// The Blank check command: whether the part's Flash holds only 0xFF.
#pragma once

#include "operations/operation_context.h"

namespace torvu {

// Reports as the window does and keeps the result as the board's outcome.blankCheck.
BlankCheckResult BlankCheck(OperationContext& context);

}  // namespace torvu

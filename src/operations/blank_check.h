// The Blank check command: whether the part's Flash holds only 0xFF.
#pragma once

#include "operations/operation_context.h"

namespace torvu {

// The board's outcome.lastOperationState: 0 blank, 1 data found, -1 failed or cancelled.
bool BlankCheck(OperationContext& context);

}  // namespace torvu

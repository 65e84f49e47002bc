// Identification: the part's signature and calibration bytes, the board's version and serial
// number, and the search for a board.
#pragma once

#include "operations/operation_context.h"

namespace torvu {

// Reads the signature with the part's own instruction and names the part it belongs to; a
// known part becomes the chosen one.
bool ReadSignatureCommand(OperationContext& context);
// The Read signature button: the parts that answer with a signature read it.
bool SignatureButton(OperationContext& context);
bool ReadCalibration(OperationContext& context);
bool ShowBoardInfo(BoardAccess& board);
// Brings back a board an interrupted run left at 115200 or 921600 baud, and greets it at
// 19200 baud.
bool RecoverBoard(OperationContext& context);
// COM1 to COM8 in turn; the first port where a board answers becomes the chosen port.
bool SearchBoard(OperationContext& context);

}  // namespace torvu

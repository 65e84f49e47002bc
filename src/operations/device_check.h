// Which part is in the socket, before Flash is written and after the chip is erased; and the
// Chip Erase command.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "operations/operation_context.h"

namespace torvu {

// Reads the three signature bytes (preset to 0xFF) with the AVR instruction; true when all
// three arrived. Needs a connected board.
bool ReadSignature(OperationContext& context);

// What a locked AVR part answers in place of its signature.
bool IsLockedSignature(const std::array<int, 3>& signature);
// The catalogue index of the part with this signature, or -1.
int FindSignature(const std::array<int, 3>& signature);

// What the signature check before Flash programming found.
enum class SignatureCheck {
  NotRead,     // the signature did not arrive
  ChosenPart,  // it belongs to the chosen part
  OtherPart,   // it belongs to another part, or to none the catalogue knows
  Locked,      // the part answers the locked signature
};

// Reads the part's identification (into context.signature) and says whose it is; a signature
// that did not arrive is reported.
SignatureCheck CheckSignatureBeforeProgramming(OperationContext& context);
// The question programming asks when the part in the socket is not the chosen one: both parts
// by name (the one the signature belongs to, or "unknown") and the signature read.
std::string OtherPartQuestion(const DeviceRecord& chosen, const std::array<int, 3>& signature);
// What programming does with the result of the check: nothing when it goes on, else how the
// command ended (reported).
std::optional<ProgramResult> ReactToSignatureCheck(OperationContext& context, SignatureCheck check);

// The Chip Erase command; keeps its result as the board's outcome.erase.
EraseResult ChipErase(OperationContext& context);
// The erase of the parts that take the chip erase instruction, once connected. With
// `checkAfterwards` (the AVR parts) the part is connected again and its signature read: a part
// still locked is reported, another part than the chosen one becomes the chosen one.
EraseResult EraseByInstruction(OperationContext& context, bool checkAfterwards);

}  // namespace torvu

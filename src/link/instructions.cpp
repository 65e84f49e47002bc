#include "link/instructions.h"

#include "link/serial_link.h"

namespace torvu {

bool SendInstruction(SerialLink& link, const InstructionBlock& block) {
  return link.SendBlock(block.bytes.data(), block.size);
}

int Exchange(SerialLink& link, const InstructionBlock& block) {
  return SendInstruction(link, block) ? link.ReceiveByte() : -1;
}

}  // namespace torvu

// The serial programming instructions that operations send through the board's pass-through
// commands, each defined once. A block is the pass-through command followed by the bytes the
// board shifts into the part: Instr4 and Instr3 are answered CR once carried out, InstrRead by
// the byte the part shifts out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/board_protocol.h"

namespace torvu {

class SerialLink;

struct InstructionBlock {
  std::array<uint8_t, 5> bytes{};
  std::size_t size = 0;
};

// Writes the block in one write; false when it did not go out.
bool SendInstruction(SerialLink& link, const InstructionBlock& block);
// Sends the block and reads the one reply byte: 0..255, or -1 when either failed.
int Exchange(SerialLink& link, const InstructionBlock& block);

namespace avr {

// Chip erase: every Flash and EEPROM byte to 0xFF and the lock bits cleared.
constexpr InstructionBlock ChipErase() { return {{board::kInstr4, 0xAC, 0x80, 0x04, 0x00}, 5}; }

// Loads `value` into the low byte of page-buffer word `word`.
constexpr InstructionBlock LoadProgramMemoryLowByte(uint8_t word, uint8_t value) {
  return {{board::kInstr4, 0x40, 0x00, word, value}, 5};
}

// Signature byte 0, 1 or 2.
constexpr InstructionBlock ReadSignatureByte(int index) {
  return {{board::kInstrRead, 0x30, 0x00, static_cast<uint8_t>(index)}, 4};
}

// Calibration byte `index` (one per oscillator frequency).
constexpr InstructionBlock ReadCalibrationByte(int index) {
  return {{board::kInstrRead, 0x38, 0x00, static_cast<uint8_t>(index)}, 4};
}

}  // namespace avr

namespace at89s {

// The erase that unlocks a locked 8051 part before programming: Instr3 AC 04 00 and a
// trailing 0x00, written together.
constexpr InstructionBlock ChipEraseLocked() { return {{board::kInstr3, 0xAC, 0x04, 0x00, 0x00}, 5}; }

// Signature byte 0, 1 or 2. The AT89S8253 keeps its signature at 0x30 + i of the second
// address byte; the other parts at i of the first.
constexpr InstructionBlock ReadSignatureByte(int index, bool at89s8253Layout) {
  return at89s8253Layout
             ? InstructionBlock{{board::kInstrRead, 0x28, 0x00, static_cast<uint8_t>(0x30 + index)}, 4}
             : InstructionBlock{{board::kInstrRead, 0x28, static_cast<uint8_t>(index), 0x00}, 4};
}

}  // namespace at89s

}  // namespace torvu

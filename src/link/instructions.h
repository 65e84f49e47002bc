// Every instruction of a part, defined once: the serial programming instructions that
// operations send through the board's pass-through commands, the lock write of the 8051
// parts, and the opcodes of the SPI memories (AT25, AT26, AT45) that go out through the
// board's raw SPI commands. A block is the pass-through command followed by the bytes the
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

// An instruction of the part as the pass-through command that carries it: Instr4 shifts four
// bytes, Instr3 three, InstrRead three and a fourth whose answer the board sends back.
constexpr InstructionBlock Instr4(const std::array<uint8_t, 4>& i) {
  return {{board::kInstr4, i[0], i[1], i[2], i[3]}, 5};
}
constexpr InstructionBlock Instr3(const std::array<uint8_t, 3>& i) { return {{board::kInstr3, i[0], i[1], i[2]}, 4}; }
constexpr InstructionBlock InstrRead(const std::array<uint8_t, 3>& i) {
  return {{board::kInstrRead, i[0], i[1], i[2]}, 4};
}

// Writes the block in one write; false when it did not go out.
bool SendInstruction(SerialLink& link, const InstructionBlock& block);
// Sends the block and reads the one reply byte: 0..255, or -1 when either failed.
int Exchange(SerialLink& link, const InstructionBlock& block);

namespace avr {

// Chip erase: every Flash and EEPROM byte to 0xFF and the lock bits cleared.
constexpr InstructionBlock ChipErase() { return {{board::kInstr4, 0xAC, 0x80, 0x04, 0x00}, 5}; }

// Programming enable with all four bytes: an AVR part without synchronisation.
constexpr InstructionBlock ProgrammingEnableUnsynchronised() { return Instr4({0xAC, 0x53, 0x00, 0x00}); }

// The alternative programming enable: three bytes, the fourth read back (the part echoes 0x53).
constexpr InstructionBlock ProgrammingEnableAsRead() { return InstrRead({0xAC, 0x53, 0x00}); }

// Selects the 128 KiB stretch of Flash that `high` (address bits 17 and up) names.
constexpr InstructionBlock LoadExtendedAddress(uint8_t high) { return Instr4({0x4D, 0x00, high, 0x00}); }

// Writes the page buffer to the Flash page at word address `high`:`low`.
constexpr InstructionBlock WriteProgramMemoryPage(uint8_t high, uint8_t low) { return Instr4({0x4C, high, low, 0x00}); }

// Loads `value` into the low byte of page-buffer word `word`.
constexpr InstructionBlock LoadProgramMemoryLowByte(uint8_t word, uint8_t value) {
  return {{board::kInstr4, 0x40, 0x00, word, value}, 5};
}

// Signature byte 0, 1 or 2.
constexpr InstructionBlock ReadSignatureByte(int index) {
  return {{board::kInstrRead, 0x30, 0x00, static_cast<uint8_t>(index)}, 4};
}

// Reads EEPROM byte `address`.
constexpr InstructionBlock ReadEepromByte(int address) {
  return InstrRead({0xA0, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
}

// Writes `value` to EEPROM byte `address` (the part erases the byte itself first).
constexpr InstructionBlock WriteEepromByte(int address, uint8_t value) {
  return Instr4({0xC0, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), value});
}

// Calibration byte `index` (one per oscillator frequency).
constexpr InstructionBlock ReadCalibrationByte(int index) {
  return {{board::kInstrRead, 0x38, 0x00, static_cast<uint8_t>(index)}, 4};
}

}  // namespace avr

namespace at89s {

// Programming enable after the board's reset-enable, with all four bytes.
constexpr InstructionBlock ProgrammingEnable() { return Instr4({0xAC, 0x53, 0x00, 0x00}); }

// Byte 1 of the write-lock instruction, 1110 00xx: the low two bits carry the level.
// (1001 xxxx in the same place would be chip erase.)
inline constexpr uint8_t kWriteLock = 0xE0;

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

// Writes `value` to Flash or EEPROM byte `address`; answered by one byte that tells nothing.
constexpr InstructionBlock WriteMemoryByte(bool flash, int address, uint8_t value) {
  return {{board::kInstr4, static_cast<uint8_t>(flash ? 0x40 : 0xC0), static_cast<uint8_t>(address >> 8),
           static_cast<uint8_t>(address), value},
          5};
}

// Reads Flash or EEPROM byte `address`.
constexpr InstructionBlock ReadMemoryByte(bool flash, int address) {
  return {{board::kInstrRead, static_cast<uint8_t>(flash ? 0x20 : 0xA0), static_cast<uint8_t>(address >> 8),
           static_cast<uint8_t>(address)},
          4};
}

}  // namespace at89s

// AT25 serial EEPROM opcodes.
namespace at25 {
// Programming enable after the board's reset-enable, with three bytes.
constexpr InstructionBlock ProgrammingEnable() { return Instr3({0xAC, 0x53, 0x00}); }
inline constexpr uint8_t kWriteEnable = 0x06;
inline constexpr uint8_t kWrite = 0x02;  // address high, address low, data
inline constexpr uint8_t kWriteDisable = 0x04;
inline constexpr uint8_t kRead = 0x03;  // address high, address low
}  // namespace at25

// AT26 serial flash opcodes and its status bit.
namespace at26 {
inline constexpr uint8_t kWriteEnable = 0x06;
inline constexpr uint8_t kReadStatus = 0x05;
inline constexpr uint8_t kProgram = 0x02;   // three address bytes, data
inline constexpr uint8_t kFastRead = 0x0B;  // three address bytes, one dummy byte
inline constexpr uint8_t kWriteStatus = 0x01;
inline constexpr uint8_t kChipErase = 0xC7;
inline constexpr uint8_t kReadId = 0x9F;
inline constexpr uint8_t kStatusBusy = 0x01;
}  // namespace at26

// AT45 DataFlash opcodes.
namespace dataflash {
inline constexpr uint8_t kStatusRead = 0xD7;
inline constexpr uint8_t kWriteBuffer1 = 0x84;       // three address bytes (offset 0), page bytes
inline constexpr uint8_t kBuffer1ToPage = 0x88;      // page address, without built-in erase
inline constexpr uint8_t kContinuousRead = 0x03;     // three address bytes
inline constexpr uint8_t kContinuousReadAlt = 0xE8;  // three address bytes, four don't-care bytes
inline constexpr uint8_t kBlockErase = 0x50;         // block address (eight pages)
inline constexpr uint8_t kReadId = 0x9F;
inline constexpr uint8_t kSectorLockdownRead = 0x35;  // three don't-care bytes, 64 bytes read
inline constexpr std::array<uint8_t, 4> kBinaryPageSize = {0x3D, 0x2A, 0x80, 0xA6};
}  // namespace dataflash

}  // namespace torvu

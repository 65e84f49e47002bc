// The part in the board's socket, as the board's firmware sees it: a reset line, serial
// programming instructions, the memories the block commands move, and a raw SPI port.
// One class per family; AvrTarget is the AVR one. A family that the board programs with
// raw SPI (serial memories, DataFlash) overrides the Spi calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/board_options.h"

namespace torvu::sim {

enum class Memory { Flash, Eeprom };

class Target {
 public:
  virtual ~Target() = default;

  // The board drives the reset line: active holds the part in reset (where programming
  // mode can be entered), inactive lets it run and ends programming mode.
  virtual void SetReset(bool active) = 0;
  // The board's synchronisation: programming enable sent until the part echoes it.
  virtual void Synchronise() = 0;
  // One serial programming instruction; the result is the byte the part shifts out while
  // the fourth byte goes in.
  virtual uint8_t Instruction(const std::array<uint8_t, 4>& bytes) = 0;

  // The block commands, at the board's running byte address. A write returns false when the
  // part does not come ready (the board then answers ESC).
  virtual bool WriteBlockByte(Memory memory, uint32_t address, uint8_t value) = 0;
  virtual uint8_t ReadBlockByte(Memory memory, uint32_t address) = 0;

  // Raw SPI and chip select; a part that is no SPI memory shifts out 0xFF.
  virtual void SpiSelect(bool selected) { (void)selected; }
  virtual uint8_t SpiTransfer(uint8_t out) {
    (void)out;
    return 0xFF;
  }

  // The board's supply went off and on again: the part forgets what is volatile and takes
  // up settings that wait for a power cycle. Memories and nonvolatile bits stay.
  virtual void PowerCycle() {}
};

// The target for the catalogue part `options.part`; null with a reason when the name is
// unknown or its family is not modelled.
std::unique_ptr<Target> MakeTarget(const BoardOptions& options, std::string& error);

}  // namespace torvu::sim

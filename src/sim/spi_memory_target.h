// What the SPI memories in the socket (AT25, AT26, AT45) have in common: they are no
// instruction-set parts, so the board's reset and instructions change nothing and its block
// commands do not reach the memory (a family that differs overrides those), and each sees one
// command from select to release: select starts it, release ends it (a write takes effect).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/target.h"

namespace torvu::sim {

// The opcodes and status bit the AT25 and AT26 chips share.
namespace spi {
inline constexpr uint8_t kWriteStatus = 0x01;
inline constexpr uint8_t kRead = 0x03;
inline constexpr uint8_t kWriteDisable = 0x04;
inline constexpr uint8_t kReadStatus = 0x05;
inline constexpr uint8_t kWriteEnable = 0x06;
inline constexpr uint8_t kStatusWriteEnabled = 0x02;
}  // namespace spi

class SpiMemoryTarget : public Target {
 public:
  void SetReset(bool active) override { (void)active; }
  void Synchronise() override {}
  uint8_t Instruction(const std::array<uint8_t, 4>& bytes) override {
    (void)bytes;
    return 0xFF;
  }
  bool WriteBlockByte(Memory memory, uint32_t address, uint8_t value) override {
    (void)memory, (void)address, (void)value;
    return true;  // the chip is programmed with its own commands only
  }
  uint8_t ReadBlockByte(Memory memory, uint32_t address) override {
    (void)memory, (void)address;
    return 0xFF;
  }

  void SpiSelect(bool selected) final {
    if (m_selected && !selected) Finish();
    if (selected && !m_selected) {
      m_command.clear();
      Begin();
    }
    m_selected = selected;
  }

 protected:
  // A command starts at select; release ends it.
  virtual void Begin() {}
  virtual void Finish() = 0;
  // The power went: the command in progress is forgotten.
  void DropCommand() {
    m_selected = false;
    m_command.clear();
  }

  bool m_selected = false;
  std::vector<uint8_t> m_command;  // opcode, address and other bytes received so far
};

}  // namespace torvu::sim

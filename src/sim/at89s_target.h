// An AT89S 8051 part in serial programming mode: byte-wise Flash (and the AT89S8253's data
// EEPROM), signature bytes, lock bits and the AT89S8253's user fuse byte. The board reaches
// it with the instruction pass-through and, for the AT89S8253, with the block commands, which
// it turns into the part's byte write and read instructions.
//
// Lock bits are only ever programmed; chip erase clears them. LB1 stops writes, LB2 stops
// reading: a read-protected part shifts out 0xFF for every memory byte and still answers its
// signature.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "sim/target.h"

namespace torvu::sim {

class At89sTarget : public Target {
 public:
  At89sTarget(const DeviceRecord& record, const FuseModel& model, const BoardOptions& options);

  void SetReset(bool active) override;
  void Synchronise() override;
  uint8_t Instruction(const std::array<uint8_t, 4>& bytes) override;
  bool WriteBlockByte(Memory memory, uint32_t address, uint8_t value) override;
  uint8_t ReadBlockByte(Memory memory, uint32_t address) override;

  // For tests and the trace: what the part holds.
  const std::vector<uint8_t>& flash() const { return m_flash; }
  const std::vector<uint8_t>& eeprom() const { return m_eeprom; }
  // Bit 0 LB1, bit 1 LB2, bit 2 LB3; a programmed bit is 0.
  uint8_t lockBits() const { return m_lock; }
  // The AT89S8253's user fuses in bits 0 to 3 (programmed = 0); 0xFF on the other parts.
  uint8_t fuseByte() const { return m_fuse; }
  bool programming() const { return m_programming; }

 private:
  bool WriteProtected() const { return (m_lock & 0x01) == 0; }
  bool ReadProtected() const { return (m_lock & 0x02) == 0; }
  void ChipErase();
  void WriteLock(const std::array<uint8_t, 4>& b);
  uint8_t LockReadValue() const;
  uint8_t SignatureAt(uint32_t address) const;

  const DeviceRecord& m_record;
  const FuseModel& m_model;
  bool m_lockStuck;
  std::vector<uint8_t> m_flash;
  std::vector<uint8_t> m_eeprom;
  uint8_t m_lock = 0xFF;
  uint8_t m_fuse = 0xFF;
  bool m_inReset = false;
  bool m_programming = false;
};

}  // namespace torvu::sim

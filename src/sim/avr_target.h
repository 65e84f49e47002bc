// An AVR part in serial programming mode: Flash with its page buffer and extended address,
// EEPROM, signature, calibration bytes, lock byte and the fuse bytes of the part's fuse
// model, chip erase. Programming LB1 stops writes to the memories and the fuses; a part with
// LB2 programmed also reads as 0xFF and answers its signature with 00 01 02.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "sim/target.h"

namespace torvu::sim {

class AvrTarget : public Target {
 public:
  AvrTarget(const DeviceRecord& record, const FuseModel& model, const BoardOptions& options);

  void SetReset(bool active) override;
  void Synchronise() override;
  uint8_t Instruction(const std::array<uint8_t, 4>& bytes) override;
  bool WriteBlockByte(Memory memory, uint32_t address, uint8_t value) override;
  uint8_t ReadBlockByte(Memory memory, uint32_t address) override;

  // For tests and the trace: what the part holds.
  const std::vector<uint8_t>& flash() const { return m_flash; }
  const std::vector<uint8_t>& eeprom() const { return m_eeprom; }
  uint8_t lockByte() const { return m_lock; }
  const std::array<uint8_t, 3>& fuses() const { return m_fuses; }
  bool programming() const { return m_programming; }

 private:
  bool Locked() const { return (m_lock & 0x02) == 0; }
  bool WriteProtected() const { return (m_lock & 0x01) == 0; }
  // A lock or fuse instruction's answer; nullopt for any other instruction.
  std::optional<uint8_t> LockFuseInstruction(const std::array<uint8_t, 4>& bytes);
  uint32_t FlashByteAddress(uint32_t word) const;
  // Flash and, unless EESAVE is programmed, EEPROM to 0xFF; the lock bits cleared.
  void ChipErase();
  bool EepromSaved() const;
  void WritePage(uint32_t word);

  const DeviceRecord& m_record;
  const FuseModel& m_model;
  bool m_lockStuck;
  bool m_altSignature;
  std::optional<std::array<uint8_t, 3>> m_signature;
  std::vector<uint8_t> m_calibration;
  std::vector<uint8_t> m_flash;
  std::vector<uint8_t> m_eeprom;
  std::vector<uint8_t> m_pageBuffer;  // empty for a part without paged Flash
  uint8_t m_extended = 0;
  uint8_t m_lock = 0xFF;
  bool m_lockInByte1 = false;  // AT86RF401: LB1 and LB2 in the second instruction byte
  int m_fuseBytes = 0;
  std::array<uint8_t, 3> m_fuses = {0xFF, 0xFF, 0xFF};
  bool m_inReset = false;
  bool m_programming = false;
};

}  // namespace torvu::sim

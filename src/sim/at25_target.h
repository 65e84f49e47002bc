// An AT25 SPI serial EEPROM behind the board's raw SPI commands. The chip sees one command
// from select to release: write enable and disable, status read and write, read (continuous,
// wrapping at the end of the memory) and write. A write needs the write enable latch, stays
// within its page (bytes past the page end wrap to the page start), takes effect when the chip
// is released and clears the latch. The block protect bits of the status register keep the
// upper quarter, half or all of the memory from being written.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "devices/device_catalogue.h"
#include "sim/spi_memory_target.h"

namespace torvu::sim {

class At25Target : public SpiMemoryTarget {
 public:
  explicit At25Target(const DeviceRecord& record);

  uint8_t SpiTransfer(uint8_t out) override;
  void PowerCycle() override;

  // For tests: what the chip holds.
  const std::vector<uint8_t>& memory() const { return m_memory; }
  uint8_t status() const;

 private:
  bool Protected(uint32_t address) const;
  void Finish() override;

  const DeviceRecord& m_record;
  std::vector<uint8_t> m_memory;
  bool m_writeEnabled = false;
  uint8_t m_protect = 0;  // BP1 BP0 and WPEN, as in the status register (bits 3, 2, 7)

  // The command in progress between select and release.
  uint32_t m_address = 0;
  std::vector<std::pair<uint32_t, uint8_t>> m_pending;  // bytes a write takes at release
  bool m_statusWrite = false;
  uint8_t m_newStatus = 0;
};

}  // namespace torvu::sim

// An AT45 DataFlash behind the board's DataFlash select and raw SPI commands. The chip sees one
// command from select to release: status read, buffer writes, buffer to page program with and
// without erase, continuous array reads (03, 0B, E8), page, block and chip erase,
// identification, sector lockdown read, and the command that configures binary ("power of 2")
// pages.
//
// The memory is kept as pages of the standard size (264, 528, 1056 bytes). In binary page mode
// a page is the first 256, 512 or 1024 of them, and page k sits at address k << (8 + code - 1)
// instead of k << (8 + code). The configuration command takes effect only when the chip is
// next powered up; status bit 0 tells the mode in effect. Programming without erase can only
// clear bits. The chip is always ready: its busy spells are shorter than the host's waits.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/device_catalogue.h"
#include "sim/spi_memory_target.h"

namespace torvu::sim {

class At45Target : public SpiMemoryTarget {
 public:
  At45Target(const DeviceRecord& record, bool binaryPages);

  uint8_t SpiTransfer(uint8_t out) override;
  void PowerCycle() override;

  // For tests: the memory as the host addresses it in the page mode in effect (pages of the
  // current size, one after the other), the pages in their standard size, the status register,
  // and the page modes in effect and after the next power-up.
  std::vector<uint8_t> memory() const;
  const std::vector<uint8_t>& standardPages() const { return m_memory; }
  uint8_t status() const;
  bool binaryPages() const { return m_binary; }
  bool binaryPagesAfterPowerUp() const { return m_binaryConfigured; }
  int pageSize() const { return static_cast<int>(PageSize()); }

 private:
  uint32_t PageSize() const { return m_binary ? m_binarySize : m_standardSize; }
  uint32_t OffsetBits() const;
  // The page and byte that a 24-bit address names in the page mode in effect.
  void Decode(uint32_t address, uint32_t& page, uint32_t& offset) const;
  uint32_t CommandAddress() const;
  void Finish() override;
  void ProgramPage(const std::vector<uint8_t>& buffer, bool erase);

  const DeviceRecord& m_record;
  uint32_t m_standardSize;
  uint32_t m_binarySize;
  uint32_t m_pages;
  std::vector<uint8_t> m_memory;  // m_pages x m_standardSize
  std::vector<uint8_t> m_buffer1;
  std::vector<uint8_t> m_buffer2;
  bool m_binary;
  bool m_binaryConfigured;

  // The command in progress between select and release.
  uint32_t m_page = 0;
  uint32_t m_offset = 0;
};

}  // namespace torvu::sim

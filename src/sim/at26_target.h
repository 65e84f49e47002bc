// An AT26 serial flash behind the board's raw SPI commands. The chip sees one command from
// select to release: write enable and disable, status read and write (global protect and
// unprotect), read and fast read (continuous, wrapping at the end), page program, block and
// chip erase, identification. The board's block reads reach it too.
//
// Page program and erase need the write enable latch and unprotected sectors and take effect
// at release; programming can only clear bits, erase sets them. Afterwards the chip is busy:
// status bit 0 stays set for the next kBusyStatusReads status reads (so a host that polls
// sees it more than ten times) or until a time has passed (for a host that does not poll),
// whichever comes first. A busy chip answers only the status read and ignores every other
// command, write enable included.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "devices/device_catalogue.h"
#include "sim/spi_memory_target.h"

namespace torvu::sim {

class At26Target : public SpiMemoryTarget {
 public:
  static constexpr int kBusyStatusReads = 12;

  explicit At26Target(const DeviceRecord& record);

  // Not an instruction-set part, but the board's block reads (the blank check) reach the
  // memory at the running byte address, with the bits above 128 KiB from the extended address
  // instruction as for an AVR part; block writes do not.
  void SetReset(bool active) override;
  uint8_t Instruction(const std::array<uint8_t, 4>& bytes) override;
  uint8_t ReadBlockByte(Memory memory, uint32_t address) override;

  uint8_t SpiTransfer(uint8_t out) override;
  void PowerCycle() override;

  // For tests: what the chip holds, its status register (without counting a status read),
  // and a busy spell as if an erase were still running.
  const std::vector<uint8_t>& memory() const { return m_memory; }
  uint8_t status() const;
  bool sectorsProtected() const { return m_protected; }
  void StayBusy(int statusReads, std::chrono::milliseconds longest);

 private:
  using Clock = std::chrono::steady_clock;

  bool Busy() const;
  void StartBusy(std::chrono::milliseconds longest);
  void Begin() override;
  void Finish() override;
  uint32_t Address() const;

  const DeviceRecord& m_record;
  std::vector<uint8_t> m_memory;
  bool m_writeEnabled = false;
  bool m_protected = false;
  uint8_t m_extended = 0;
  int m_busyReads = 0;
  Clock::time_point m_busyUntil;

  // The command in progress between select and release.
  bool m_ignored = false;  // arrived while busy
  uint32_t m_address = 0;
  std::vector<uint8_t> m_page;     // program: the page as the data bytes left it
  bool m_pageTouched = false;
};

}  // namespace torvu::sim

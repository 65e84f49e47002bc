#include "sim/at26_target.h"

#include <algorithm>

namespace torvu::sim {
namespace {

using namespace spi;

// The AT26's own opcodes.
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kChipErase = 0xC7;
constexpr uint8_t kChipEraseAlt = 0x60;
constexpr uint8_t kErase4K = 0x20;
constexpr uint8_t kErase32K = 0x52;
constexpr uint8_t kErase64K = 0xD8;
constexpr uint8_t kReadId = 0x9F;
constexpr uint8_t kLoadExtended = 0x4D;  // the AVR instruction the board's block reads follow
constexpr int kExtendedShift = 17;
constexpr uint32_t kBelowExtended = (1u << kExtendedShift) - 1;

// Status register bits.
constexpr uint8_t kStatusBusy = 0x01;
constexpr uint8_t kStatusSoftwareProtect = 0x0C;  // all sectors protected
constexpr uint8_t kStatusWpHigh = 0x10;           // the write protect pin is not asserted
constexpr uint8_t kGlobalProtectBits = 0x3C;      // status write: all set protects, all clear unprotects

constexpr std::size_t kAddressBytes = 3;
constexpr uint32_t kPageSize = 256;

// How long a busy spell lasts at most when nobody reads the status.
constexpr std::chrono::milliseconds kProgramTime{2000};
constexpr std::chrono::milliseconds kEraseTime{8000};  // the host waits 10 s after a chip erase

// Bytes after the opcode before data flows.
std::size_t HeaderBytes(uint8_t opcode) {
  switch (opcode) {
    case kFastRead:
      return kAddressBytes + 1;  // one dummy byte
    case kRead:
    case kPageProgram:
    case kErase4K:
    case kErase32K:
    case kErase64K:
      return kAddressBytes;
    default:
      return 0;
  }
}

}  // namespace

At26Target::At26Target(const DeviceRecord& record)
    : m_record(record), m_memory(static_cast<std::size_t>(std::max(record.flashSize, 1)), 0xFF) {}

void At26Target::SetReset(bool active) {
  (void)active;
  m_extended = 0;
}

// Of the serial programming instructions only the extended address means something here: the
// board's block reads take their address bits above 128 KiB from it, as for an AVR part.
uint8_t At26Target::Instruction(const std::array<uint8_t, 4>& bytes) {
  if (bytes[0] == kLoadExtended) m_extended = bytes[2];
  return 0xFF;
}

uint8_t At26Target::ReadBlockByte(Memory memory, uint32_t address) {
  if (memory != Memory::Flash || Busy()) return 0xFF;
  const uint32_t byte = (static_cast<uint32_t>(m_extended) << kExtendedShift) | (address & kBelowExtended);
  return m_memory[byte % m_memory.size()];
}

bool At26Target::Busy() const { return m_busyReads > 0 && Clock::now() < m_busyUntil; }

void At26Target::StartBusy(std::chrono::milliseconds longest) {
  m_busyReads = kBusyStatusReads;
  m_busyUntil = Clock::now() + longest;
}

void At26Target::StayBusy(int statusReads, std::chrono::milliseconds longest) {
  m_busyReads = statusReads;
  m_busyUntil = Clock::now() + longest;
}

uint8_t At26Target::status() const {
  uint8_t value = kStatusWpHigh;
  if (Busy()) value |= kStatusBusy;
  if (m_writeEnabled) value |= kStatusWriteEnabled;
  if (m_protected) value |= kStatusSoftwareProtect;
  return value;
}

void At26Target::PowerCycle() {
  DropCommand();
  m_ignored = false;
  m_pageTouched = false;
  m_writeEnabled = false;
  m_busyReads = 0;  // an operation cut short by the power stays as far as it got
}

uint32_t At26Target::Address() const {
  const uint32_t address =
      (static_cast<uint32_t>(m_command[1]) << 16) | (static_cast<uint32_t>(m_command[2]) << 8) | m_command[3];
  return address % static_cast<uint32_t>(m_memory.size());
}

// Release ends the command; programs and erases take effect now.
void At26Target::Finish() {
  if (m_ignored || m_command.empty()) return;
  const uint8_t opcode = m_command[0];
  const bool addressed = m_command.size() >= 1 + kAddressBytes;
  const bool allowed = m_writeEnabled && !m_protected;
  switch (opcode) {
    case kWriteStatus:
      if (m_writeEnabled && m_command.size() >= 2) {
        const uint8_t bits = m_command[1] & kGlobalProtectBits;
        if (bits == kGlobalProtectBits) m_protected = true;
        if (bits == 0) m_protected = false;
        m_writeEnabled = false;
      }
      return;
    case kPageProgram:
      if (!allowed || !addressed || !m_pageTouched) return;
      {
        const uint32_t base = m_address - m_address % kPageSize;
        for (uint32_t i = 0; i < kPageSize && base + i < m_memory.size(); ++i) m_memory[base + i] &= m_page[i];
      }
      m_writeEnabled = false;
      StartBusy(kProgramTime);
      return;
    case kChipErase:
    case kChipEraseAlt:
      if (!allowed) return;
      std::fill(m_memory.begin(), m_memory.end(), 0xFF);
      m_writeEnabled = false;
      StartBusy(kEraseTime);
      return;
    case kErase4K:
    case kErase32K:
    case kErase64K: {
      if (!allowed || !addressed) return;
      const uint32_t size = opcode == kErase4K ? 0x1000 : opcode == kErase32K ? 0x8000 : 0x10000;
      const uint32_t base = Address() - Address() % size;
      std::fill(m_memory.begin() + base, m_memory.begin() + std::min<std::size_t>(base + size, m_memory.size()), 0xFF);
      m_writeEnabled = false;
      StartBusy(kEraseTime);
      return;
    }
    default:
      return;
  }
}

void At26Target::Begin() {
  m_ignored = false;
  m_pageTouched = false;
}

uint8_t At26Target::SpiTransfer(uint8_t out) {
  if (!m_selected || m_ignored) return 0xFF;
  if (m_command.empty()) {
    if (Busy() && out != kReadStatus) {
      m_ignored = true;
      return 0xFF;
    }
    m_command.push_back(out);
    if (out == kWriteEnable) m_writeEnabled = true;
    if (out == kWriteDisable) m_writeEnabled = false;
    return 0xFF;
  }
  const uint8_t opcode = m_command[0];
  if (opcode == kReadStatus) {
    const uint8_t value = status();
    if (value & kStatusBusy) --m_busyReads;
    return value;
  }
  if (opcode == kReadId) {
    const std::size_t i = m_command.size() - 1;
    m_command.push_back(out);
    return i < 3 ? m_record.signature[i] : 0x00;  // then the length of the extended information: none
  }
  const std::size_t header = HeaderBytes(opcode);
  if (m_command.size() < 1 + header || opcode == kWriteStatus) {
    m_command.push_back(out);
    if (m_command.size() == 1 + kAddressBytes && header >= kAddressBytes) {
      m_address = Address();
      if (opcode == kPageProgram) m_page.assign(kPageSize, 0xFF);  // bytes not sent stay as they are
    }
    return 0xFF;
  }
  switch (opcode) {
    case kRead:
    case kFastRead: {
      const uint8_t value = m_memory[m_address];
      m_address = (m_address + 1) % static_cast<uint32_t>(m_memory.size());
      return value;
    }
    case kPageProgram: {
      // Data past the end of the page wraps to its start; a byte sent twice counts once, the
      // later one.
      const uint32_t offset = m_address % kPageSize;
      m_page[offset] = out;
      m_pageTouched = true;
      m_address = m_address - offset + (offset + 1) % kPageSize;
      return 0xFF;
    }
    default:
      return 0xFF;
  }
}

}  // namespace torvu::sim

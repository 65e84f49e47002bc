#include "sim/at25_target.h"

#include <algorithm>

namespace torvu::sim {
namespace {

using namespace spi;

// The AT25's own opcode.
constexpr uint8_t kWrite = 0x02;

// Status register bits.
constexpr uint8_t kStatusWritable = 0x8C;  // WPEN, BP1, BP0
constexpr int kBlockProtectShift = 2;

constexpr std::size_t kAddressBytes = 2;

}  // namespace

At25Target::At25Target(const DeviceRecord& record)
    : m_record(record), m_memory(static_cast<std::size_t>(std::max(record.eepromSize, 1)), 0xFF) {}

uint8_t At25Target::status() const {
  return static_cast<uint8_t>(m_protect | (m_writeEnabled ? kStatusWriteEnabled : 0));  // never busy
}

void At25Target::PowerCycle() {
  DropCommand();
  m_pending.clear();
  m_statusWrite = false;
  m_writeEnabled = false;
}

// BP1:BP0 = 1, 2, 3 protect the upper quarter, the upper half, all of the memory.
bool At25Target::Protected(uint32_t address) const {
  const int level = (m_protect >> kBlockProtectShift) & 0x03;
  if (level == 0) return false;
  const std::size_t size = m_memory.size();
  const std::size_t start = level == 1 ? size - size / 4 : level == 2 ? size / 2 : 0;
  return address >= start;
}

// Release ends the command: a write or status write takes effect and clears the latch.
void At25Target::Finish() {
  if (!m_pending.empty()) {
    for (const auto& [address, value] : m_pending) {
      if (!Protected(address)) m_memory[address] = value;
    }
    m_writeEnabled = false;
  }
  if (m_statusWrite) {
    m_protect = static_cast<uint8_t>(m_newStatus & kStatusWritable);
    m_writeEnabled = false;
  }
  m_pending.clear();
  m_statusWrite = false;
  m_command.clear();
}

uint8_t At25Target::SpiTransfer(uint8_t out) {
  if (!m_selected) return 0xFF;
  if (m_command.empty()) {
    m_command.push_back(out);
    if (out == kWriteEnable) m_writeEnabled = true;
    if (out == kWriteDisable) m_writeEnabled = false;
    return 0xFF;
  }
  const uint8_t opcode = m_command[0];
  switch (opcode) {
    case kReadStatus:
      return status();
    case kWriteStatus:
      if (m_command.size() == 1 && m_writeEnabled) {
        m_statusWrite = true;
        m_newStatus = out;
      }
      m_command.push_back(out);
      return 0xFF;
    case kRead:
    case kWrite: {
      if (m_command.size() < 1 + kAddressBytes) {
        m_command.push_back(out);
        if (m_command.size() == 1 + kAddressBytes) {
          m_address = ((static_cast<uint32_t>(m_command[1]) << 8) | m_command[2]) % m_memory.size();
        }
        return 0xFF;
      }
      if (opcode == kRead) {
        const uint8_t value = m_memory[m_address];
        m_address = (m_address + 1) % static_cast<uint32_t>(m_memory.size());
        return value;
      }
      if (!m_writeEnabled) return 0xFF;
      m_pending.emplace_back(m_address, out);
      // Within one write the address stays on its page: past the end it wraps to the start.
      const uint32_t page = m_record.pageSize > 0 ? static_cast<uint32_t>(m_record.pageSize) : 1;
      const uint32_t base = m_address - m_address % page;
      m_address = base + (m_address - base + 1) % page;
      return 0xFF;
    }
    default:
      return 0xFF;  // an opcode the chip does not know: it ignores the rest
  }
}

}  // namespace torvu::sim

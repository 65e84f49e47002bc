#include "sim/at45_target.h"

#include <algorithm>
#include <bit>

namespace torvu::sim {
namespace {

// DataFlash opcodes.
constexpr uint8_t kStatusRead = 0xD7;
constexpr uint8_t kBuffer1Write = 0x84;
constexpr uint8_t kBuffer2Write = 0x87;
constexpr uint8_t kBuffer1ProgramErase = 0x83;
constexpr uint8_t kBuffer2ProgramErase = 0x86;
constexpr uint8_t kBuffer1Program = 0x88;
constexpr uint8_t kBuffer2Program = 0x89;
constexpr uint8_t kArrayRead = 0x03;
constexpr uint8_t kArrayReadFast = 0x0B;
constexpr uint8_t kArrayReadLegacy = 0xE8;
constexpr uint8_t kPageErase = 0x81;
constexpr uint8_t kBlockErase = 0x50;
constexpr uint8_t kReadId = 0x9F;
constexpr uint8_t kLockdownRead = 0x35;
constexpr uint8_t kConfigure = 0x3D;  // 3D 2A 80 A6: binary pages from the next power-up on
constexpr std::array<uint8_t, 4> kBinaryPagesCommand = {0x3D, 0x2A, 0x80, 0xA6};
constexpr std::array<uint8_t, 4> kChipEraseCommand = {0xC7, 0x94, 0x80, 0x9A};

constexpr uint8_t kStatusReady = 0x80;
constexpr uint8_t kStatusBinaryPages = 0x01;
constexpr int kDensityShift = 2;

constexpr std::size_t kAddressBytes = 3;
constexpr uint32_t kPagesPerBlock = 8;

// Bytes after the opcode before data flows (or the command is complete).
std::size_t HeaderBytes(uint8_t opcode) {
  switch (opcode) {
    case kArrayReadFast:
      return kAddressBytes + 1;
    case kArrayReadLegacy:
      return kAddressBytes + 4;
    case kBuffer1Write:
    case kBuffer2Write:
    case kBuffer1ProgramErase:
    case kBuffer2ProgramErase:
    case kBuffer1Program:
    case kBuffer2Program:
    case kArrayRead:
    case kPageErase:
    case kBlockErase:
    case kLockdownRead:
      return kAddressBytes;
    case kConfigure:
    case kChipEraseCommand[0]:
      return kBinaryPagesCommand.size() - 1;
    default:
      return 0;
  }
}

}  // namespace

At45Target::At45Target(const DeviceRecord& record, bool binaryPages)
    : m_record(record),
      m_standardSize(static_cast<uint32_t>(record.pageSize)),
      m_binarySize(static_cast<uint32_t>(record.pageSize) & ~0xFFu),
      m_pages(static_cast<uint32_t>(record.flashSize / std::max(record.pageSize, 1))),
      m_memory(static_cast<std::size_t>(m_pages) * m_standardSize, 0xFF),
      m_buffer1(m_standardSize, 0xFF),
      m_buffer2(m_standardSize, 0xFF),
      m_binary(binaryPages),
      m_binaryConfigured(binaryPages) {}

std::vector<uint8_t> At45Target::memory() const {
  if (!m_binary) return m_memory;
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(m_pages) * m_binarySize);
  for (uint32_t p = 0; p < m_pages; ++p) {
    const auto page = m_memory.begin() + static_cast<std::ptrdiff_t>(p) * m_standardSize;
    bytes.insert(bytes.end(), page, page + m_binarySize);
  }
  return bytes;
}

// Bits 5 to 2 carry the density: 0011 for 1 Mbit, 0101 for 2 Mbit, ... 1111 for 64 Mbit.
uint8_t At45Target::status() const {
  const uint32_t megabits = std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t{m_pages} * m_binarySize * 8) >> 20));
  const auto density = static_cast<uint8_t>(2 * std::countr_zero(std::bit_floor(megabits)) + 3);
  return static_cast<uint8_t>(kStatusReady | (density << kDensityShift) | (m_binary ? kStatusBinaryPages : 0));
}

void At45Target::PowerCycle() {
  DropCommand();
  m_binary = m_binaryConfigured;
  std::fill(m_buffer1.begin(), m_buffer1.end(), 0xFF);
  std::fill(m_buffer2.begin(), m_buffer2.end(), 0xFF);
}

// Byte bits of an address: 9, 10 or 11 for standard pages, one less for binary pages.
uint32_t At45Target::OffsetBits() const {
  const auto code = static_cast<uint32_t>(m_record.pageAddressShift);
  return 8 + code - (m_binary ? 1 : 0);
}

void At45Target::Decode(uint32_t address, uint32_t& page, uint32_t& offset) const {
  const uint32_t bits = OffsetBits();
  page = m_pages > 0 ? (address >> bits) % m_pages : 0;
  offset = (address & ((1u << bits) - 1)) % PageSize();
}

uint32_t At45Target::CommandAddress() const {
  return (static_cast<uint32_t>(m_command[1]) << 16) | (static_cast<uint32_t>(m_command[2]) << 8) | m_command[3];
}

void At45Target::ProgramPage(const std::vector<uint8_t>& buffer, bool erase) {
  uint32_t page = 0, offset = 0;
  Decode(CommandAddress(), page, offset);
  const auto start = m_memory.begin() + static_cast<std::ptrdiff_t>(page) * m_standardSize;
  for (uint32_t i = 0; i < PageSize(); ++i) {
    // Without the built-in erase the cells can only lose bits.
    start[i] = erase ? buffer[i] : static_cast<uint8_t>(start[i] & buffer[i]);
  }
}

// Release ends the command; programs, erases and the configuration take effect now.
void At45Target::Finish() {
  if (m_command.empty()) return;
  const uint8_t opcode = m_command[0];
  const std::size_t header = HeaderBytes(opcode);
  if (header == 0 || m_command.size() != 1 + header) return;  // incomplete or unknown
  uint32_t page = 0, offset = 0;
  if (header == kAddressBytes) Decode(CommandAddress(), page, offset);
  switch (opcode) {
    case kBuffer1Program:
    case kBuffer1ProgramErase:
      ProgramPage(m_buffer1, opcode == kBuffer1ProgramErase);
      return;
    case kBuffer2Program:
    case kBuffer2ProgramErase:
      ProgramPage(m_buffer2, opcode == kBuffer2ProgramErase);
      return;
    case kPageErase:
    case kBlockErase: {
      const uint32_t first = opcode == kBlockErase ? page - page % kPagesPerBlock : page;
      const uint32_t count = opcode == kBlockErase ? kPagesPerBlock : 1;
      for (uint32_t p = first; p < first + count && p < m_pages; ++p) {
        const auto start = m_memory.begin() + static_cast<std::ptrdiff_t>(p) * m_standardSize;
        std::fill(start, start + m_standardSize, 0xFF);
      }
      return;
    }
    default:
      break;
  }
  // Four-byte commands: taken only when exactly their bytes came while the chip was selected.
  const auto is = [this](const auto& command) {
    return std::equal(m_command.begin(), m_command.end(), command.begin(), command.end());
  };
  if (is(kBinaryPagesCommand)) m_binaryConfigured = true;
  if (is(kChipEraseCommand)) {
    std::fill(m_memory.begin(), m_memory.end(), 0xFF);
  }
}

uint8_t At45Target::SpiTransfer(uint8_t out) {
  if (!m_selected) return 0xFF;
  if (m_command.empty()) {
    m_command.push_back(out);
    return 0xFF;
  }
  const uint8_t opcode = m_command[0];
  if (opcode == kStatusRead) return status();
  if (opcode == kReadId) {
    const std::size_t i = m_command.size() - 1;
    m_command.push_back(out);
    return i < 3 ? m_record.signature[i] : 0x00;  // then the length of the extended information: none
  }
  const std::size_t header = HeaderBytes(opcode);
  if (m_command.size() < 1 + header) {
    m_command.push_back(out);
    if (m_command.size() == 1 + kAddressBytes && header >= kAddressBytes) {
      Decode(CommandAddress(), m_page, m_offset);
    }
    return 0xFF;
  }
  switch (opcode) {
    case kArrayRead:
    case kArrayReadFast:
    case kArrayReadLegacy: {
      // One stream through the whole array: past a page's last byte comes the next page, past
      // the last page the first.
      const uint8_t value = m_memory[static_cast<std::size_t>(m_page) * m_standardSize + m_offset];
      if (++m_offset == PageSize()) {
        m_offset = 0;
        m_page = (m_page + 1) % m_pages;
      }
      return value;
    }
    case kBuffer1Write:
    case kBuffer2Write: {
      std::vector<uint8_t>& buffer = opcode == kBuffer1Write ? m_buffer1 : m_buffer2;
      buffer[m_offset] = out;
      m_offset = (m_offset + 1) % PageSize();  // the buffer wraps at its end
      return 0xFF;
    }
    case kLockdownRead:
      return 0x00;  // no sector is locked down
    default:
      m_command.push_back(out);  // past a complete command: the chip ignores the rest
      return 0xFF;
  }
}

}  // namespace torvu::sim

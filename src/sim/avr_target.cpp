#include "sim/avr_target.h"

#include <algorithm>
#include <string_view>

namespace torvu::sim {
namespace {

// Serial programming opcodes of an AVR part (first instruction byte).
constexpr uint8_t kProgramEnable1 = 0xAC;
constexpr uint8_t kProgramEnable2 = 0x53;
constexpr uint8_t kChipErase2 = 0x80;
constexpr uint8_t kReadFlashLow = 0x20;
constexpr uint8_t kReadFlashHigh = 0x28;
constexpr uint8_t kLoadPageLow = 0x40;
constexpr uint8_t kLoadPageHigh = 0x48;
constexpr uint8_t kWritePage = 0x4C;
constexpr uint8_t kLoadExtended = 0x4D;
constexpr uint8_t kReadEeprom = 0xA0;
constexpr uint8_t kWriteEeprom = 0xC0;
constexpr uint8_t kReadSignature = 0x30;
constexpr uint8_t kReadCalibration = 0x38;
constexpr uint8_t kPollReady = 0xF0;

// Lock and fuse instructions of the AVR serial programming set: writes are AC with the
// second byte naming the byte (111x xxxx the lock byte), reads name it by their first two bytes.
constexpr uint8_t kWriteLockMask = 0xE0;
constexpr uint8_t kWriteFuseLow = 0xA0;
constexpr uint8_t kWriteFuseHigh = 0xA8;
constexpr uint8_t kWriteFuseExtended = 0xA4;
constexpr uint8_t kReadFuseLow1 = 0x50, kReadFuseLow2 = 0x00;
constexpr uint8_t kReadFuseHigh1 = 0x58, kReadFuseHigh2 = 0x08;
constexpr uint8_t kReadFuseExtended1 = 0x50, kReadFuseExtended2 = 0x08;
constexpr uint8_t kReadLock1 = 0x58, kReadLock2 = 0x00;

// What a read-protected part shifts out instead of its signature.
constexpr std::array<uint8_t, 3> kLockedSignature = {0x00, 0x01, 0x02};

}  // namespace

AvrTarget::AvrTarget(const DeviceRecord& record, const FuseModel& model, const BoardOptions& options)
    : m_record(record),
      m_model(model),
      m_lockStuck(options.faults.lockStuck),
      m_altSignature(options.altSignature),
      m_signature(options.signature),
      m_calibration(options.calibration),
      m_flash(static_cast<std::size_t>(record.flashSize), 0xFF),
      m_eeprom(static_cast<std::size_t>(std::max(record.eepromSize, 0)), 0xFF),
      m_pageBuffer(static_cast<std::size_t>(2 * record.pageSize), 0xFF) {
  if (options.locked) m_lock = 0xFC;
  if (options.lockByte) m_lock = *options.lockByte;
  m_lockInByte1 = model.lockWritePos[0].present() && model.lockWritePos[0].byte == 1;
  for (const FuseGroup& group : model.fuseGroups) {
    if (group.present) ++m_fuseBytes;
  }
  if (options.fuses) {
    m_fuses = *options.fuses;
  } else {
    // A part as it leaves the factory: the bits that keep it programmable are programmed.
    for (int i = 0; i < model.fuseCount; ++i) {
      if (model.fuseWarning[i] != +1) continue;
      for (int g = 0; g < 3; ++g) {
        const int bit = model.fuseGroups[g].readPos[i];
        if (model.fuseGroups[g].present && bit >= 0) m_fuses[g] &= static_cast<uint8_t>(~(1u << bit));
      }
    }
  }
}

void AvrTarget::SetReset(bool active) {
  // Every reset pulse ends programming mode; the part starts over with an empty page buffer.
  m_inReset = active;
  m_programming = false;
  m_extended = 0;
  std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), 0xFF);
}

void AvrTarget::Synchronise() {
  if (m_inReset) m_programming = true;
}

uint32_t AvrTarget::FlashByteAddress(uint32_t word) const {
  if (m_flash.empty()) return 0;
  return (word * 2) % static_cast<uint32_t>(m_flash.size());
}

bool AvrTarget::EepromSaved() const {
  // EESAVE programmed (0) keeps the EEPROM through a chip erase.
  for (int i = 0; i < m_model.fuseCount; ++i) {
    if (m_model.fuseNames[i] == nullptr || std::string_view("EESAVE") != m_model.fuseNames[i]) continue;
    for (int g = 0; g < m_fuseBytes; ++g) {
      const int bit = m_model.fuseGroups[static_cast<std::size_t>(g)].readPos[i];
      if (bit >= 0) return ((m_fuses[static_cast<std::size_t>(g)] >> bit) & 1) == 0;
    }
  }
  return false;
}

void AvrTarget::ChipErase() {
  std::fill(m_flash.begin(), m_flash.end(), 0xFF);
  if (!EepromSaved()) std::fill(m_eeprom.begin(), m_eeprom.end(), 0xFF);
  std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), 0xFF);
  if (!m_lockStuck) m_lock = 0xFF;
}

void AvrTarget::WritePage(uint32_t word) {
  const uint32_t pageWords = static_cast<uint32_t>(m_record.pageSize);
  if (pageWords != 0 && !WriteProtected() && !m_flash.empty()) {
    // Programming a Flash cell can only clear bits; only an erase sets them again.
    const uint32_t base = FlashByteAddress(word & ~(pageWords - 1));
    for (std::size_t i = 0; i < m_pageBuffer.size(); ++i) m_flash[base + i] &= m_pageBuffer[i];
  }
  std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), 0xFF);
}

std::optional<uint8_t> AvrTarget::LockFuseInstruction(const std::array<uint8_t, 4>& b) {
  if (b[0] == kProgramEnable1 && (b[1] & kWriteLockMask) == kWriteLockMask) {
    if (m_lockInByte1) {
      // LB1 and LB2 of this part sit in the second instruction byte (0 programs them).
      for (int k = 0; k < 3; ++k) {
        const BitPos pos = m_model.lockWritePos[k];
        if (pos.present() && !((b[pos.byte] >> pos.bit) & 1)) m_lock &= static_cast<uint8_t>(~(1u << k));
      }
    } else {
      // Lock and boot lock bits can only be programmed; chip erase is the way back.
      m_lock &= static_cast<uint8_t>(b[3] | 0xC0);
    }
    return 0x00;
  }
  const auto fuseByte = [this](int group) -> uint8_t* {
    if (group >= m_fuseBytes) return nullptr;
    return &m_fuses[static_cast<size_t>(group)];
  };
  if (b[0] == kProgramEnable1 && (b[1] == kWriteFuseLow || b[1] == kWriteFuseHigh || b[1] == kWriteFuseExtended)) {
    uint8_t* fuse = fuseByte(b[1] == kWriteFuseLow ? 0 : b[1] == kWriteFuseHigh ? 1 : 2);
    // Once a lock bit is programmed the fuses are locked too.
    if (fuse != nullptr && (m_lock & 0x03) == 0x03) *fuse = b[3];
    return 0x00;
  }
  if (b[0] == kReadFuseLow1 && b[1] == kReadFuseLow2) return fuseByte(0) ? m_fuses[0] : 0xFF;
  if (b[0] == kReadFuseHigh1 && b[1] == kReadFuseHigh2) return fuseByte(1) ? m_fuses[1] : 0xFF;
  if (b[0] == kReadFuseExtended1 && b[1] == kReadFuseExtended2) return fuseByte(2) ? m_fuses[2] : 0xFF;
  if (b[0] == kReadLock1 && b[1] == kReadLock2) return m_lockInByte1 ? 0xFF : m_lock;
  return std::nullopt;
}

uint8_t AvrTarget::Instruction(const std::array<uint8_t, 4>& b) {
  if (!m_programming) {
    // Out of programming mode the part only listens for programming enable.
    if (b[0] == kProgramEnable1 && b[1] == kProgramEnable2 && m_inReset) m_programming = true;
    return 0xFF;
  }
  if (const std::optional<uint8_t> answer = LockFuseInstruction(b)) return *answer;

  const uint32_t word = (static_cast<uint32_t>(m_extended) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[2];
  const uint32_t eepromAddress = (static_cast<uint32_t>(b[1]) << 8) | b[2];
  const uint32_t pageMask = m_record.pageSize > 0 ? static_cast<uint32_t>(m_record.pageSize) - 1 : 0;
  switch (b[0]) {
    case kProgramEnable1:
      if (b[1] == kChipErase2) ChipErase();
      return 0x00;
    case kReadSignature: {
      const std::size_t i = b[2];
      if (i > 2) return 0xFF;
      if (Locked()) return kLockedSignature[i];
      if (m_signature) return (*m_signature)[i];
      return (m_altSignature ? m_record.altSignature : m_record.signature)[i];
    }
    case kReadCalibration: {
      const std::size_t i = b[2];
      const bool present = static_cast<int>(i) < m_record.calibrationCount && i < m_calibration.size();
      return present ? m_calibration[i] : 0xFF;
    }
    case kReadFlashLow:
    case kReadFlashHigh:
      if (Locked() || m_flash.empty()) return 0xFF;
      return m_flash[FlashByteAddress(word) + (b[0] == kReadFlashHigh ? 1 : 0)];
    case kLoadPageLow:
    case kLoadPageHigh: {
      const uint32_t high = b[0] == kLoadPageHigh ? 1 : 0;
      if (!m_pageBuffer.empty()) {
        m_pageBuffer[(b[2] & pageMask) * 2 + high] = b[3];
      } else if (!WriteProtected() && !m_flash.empty()) {
        m_flash[FlashByteAddress(word) + high] &= b[3];  // no page buffer: the byte is programmed at once
      }
      return 0x00;
    }
    case kWritePage:
      WritePage(word);
      return 0x00;
    case kLoadExtended:
      m_extended = b[2];
      return 0x00;
    case kReadEeprom:
      if (Locked() || m_eeprom.empty()) return 0xFF;
      return m_eeprom[eepromAddress % m_eeprom.size()];
    case kWriteEeprom:
      if (!WriteProtected() && !m_eeprom.empty()) m_eeprom[eepromAddress % m_eeprom.size()] = b[3];
      return 0x00;
    case kPollReady:
      return 0x00;  // never busy
    default:
      return 0xFF;
  }
}

// The board turns block bytes into the part's own instructions: load-page (or write) and
// read for Flash with the word address from its running byte address, and the EEPROM byte
// instructions. Above 128 KiB the part's extended address supplies the high bits.
bool AvrTarget::WriteBlockByte(Memory memory, uint32_t address, uint8_t value) {
  const auto hi = static_cast<uint8_t>(memory == Memory::Flash ? address >> 9 : address >> 8);
  const auto lo = static_cast<uint8_t>(memory == Memory::Flash ? address >> 1 : address);
  if (memory == Memory::Flash) {
    Instruction({(address & 1) ? kLoadPageHigh : kLoadPageLow, hi, lo, value});
  } else {
    Instruction({kWriteEeprom, hi, lo, value});
  }
  return true;
}

uint8_t AvrTarget::ReadBlockByte(Memory memory, uint32_t address) {
  if (memory == Memory::Flash) {
    return Instruction({(address & 1) ? kReadFlashHigh : kReadFlashLow, static_cast<uint8_t>(address >> 9),
                        static_cast<uint8_t>(address >> 1), 0x00});
  }
  return Instruction({kReadEeprom, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), 0x00});
}

}  // namespace torvu::sim

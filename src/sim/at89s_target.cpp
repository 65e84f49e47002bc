#include "sim/at89s_target.h"

#include <algorithm>

namespace torvu::sim {
namespace {

// Serial programming opcodes of the AT89S parts (first instruction byte).
constexpr uint8_t kProgramEnable1 = 0xAC;
constexpr uint8_t kProgramEnable2 = 0x53;
constexpr uint8_t kEnableEcho = 0x69;          // shifted out while the fourth enable byte goes in
constexpr uint8_t kChipEraseMask = 0xE0;       // AC 100x xxxx
constexpr uint8_t kChipErase2 = 0x80;
constexpr uint8_t kWriteLockMask = 0xF8;       // AC 1110 0xxx
constexpr uint8_t kWriteLock2 = 0xE0;
constexpr uint8_t kWriteFuseMask = 0xF0;       // AC 0001 xxxx (AT89S8253)
constexpr uint8_t kWriteFlash = 0x40;
constexpr uint8_t kReadFlash = 0x20;
constexpr uint8_t kWriteEeprom = 0xC0;
constexpr uint8_t kReadEeprom = 0xA0;
constexpr uint8_t kReadSignature = 0x28;
constexpr uint8_t kReadLock = 0x24;

// Where the AT89S51/52/2051/4051 keep signature byte i: at i << 8. The AT89S8253 keeps them
// at 0x30 + i.
constexpr uint32_t kSignatureStep = 0x100;
constexpr uint32_t kSignatureBase8253 = 0x30;

uint32_t ByteAddress(const std::array<uint8_t, 4>& b) { return (static_cast<uint32_t>(b[1]) << 8) | b[2]; }

}  // namespace

At89sTarget::At89sTarget(const DeviceRecord& record, const FuseModel& model, const BoardOptions& options)
    : m_record(record),
      m_model(model),
      m_lockStuck(options.faults.lockStuck),
      m_flash(static_cast<std::size_t>(record.flashSize), 0xFF),
      m_eeprom(static_cast<std::size_t>(std::max(record.eepromSize, 0)), 0xFF) {
  if (options.locked) m_lock = 0xFC;  // LB1 and LB2 programmed
  const FuseGroup& fuses = model.fuseGroups[0];
  if (!fuses.present) return;
  if (options.fuses) {
    m_fuse = static_cast<uint8_t>((*options.fuses)[0] | 0xF0);
    return;
  }
  // As it leaves the factory: the bits that keep it programmable are programmed.
  for (int i = 0; i < model.fuseCount; ++i) {
    if (model.fuseWarning[i] == +1 && fuses.readPos[i] >= 0) m_fuse &= static_cast<uint8_t>(~(1u << fuses.readPos[i]));
  }
}

void At89sTarget::SetReset(bool active) {
  m_inReset = active;
  m_programming = false;
}

void At89sTarget::Synchronise() {
  if (m_inReset) m_programming = true;
}

void At89sTarget::ChipErase() {
  std::fill(m_flash.begin(), m_flash.end(), 0xFF);
  std::fill(m_eeprom.begin(), m_eeprom.end(), 0xFF);
  if (!m_lockStuck) m_lock = 0xFF;
}

// The AT89S8253 takes the three lock bits at once in the low bits of byte 1 (0 programs the
// bit). The other parts take one lock mode per instruction in the low two bits: 1, 2 or 3
// programs LB1, LB2 or LB3; 0 programs nothing. Lock bits are only ever programmed.
void At89sTarget::WriteLock(const std::array<uint8_t, 4>& b) {
  if (m_record.kind == PartKind::At89s8253) {
    m_lock &= static_cast<uint8_t>(b[1] | 0xF8);
    return;
  }
  const int level = b[1] & 0x03;
  if (level > 0) m_lock &= static_cast<uint8_t>(~(1u << (level - 1)));
}

// The AT89S8253 answers its lock bits as written (0 = programmed); the other parts answer a
// programmed bit as 1, LB1 to LB3 at the bits their model names.
uint8_t At89sTarget::LockReadValue() const {
  if (m_record.kind == PartKind::At89s8253) return static_cast<uint8_t>(m_lock | 0xF8);
  uint8_t value = 0x00;
  for (int k = 0; k < 3; ++k) {
    const int bit = m_model.lockRead.bits[k] >= 0 ? m_model.lockRead.bits[k] : 2 + k;
    if (!((m_lock >> k) & 1)) value |= static_cast<uint8_t>(1u << bit);
  }
  return value;
}

uint8_t At89sTarget::SignatureAt(uint32_t address) const {
  const bool own = m_record.kind == PartKind::At89s8253;
  const uint32_t base = own ? kSignatureBase8253 : 0;
  const uint32_t step = own ? 1 : kSignatureStep;
  for (uint32_t i = 0; i < 3; ++i) {
    if (address == base + i * step) return m_record.signature[i];
  }
  return 0xFF;
}

uint8_t At89sTarget::Instruction(const std::array<uint8_t, 4>& b) {
  if (!m_programming) {
    // Out of programming mode the part only listens for programming enable.
    if (b[0] == kProgramEnable1 && b[1] == kProgramEnable2 && m_inReset) {
      m_programming = true;
      return kEnableEcho;
    }
    return 0xFF;
  }
  const uint32_t address = ByteAddress(b);
  const FuseGroup& fuses = m_model.fuseGroups[0];
  if (b[0] == kProgramEnable1) {
    if (b[1] == kProgramEnable2) return kEnableEcho;
    if ((b[1] & kChipEraseMask) == kChipErase2) {
      ChipErase();
    } else if ((b[1] & kWriteLockMask) == kWriteLock2) {
      WriteLock(b);
    } else if (fuses.present && (b[1] & kWriteFuseMask) == (fuses.writeInstr[1] & kWriteFuseMask)) {
      m_fuse = static_cast<uint8_t>(b[1] | 0xF0);  // user fuses are rewritable
    }
    return 0x00;
  }
  if (fuses.present && b[0] == fuses.readInstr[0]) return m_fuse;
  switch (b[0]) {
    case kWriteFlash:
      // Programming a Flash cell can only clear bits.
      if (!WriteProtected() && !m_flash.empty()) m_flash[address % m_flash.size()] &= b[3];
      return b[3];
    case kReadFlash:
      if (ReadProtected() || m_flash.empty()) return 0xFF;
      return m_flash[address % m_flash.size()];
    case kWriteEeprom:
      // The data EEPROM erases a byte before it writes it.
      if (!WriteProtected() && !m_eeprom.empty()) m_eeprom[address % m_eeprom.size()] = b[3];
      return b[3];
    case kReadEeprom:
      if (ReadProtected() || m_eeprom.empty()) return 0xFF;
      return m_eeprom[address % m_eeprom.size()];
    case kReadSignature:
      return SignatureAt(address);
    case kReadLock:
      return LockReadValue();
    default:
      return 0xFF;
  }
}

// The board turns block bytes into byte write and read instructions at its running byte
// address.
bool At89sTarget::WriteBlockByte(Memory memory, uint32_t address, uint8_t value) {
  Instruction({memory == Memory::Flash ? kWriteFlash : kWriteEeprom, static_cast<uint8_t>(address >> 8),
               static_cast<uint8_t>(address), value});
  return true;
}

uint8_t At89sTarget::ReadBlockByte(Memory memory, uint32_t address) {
  return Instruction({memory == Memory::Flash ? kReadFlash : kReadEeprom, static_cast<uint8_t>(address >> 8),
                      static_cast<uint8_t>(address), 0x00});
}

}  // namespace torvu::sim

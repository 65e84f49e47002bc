// The fixed catalogue of supported parts and the lookups over it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace torvu {

// The code of a family is also its position in the family list.
enum class DeviceFamily : int32_t { AT25 = 0, AT26, AT45, AT86, AT89S, AT90, ATtiny, ATmega, ATA };
inline constexpr int kFamilyCount = 9;

// The kinds of part. A row names its kind once; the kind decides what the part offers
// (PartTraitsOf, below), how the link puts it into programming mode (its WireKind, in
// src/link/parts/) and which routines program it (its PartDriver, in src/operations/drivers/).
enum class PartKind : int32_t {
  Avr,        // AVR serial programming and the AVR block commands (the AT86RF401 too)
  At89s,      // AT89S2051/4051/51/52: every byte through its own instruction
  At89s8253,  // the 8051 enable sequence, then the AVR block commands
  At25,       // AT25 serial EEPROMs and AT25DF serial flash, through the board's raw SPI
  At26,       // AT26 serial flash, through the board's raw SPI
  At45,       // AT45 DataFlash, through the board's DataFlash commands
};

// What a kind of part offers; the window enables its controls by it and torvu-cli refuses
// what the window would have disabled.
struct PartTraits {
  bool ownEeprom;          // the row's eepromSize is an EEPROM the part has (or its only memory)
  bool readsSignature;     // Read signature: the part identifies itself
  bool chipErase;          // Chip Erase
  bool blankCheck;         // Blank check
  bool autoProgram;        // the auto-program sequence
  bool powerOf2;           // Program EEPROM sets the binary ("power of 2") page size
  bool highSpeedProgramming; // Program Flash runs at the board's high rate (else at 19200)
  bool checksSignatureBeforeProgramming;  // Program Flash honours the project's signature check
};

// Every trait of every kind, in one switch.
constexpr PartTraits PartTraitsOf(PartKind kind) {
  switch (kind) {
    case PartKind::Avr:
      return {.ownEeprom = true, .readsSignature = true, .chipErase = true, .blankCheck = true, .autoProgram = true,
              .powerOf2 = false, .highSpeedProgramming = true, .checksSignatureBeforeProgramming = true};
    case PartKind::At89s:
    case PartKind::At89s8253:
      return {.ownEeprom = true, .readsSignature = true, .chipErase = true, .blankCheck = true, .autoProgram = true,
              .powerOf2 = false, .highSpeedProgramming = true, .checksSignatureBeforeProgramming = true};
    case PartKind::At25:
      return {.ownEeprom = true, .readsSignature = false, .chipErase = false, .blankCheck = false, .autoProgram = false,
              .powerOf2 = false, .highSpeedProgramming = true, .checksSignatureBeforeProgramming = true};
    case PartKind::At26:
      return {.ownEeprom = false, .readsSignature = true, .chipErase = true, .blankCheck = true, .autoProgram = false,
              .powerOf2 = false, .highSpeedProgramming = true, .checksSignatureBeforeProgramming = true};
    case PartKind::At45:
      return {.ownEeprom = false, .readsSignature = true, .chipErase = true, .blankCheck = true, .autoProgram = false,
              .powerOf2 = true, .highSpeedProgramming = false, .checksSignatureBeforeProgramming = false};
  }
  return {};
}

using Signature = std::array<uint8_t, 3>;

// What one part needs beyond what its family and kind say.
enum class DeviceQuirk : int32_t {
  None = 0,
  // Chip erase is done twice, with 0xFF loaded into the first page-buffer word in between.
  DoubleErase,
  // No part has it: connecting takes the alternative programming enable (the board's
  // reset-enable, then AC 53 00 as a read) in place of its kind's.
  AltProgrammingEnable,
};

struct DeviceRecord {
  DeviceFamily family;
  PartKind kind;
  const char* name;
  int32_t pageSize;    // AVR: 16-bit words per page; AT45/AT25/AT26: bytes; 0: no paged Flash
  int32_t flashSize;   // bytes; AT45: pages x pageSize
  int32_t eepromSize;  // bytes; AT25: memory size; 0: none
  Signature signature;
  Signature altSignature;  // 00 00 00 = none
  uint8_t flashWriteDelay;
  uint8_t flashReadDelay;
  uint8_t eepromWriteDelay;
  uint8_t eepromReadDelay;
  int32_t pageDelay;  // milliseconds after each page write
  uint8_t algorithm;  // the board's algorithm code, sent while connecting
  int32_t fuseModel;  // index into the fuse model table
  uint8_t noSync;     // nonzero: skip synchronisation while connecting
  int32_t calibrationCount;
  int32_t deviceNo;  // stable number stored in project files
  // AT45: page k of the standard page size starts at address k << (8 + pageAddressShift);
  // 1 to 3. Other parts: 0.
  int32_t pageAddressShift = 0;
  DeviceQuirk quirk = DeviceQuirk::None;
};

inline constexpr int kDeviceCount = 97;
extern const std::array<DeviceRecord, kDeviceCount> kDevices;

// A new project, and a project without a device number, use ATmega8/8A.
inline constexpr int kDefaultDevice = 20;

std::string_view FamilyLabel(DeviceFamily family);
std::string_view FamilyEnumerator(DeviceFamily family);

// The record at a device index; the index must lie in 0..kDeviceCount-1.
const DeviceRecord& DeviceAt(int index);

// The record index whose name is exactly `name`, or -1.
int FindByName(std::string_view name);

// The first record whose signature or alternative signature equals the bytes, or -1.
// Only 0x1E (Atmel) and 0x1F (DataFlash JEDEC) are searched, so 00 00 00 never matches
// the empty alternative signature of a record.
int FindBySignature(uint8_t b0, uint8_t b1, uint8_t b2);

// The first record carrying `deviceNo`; record 0 when none does.
int FindByDeviceNo(int deviceNo);

// The record shown at `devicePos` of the device list when `familyPos` is chosen in the
// family list, or -1.
int IndexFromSelection(int familyPos, int devicePos);

// The position of a record within its family's device list.
int PositionInFamily(int index);

// The delay code sent for a project's own delay value v: 0xFF - 7v, truncated to 8 bits.
// Worked out modulo 256, so no value can overflow the product.
constexpr uint8_t DelayCodeFromValue(int value) {
  return static_cast<uint8_t>(0xFFu - 7u * static_cast<unsigned>(value));
}

}  // namespace torvu

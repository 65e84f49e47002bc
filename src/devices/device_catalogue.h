// The fixed catalogue of supported parts and the lookups over it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace torvu {

// The code of a family is also its position in the family list.
enum class DeviceFamily : int32_t { AT25 = 0, AT26, AT45, AT86, AT89S, AT90, ATtiny, ATmega, ATA };
inline constexpr int kFamilyCount = 9;

// Which instruction set programs a part.
enum class ProgProtocol : int32_t {
  Avr = 0,           // AVR serial programming (also AT86RF401, AT45 and AT26, told apart by family)
  AvrAltEnable = 2,  // no part uses it; connecting takes the alternative enable command
  At89s = 4,         // AT89S2051, AT89S4051, AT89S51, AT89S52
  At25 = 10,         // AT25 serial EEPROMs and AT25DF serial flash
  At89s8253 = 12,    // AT89S enable sequence, then the AVR-style routines
};

using Signature = std::array<uint8_t, 3>;

// What one part needs beyond what its family and protocol say.
enum class DeviceQuirk : int32_t {
  None = 0,
  // Chip erase is done twice, with 0xFF loaded into the first page-buffer word in between.
  DoubleErase,
};

struct DeviceRecord {
  DeviceFamily family;
  const char* name;
  int32_t pageSize;    // AVR: 16-bit words per page; AT45/AT25/AT26: bytes; 0: no paged Flash
  int32_t flashSize;   // bytes; AT45: pages x pageSize
  int32_t eepromSize;  // bytes; AT25: memory size; AT45: page-address shift code 1..3
  Signature signature;
  Signature altSignature;  // 00 00 00 = none
  ProgProtocol protocol;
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
constexpr uint8_t DelayCodeFromValue(int value) { return static_cast<uint8_t>(0xFF - 7 * value); }

}  // namespace torvu

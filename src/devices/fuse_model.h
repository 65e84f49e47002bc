// Lock and fuse bit models: which bits a part has, what they are called, and the serial
// programming instructions that write and read them. A programmed bit is 0 in the part and
// `true` in LockFuseSettings.
#pragma once

#include <array>
#include <string>
#include <vector>
#include <cstdint>
#include <string_view>

namespace torvu {

inline constexpr int kMaxFuseBits = 32;
inline constexpr int kMaxBootLockBits = 16;
inline constexpr int kFuseModelCount = 43;

// A bit inside a four-byte instruction; (-1, -1) where there is none.
struct BitPos {
  int8_t byte = -1;
  int8_t bit = -1;
  constexpr bool present() const { return byte >= 0; }
};

struct FuseGroup {
  bool present = false;
  std::array<uint8_t, 4> writeInstr{};
  std::array<BitPos, kMaxFuseBits> writePos{};  // per fuse bit of the model
  std::array<uint8_t, 3> readInstr{};           // the fourth byte carries the answer
  std::array<int8_t, kMaxFuseBits> readPos{};   // per fuse bit, -1 = not in this group
};

struct LockRead {
  bool present = false;
  std::array<uint8_t, 3> instr{};
  std::array<int8_t, 3> bits{-1, -1, -1};  // LB1, LB2, LB3 in the returned byte
};

// How an AT89S part without a lock byte instruction of its own is locked: one instruction per
// level, 1 up to the lock mode.
enum class LockLevelCode : uint8_t {
  LevelInByte1,      // the level goes into the low bits of the template's byte 1 (AT89S51/52)
  LevelInLockWrite,  // the template's byte 1 has no room for it (all ones): the level goes into
                     // the low bits of the write-lock instruction byte instead (AT89S2051/4051)
};

// The name that holds a place in a model's list of fuse bits without a bit behind it.
inline constexpr std::string_view kEmptyFusePlace = "_EMPTY_";

struct FuseModel {
  std::array<uint8_t, 4> lockWrite{};
  LockLevelCode lockLevels = LockLevelCode::LevelInByte1;
  std::array<BitPos, 3> lockWritePos{};  // LB1, LB2, LB3 (AT89S8253: LB3, LB2, LB1)
  int32_t fuseCount = 0;
  std::array<FuseGroup, 3> fuseGroups{};  // low, high, extended fuse byte
  LockRead lockRead{};
  std::array<const char*, kMaxFuseBits> fuseNames{};  // "_EMPTY_": a place without a bit
  std::array<int8_t, kMaxFuseBits> fuseWarning{};     // +1 keep programmed, -1 keep unprogrammed
  int32_t bootLockCount = 0;
  std::array<int8_t, 4> bootLockBit{};
  std::array<const char*, 4> bootLockNames{};
};

// True when fuse bit `i` of `model` is a bit, not an empty place.
inline bool IsFuseBit(const FuseModel& model, int i) {
  return model.fuseNames[i] != nullptr && kEmptyFusePlace != model.fuseNames[i];
}

// The value passed between the lock/fuse dialog, projects and operations.
struct LockFuseSettings {
  bool canRead = false;
  int32_t lockMode = 0;  // 0 none, 1 LB1, 2 LB1+LB2, 3 LB1+LB2+LB3 (AT89S only)
  std::array<bool, kMaxFuseBits> fuse{};
  std::array<bool, kMaxBootLockBits> bootLock{};
  bool operator==(const LockFuseSettings&) const = default;
};

extern const std::array<FuseModel, kFuseModelCount> kFuseModels;

const FuseModel& FuseModelAt(int number);
const FuseModel& ModelOf(int deviceIndex);

// group is 1, 2 or 3.
std::array<uint8_t, 4> EncodeFuseGroup(const FuseModel& model, int group, const LockFuseSettings& settings);
void DecodeFuseGroup(const FuseModel& model, int group, uint8_t value, LockFuseSettings& settings);

// The lock instruction for AVR parts (protocolIsAvr) and for the AT89S8253.
std::array<uint8_t, 4> EncodeLockByte(const FuseModel& model, bool protocolIsAvr, const LockFuseSettings& settings);

// AVR lock byte. Returns false for the combination LB1 unprogrammed, LB2 programmed, which is
// taken as mode 0; the caller shows message 1158 for it.
bool DecodeLockByte(const FuseModel& model, uint8_t value, LockFuseSettings& settings);

// Every fuse bit with a rule goes to its safe value; canRead follows the lock read instruction.
void ApplySafeFuseValues(const FuseModel& model, LockFuseSettings& settings);

// A field of fuse bits that a model names as one: CKSEL3..CKSEL0 are the field CKSEL, SUT1 and
// SUT0 the field SUT. `bits` are the places of its bits, the highest-numbered first, as its
// value is written ("CKSEL=0100": CKSEL3 unprogrammed, CKSEL2 programmed, ...).
struct FuseField {
  std::string name;
  std::vector<int> bits;
};
// The fields of more than one bit, in the order of their first bit in the model.
std::vector<FuseField> FuseFieldsOf(const FuseModel& model);

}  // namespace torvu

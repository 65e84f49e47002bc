/*
 * Converts a part's LockFuseSettings to and from the serial instructions that its FuseModel
 * describes. The encoders copy the model's four-byte write template and write each mapped bit,
 * using 0 for programmed. The decoders read the answer byte through the model's read positions,
 * where a 0 bit means programmed. ApplySafeFuseValues forces every bit that has a warning rule,
 * and FuseFieldsOf groups numbered bit names into fields of several bits.
 */
#include "devices/fuse_model.h"

#include <algorithm>

#include "devices/device_catalogue.h"

namespace torvu {

// at() throws std::out_of_range for a number past the table; a negative number becomes a huge
// size_t and throws as well.
const FuseModel& FuseModelAt(int number) { return kFuseModels.at(static_cast<size_t>(number)); }

const FuseModel& ModelOf(int deviceIndex) { return FuseModelAt(DeviceAt(deviceIndex).fuseModel); }

namespace {

void SetBit(uint8_t& byte, int bit, bool value) {
  if (value) {
    byte = static_cast<uint8_t>(byte | (1u << bit));
  } else {
    byte = static_cast<uint8_t>(byte & ~(1u << bit));
  }
}

bool BitIsZero(uint8_t byte, int bit) { return (byte & (1u << bit)) == 0; }

}  // namespace

std::array<uint8_t, 4> EncodeFuseGroup(const FuseModel& model, int group, const LockFuseSettings& settings) {
  // group counts from 1, so a group of 0 or 4 makes at() throw.
  const FuseGroup& g = model.fuseGroups.at(static_cast<size_t>(group - 1));
  std::array<uint8_t, 4> instr = g.writeInstr;
  for (int i = 0; i < model.fuseCount; ++i) {
    const BitPos pos = g.writePos[i];
    if (!pos.present()) continue;
    // A programmed bit is written as 0: in the AVR layout, SPIEN (fuse 13) programmed turns byte 3
    // of AC A8 FF FF from FF into DF.
    SetBit(instr[pos.byte], pos.bit, !settings.fuse[i]);
  }
  return instr;
}

void DecodeFuseGroup(const FuseModel& model, int group, uint8_t value, LockFuseSettings& settings) {
  const FuseGroup& g = model.fuseGroups.at(static_cast<size_t>(group - 1));
  for (int i = 0; i < model.fuseCount; ++i) {
    // -1 marks a bit of another group, and its setting is left as it is, so one settings value
    // collects all groups as they are read one by one.
    if (g.readPos[i] < 0) continue;
    settings.fuse[i] = BitIsZero(value, g.readPos[i]);
  }
}

std::array<uint8_t, 4> EncodeLockByte(const FuseModel& model, bool protocolIsAvr, const LockFuseSettings& settings) {
  std::array<uint8_t, 4> instr = model.lockWrite;
  const auto put = [&instr](BitPos pos, bool programmed) {
    if (pos.present()) SetBit(instr[pos.byte], pos.bit, !programmed);
  };
  if (protocolIsAvr) {
    // Mode 2 programs LB1 and LB2: with the AVR layout and no boot lock bit programmed, byte 3
    // becomes FC.
    put(model.lockWritePos[0], settings.lockMode >= 1);
    put(model.lockWritePos[1], settings.lockMode >= 2);
    for (int i = 0; i < model.bootLockCount; ++i) {
      SetBit(instr[3], model.bootLockBit[i], !settings.bootLock[i]);
    }
  } else {
    // The AT89S8253 model lists LB3, LB2, LB1.
    put(model.lockWritePos[0], settings.lockMode >= 3);
    put(model.lockWritePos[1], settings.lockMode >= 2);
    put(model.lockWritePos[2], settings.lockMode >= 1);
  }
  return instr;
}

bool DecodeLockByte(const FuseModel& model, uint8_t value, LockFuseSettings& settings) {
  // A bit the model does not read (-1) counts as unprogrammed. For the answer FE with bits {0, 1},
  // bit 0 is 0 and bit 1 is 1, which gives lockMode 1.
  const auto programmed = [value](int bit) { return bit >= 0 && BitIsZero(value, bit); };
  const bool lb1 = programmed(model.lockRead.bits[0]);
  const bool lb2 = programmed(model.lockRead.bits[1]);
  bool recognised = true;
  if (!lb1 && !lb2) {
    settings.lockMode = 0;
  } else if (lb1 && !lb2) {
    settings.lockMode = 1;
  } else if (lb1 && lb2) {
    settings.lockMode = 2;
  } else {
    settings.lockMode = 0;
    recognised = false;
  }
  for (int i = 0; i < model.bootLockCount; ++i) {
    settings.bootLock[i] = programmed(model.bootLockBit[i]);
  }
  return recognised;
}

void ApplySafeFuseValues(const FuseModel& model, LockFuseSettings& settings) {
  for (int i = 0; i < model.fuseCount; ++i) {
    // +1 forces programmed and -1 forces unprogrammed; 0 leaves the current value.
    if (model.fuseWarning[i] > 0) settings.fuse[i] = true;
    if (model.fuseWarning[i] < 0) settings.fuse[i] = false;
  }
  settings.canRead = model.lockRead.present;
}

std::vector<FuseField> FuseFieldsOf(const FuseModel& model) {
  struct Place {
    int digit;
    int bit;
  };
  std::vector<std::string> order;
  std::vector<std::vector<Place>> places;
  for (int i = 0; i < model.fuseCount; ++i) {
    if (!IsFuseBit(model, i)) continue;
    const std::string_view name = model.fuseNames[i];
    // The stem is the name without its trailing digits: CKSEL3 gives CKSEL and 3, while BODLEVEL
    // keeps its full length and is skipped.
    size_t stem = name.size();
    while (stem > 0 && name[stem - 1] >= '0' && name[stem - 1] <= '9') --stem;
    // A name without a number, or only a number, is a bit of its own.
    if (stem == name.size() || stem == 0) continue;
    const std::string field(name.substr(0, stem));
    const int digit = std::stoi(std::string(name.substr(stem)));
    // Fields keep the order of their first bit; later bits join the entry that already exists.
    auto it = std::find(order.begin(), order.end(), field);
    if (it == order.end()) {
      order.push_back(field);
      places.emplace_back();
      it = order.end() - 1;
    }
    places[static_cast<size_t>(it - order.begin())].push_back({digit, i});
  }
  std::vector<FuseField> fields;
  for (size_t f = 0; f < order.size(); ++f) {
    std::vector<Place>& p = places[f];
    // A number on a lone bit, such as CKDIV8, makes no field.
    if (p.size() < 2) continue;
    // Highest digit first: SUT1 (place 5) before SUT0 (place 4) gives the bits {5, 4}.
    std::sort(p.begin(), p.end(), [](const Place& a, const Place& b) { return a.digit > b.digit; });
    FuseField field{order[f], {}};
    for (const Place& place : p) field.bits.push_back(place.bit);
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace torvu

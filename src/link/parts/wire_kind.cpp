/*
 * Finds how the link treats a part: WireKindOf maps each kind to its constant wire, and WireOf
 * copies that wire and applies the row's quirk.
 */
#include "link/parts/wire_kind.h"

namespace torvu {

const WireKind& WireKindOf(PartKind kind) {
  switch (kind) {
    case PartKind::Avr: return kAvrWire;
    case PartKind::At89s: return kAt89sWire;
    case PartKind::At89s8253: return kAt89s8253Wire;
    case PartKind::At25: return kAt25Wire;
    case PartKind::At26: return kAt26Wire;
    case PartKind::At45: return kAt45Wire;
  }
  // A value outside the listed kinds gets the AVR's wire.
  return kAvrWire;
}

WireKind WireOf(const DeviceRecord& device) {
  // A copy, so a quirk's changes leave the kind's shared wire untouched.
  WireKind wire = WireKindOf(device.kind);
  switch (device.quirk) {
    case DeviceQuirk::None:
    case DeviceQuirk::DoubleErase: break;
    case DeviceQuirk::AltProgrammingEnable:
      wire.instructionSetCode = 2;
      // A DataFlash is not reset, so it has no enable to change.
      if (wire.entry != ProgrammingEntry::DataFlash) {
        wire.entry = ProgrammingEntry::EnableInstruction;
        wire.programmingEnable = avr::ProgrammingEnableAsRead();
      }
      break;
  }
  return wire;
}

}  // namespace torvu

// What the link does differently for each kind of part: how connecting puts the part into
// programming mode, the bits its SCK code carries and the number its instruction set is listed
// under. Each kind's wire file defines its WireKind (the AVR's is beside its block commands in
// link/avr_commands.cpp); WireKindOf maps the kind to it in one switch, and a part driver
// (src/operations/part_driver.h) names the same one.
#pragma once

#include <cstdint>

#include "devices/device_catalogue.h"
#include "link/instructions.h"

namespace torvu {

// How connecting puts a part into programming mode once the link parameters are set.
enum class ProgrammingEntry {
  // The board's reset pulse and the reset strobe wait, then the board's synchronised enable;
  // without synchronisation the kind's enable instruction in its place.
  ResetAndSync,
  // The board's reset-enable, then the kind's enable instruction, whose answer is not examined.
  EnableInstruction,
  // No reset: the link parameters once more with the project's SCK code, then one read of the
  // DataFlash status. The first link parameters carry the DataFlash SCK code.
  DataFlash,
};

struct WireKind {
  ProgrammingEntry entry;
  // The programming enable instruction the entry sends (none for the DataFlash).
  InstructionBlock programmingEnable;
  // Added to the SCK code of the project's period in every link-parameter command.
  uint8_t sckBits;
  // The number `torvu-cli devices --verbose` lists the part's instruction set under.
  int instructionSetCode;
};

// The wire of each kind, in one switch.
const WireKind& WireKindOf(PartKind kind);

// The wire of a row: its kind's, with what the row's quirk changes.
WireKind WireOf(const DeviceRecord& device);

// The wires themselves (link/avr_commands.cpp and link/parts/*.cpp).
extern const WireKind kAvrWire;
extern const WireKind kAt89sWire;
extern const WireKind kAt89s8253Wire;
extern const WireKind kAt25Wire;
extern const WireKind kAt26Wire;
extern const WireKind kAt45Wire;

}  // namespace torvu

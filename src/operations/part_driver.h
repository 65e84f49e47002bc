// One driver per kind of part: the routines that program, read, verify, blank-check, erase and
// identify it, the way its lock and fuse bits are read and written, what the Lock&Fuse dialog
// and `torvu-cli devices` show of them, and the link's WireKind (how connecting puts it into
// programming mode). What a kind offers (the enable rules) is in its traits
// (devices/device_catalogue.h). Adding a kind of part means one catalogue value, one driver file
// in drivers/, one wire file in link/parts/ and one virtual-board target.
//
// The driver files are built with -Werror=missing-field-initializers: a driver that leaves out
// a member fails the build.
#pragma once

#include <cstdint>

#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "link/instructions.h"
#include "link/operation_outcome.h"
#include "link/parts/wire_kind.h"
#include "link/transfer.h"
#include "operations/lock_fuse_ops.h"

namespace torvu {

class OperationContext;

// How a kind's lock and fuse bits are read and written, and what the Lock&Fuse dialog offers.
struct LockFuseDriver {
  // The lock modes: 0 to 2 with the AVR's names (true), or 0 to 3 with the 8051 parts' names,
  // the fourth (LB3) enabled in the dialog.
  bool avrLockModes;
  // The part answers the AVR signature instruction: the bits are read only after the signature
  // named the chosen part (or the person chose to go on); a part that cannot read its bits back
  // is checked so before it is said so.
  bool checksSignature;
  // The lock byte as the lock read returns it, into settings; false: no lock mode matches it.
  bool (*decodeLock)(const FuseModel& model, uint8_t lockByte, LockFuseSettings& settings);
  // The fuse groups read after the lock byte (up to the model's last).
  int fuseGroupsRead;
  // Writes the settings once connected (lock_fuse_ops.h says how a writer reports).
  void (*write)(LockFuseWriting& writing);
  // A part that takes a lock instruction: the dialog collects the bits pressed (the others have
  // none to collect).
  bool takesLockInstruction;
  // A compiler's fuse and lock bytes (an ELF file's) are taken for it: the dialog's From file.
  bool fromFile;
};

// The serial flash memories (AT26, AT45): no lock instruction and no bits to read back; their
// lock modes are shown with the AVR's names.
inline constexpr LockFuseDriver kLockFuseWithoutLockInstruction{.avrLockModes = true,
                                                                .checksSignature = false,
                                                                .decodeLock = DecodeLockByte,
                                                                .fuseGroupsRead = 3,
                                                                .write = WriteWithoutLockInstruction,
                                                                .takesLockInstruction = false,
                                                                .fromFile = false};

struct PartDriver {
  // How the link connects it (link/parts/<kind>): the same WireKind as WireKindOf its kind.
  const WireKind& wire;
  // The memory transfers, on the operation's worker.
  int (*program)(TransferJob& job);
  int (*read)(TransferJob& job);
  int (*verify)(TransferJob& job);
  int (*blankCheck)(TransferJob& job);
  // Chip Erase once connected; reports its outcome and leaves the connection closed.
  EraseResult (*erase)(OperationContext& context);
  // Read signature once connected: the part's identification into context.signature; a
  // DataFlash also gives its status byte. False: not read (a box was shown where one belongs).
  bool (*identify)(OperationContext& context, int& dataFlashStatus);
  // The identification the signature check before programming reads.
  bool (*checkIdentity)(OperationContext& context);
  // Before programming: a part whose signature reads locked (00 01 02) is erased with this
  // instruction once the person agrees.
  InstructionBlock lockedErase;
  // Before programming: a part whose signature names another part is programmed only when the
  // person says so.
  bool asksBeforeOtherPart;
  LockFuseDriver lockFuse;
  // The name of a part found by its identification carries the page length in effect.
  bool pageLengthInName;
  // `torvu-cli devices --fuses` names the places of the lock write from LB3 down.
  bool lockWriteFromLb3;
  // The instruction that writes one EEPROM byte, so that only the bytes that differ are
  // written; nullptr for a part whose EEPROM is written only as a whole.
  InstructionBlock (*eepromByteWrite)(int address, uint8_t value);
  // A backup keeps its one memory as the whole array ("array.hex"), not as Flash and EEPROM.
  bool backupWholeArray;
};

// The driver of each kind, in one switch.
const PartDriver& DriverOf(PartKind kind);
inline const PartDriver& DriverOf(const DeviceRecord& device) { return DriverOf(device.kind); }

// The drivers themselves (drivers/*.cpp).
extern const PartDriver kAvrDriver;
extern const PartDriver kAt89sDriver;
extern const PartDriver kAt89s8253Driver;
extern const PartDriver kAt25Driver;
extern const PartDriver kAt26Driver;
extern const PartDriver kAt45Driver;

}  // namespace torvu

// One driver per kind of part: the routines that program, read, verify, blank-check, erase and
// identify it, and the way its lock and fuse bits are written. What a kind offers (the enable
// rules) is in its traits (devices/device_catalogue.h). Adding a kind of part means one
// catalogue value, one driver file in drivers/ and one virtual-board target.
#pragma once

#include "devices/device_catalogue.h"
#include "link/operation_outcome.h"
#include "link/transfer.h"
#include "operations/lock_fuse_ops.h"

namespace torvu {

class OperationContext;

struct PartDriver {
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
  LockFusePath lockFuse;
  // The name of a part found by its identification carries the page length in effect.
  bool pageLengthInName;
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

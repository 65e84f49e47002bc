// Reading, programming and verifying the lock, fuse and boot lock bits of the chosen part.
// Each call connects at the base speed, works and disconnects; it reports every outcome to
// the person itself. They run on the interface thread under the wait cursor.
#pragma once

#include <functional>
#include <string>

#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"

namespace torvu {

class OperationContext;
class SerialLink;

// What the lock and fuse operations need of the Workbench.
struct LockFuseBench {
  UserInterface& ui;
  SerialLink& link;
  int deviceIndex;
  bool portChosen;
  // Connects at speed 0 and puts the part into programming mode; false after reporting (the
  // link is closed then).
  std::function<bool()> connect;
  // Leaves programming mode and closes the link; false when the board did not confirm.
  std::function<bool()> disconnect;
  // The log of a quiet run, when one is open; empty otherwise.
  std::function<void(const std::string&)> log;
  // Who owns the boxes: the main window, or the lock and fuse dialog.
  BoxOwner owner = BoxOwner::MainWindow;
};

// The bench of the Workbench's operation context, with boxes owned by `owner`.
LockFuseBench LockFuseBenchOf(OperationContext& context, BoxOwner owner);

// How the lock and fuse bits of a part are written; each kind's driver names its path.
enum class LockFusePath {
  Avr,            // fuse bytes, then the lock byte with the boot lock bits (also AT86RF401)
  At89s8253,      // its lock byte, then its fuse byte
  At89sSequence,  // AT89S51/52/2051/4051: one instruction per lock level
  At25,           // AT25 serial memories: one three-byte instruction
  None,           // AT26 serial flash and AT45 DataFlash: they take no lock instruction
};
LockFusePath LockFusePathOf(const DeviceRecord& device);

// The lock mode of an AT89S lock byte as the lock read returns it.
int At89sLockMode(const DeviceRecord& device, uint8_t lockByte);

// Reads the part into `settings`. True: `settings` holds what was read (canRead true), or,
// for a part that cannot read its bits, all-clear values with canRead false after saying so.
bool ReadLockFuse(LockFuseBench& bench, LockFuseSettings& settings);

enum class LockFuseWrite {
  NotConnected,  // no board, or connecting failed (reported)
  Failed,        // connected, but a write failed (reported)
  Written,       // every write was acknowledged
};

// Writes the fuse bits, the lock mode and the boot lock bits. Quiet (the unattended run):
// a missing port goes to the log and no closing box is shown.
LockFuseWrite ProgramLockFuse(LockFuseBench& bench, const LockFuseSettings& settings, bool quiet);

// The verify report of the settings read against the expected ones.
struct LockFuseReport {
  bool equal = true;
  std::string text;
};
LockFuseReport CompareLockFuse(const DeviceRecord& device, const FuseModel& model, const LockFuseSettings& expected,
                               const LockFuseSettings& read);

// Reads the part and shows how it differs from `expected`. True when it was read and agrees.
bool VerifyLockFuse(LockFuseBench& bench, const LockFuseSettings& expected);

}  // namespace torvu

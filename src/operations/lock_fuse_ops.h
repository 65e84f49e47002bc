// Reading, programming and verifying the lock, fuse and boot lock bits of the chosen part.
// Each call connects at the base speed, works and disconnects; it reports every outcome to
// the person itself. They run on the interface thread under the wait cursor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "link/instructions.h"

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
  // When given: the part's bytes of every lock and fuse instruction that went out, in order.
  std::vector<uint8_t>* sent = nullptr;
};

// The bench of the Workbench's operation context, with boxes owned by `owner`.
LockFuseBench LockFuseBenchOf(OperationContext& context, BoxOwner owner);

// One writing of the lock and fuse bits on a connected part: what a kind's writer (its
// driver's lockFuse.write) sends through and reports to. ProgramLockFuse connects before the
// writer and disconnects after it, unless the writer did.
struct LockFuseWriting {
  LockFuseBench& bench;
  const FuseModel& model;
  const LockFuseSettings& settings;
  bool failed = false;
  bool disconnected = false;

  // Shows the message in a box; the writing has failed.
  void Report(int message);
  // Sends one lock or fuse instruction (noted in the bench's `sent` when it went out); false
  // when it did not go out.
  bool Send(const InstructionBlock& block);
  // The board's answer to a write is CR.
  bool Acknowledged();
  // One lock or fuse write: "Connection error" when it does not go out, its own failure text
  // when the part does not acknowledge it, the "programmed" status when it does.
  bool WriteConfirmed(const std::array<uint8_t, 4>& instruction);
  // Leaves programming mode before the writer reports (warns when the board did not confirm).
  void Disconnect();
};

// The lock mode of a lock byte with LB1 in bit 2, LB2 in bit 3 and LB3 in bit 4, 1 when
// programmed (the AT89S51/52/2051/4051 and the AT25 parts). Always true.
bool DecodeLockLevels(const FuseModel& model, uint8_t lockByte, LockFuseSettings& settings);

// The writer of a part that takes no lock instruction: only "no locking" is true without
// writing.
void WriteWithoutLockInstruction(LockFuseWriting& writing);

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

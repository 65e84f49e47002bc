/*
 * Reads, writes and verifies a part's lock and fuse bits through a LockFuseBench, which carries
 * the interface, the serial link, the part index and the connect and disconnect actions;
 * LockFuseBenchOf builds one from an operation context. Reading decodes each fuse group through
 * the part's model and its driver. Writing hands a LockFuseWriting to the driver's write function,
 * which sends instructions through WriteConfirmed and records failures with Report. VerifyLockFuse
 * reads again and compares with CompareLockFuse. Each operation connects, does its work and
 * disconnects; a failed disconnect is only shown in a box.
 */
#include "operations/lock_fuse_ops.h"

#include <optional>

#include "app/fuse_texts.h"
#include "app/messages.h"
#include "link/board_protocol.h"
#include "link/instructions.h"
#include "link/serial_link.h"
#include "operations/operation_context.h"
#include "operations/part_driver.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

// The part needs this long to burn a lock or fuse byte before the board's answer is read.
constexpr int kLockWriteWait = 40;

void Box(LockFuseBench& bench, int message) { InfoBox(bench.ui, bench.owner, LookupMessage(message)); }

void DisconnectAndWarn(LockFuseBench& bench) {
  if (!bench.disconnect()) Box(bench, msg::kIncorrectDisconnection);
}

// The three signature bytes; nullopt when one of them did not come.
std::optional<std::array<int, 3>> ReadSignatureBytes(SerialLink& link) {
  // The start values are overwritten, and a missing byte returns nothing, so the start values are
  // never seen.
  std::array<int, 3> signature{0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 3; ++i) {
    signature[i] = Exchange(link, avr::ReadSignatureByte(i));
    if (signature[i] < 0) return std::nullopt;
  }
  return signature;
}

bool IsChosenPart(const std::array<int, 3>& s, int deviceIndex) {
  // A signature that is not in the catalogue cannot give the chosen part's index, so it never
  // matches.
  return FindBySignature(static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2])) ==
         deviceIndex;
}

// Message 1049; false when the person declines to go on with another part's signature.
bool AcceptOtherSignature(LockFuseBench& bench) {
  // Here the default answer is Yes, unlike the question about a file built for another part.
  return AskYesNo(bench.ui, bench.owner, LookupMessage(msg::kSignatureMismatchContinue), LookupMessage(msg::kProgramTitle), BoxIcon::Question,
                  BoxAnswer::Yes);
}

bool CheckPortChosen(LockFuseBench& bench) {
  if (bench.portChosen) return true;
  bench.ui.SetStatus(LookupMessage(msg::kSelectPortOrSearch));
  Box(bench, msg::kNoBoardSpecified);
  return false;
}

// A part that cannot read its bits back: a part that answers the signature instruction is first
// checked by it, then the person is told.
bool ReadWithoutLockRead(LockFuseBench& bench, const DeviceRecord& device) {
  // Parts whose driver does not check the signature skip the connection and go straight to the
  // box.
  if (DriverOf(device).lockFuse.checksSignature) {
    bench.ui.SetStatus(LookupMessage(msg::kVerifyingSignature));
    // The wait cursor is held in an optional so that it can be dropped before any box appears.
    std::optional<WaitCursor> wait(std::in_place, bench.ui);
    if (!bench.connect()) return false;
    const auto signature = ReadSignatureBytes(bench.link);
    if (!signature) {
      wait.reset();
      bench.disconnect();
      Box(bench, msg::kConnectionError);
      return false;
    }
    if (!IsChosenPart(*signature, bench.deviceIndex) && !AcceptOtherSignature(bench)) {
      wait.reset();
      bench.disconnect();
      bench.ui.SetStatus(LookupMessage(msg::kOperationCancelled));
      return false;
    }
    wait.reset();
    DisconnectAndWarn(bench);
  }
  // The result is true, but `settings.canRead` is still false, so VerifyLockFuse stops without
  // comparing.
  Box(bench, msg::kNoReadLockFuseFunction);
  return true;
}

}  // namespace

LockFuseBench LockFuseBenchOf(OperationContext& context, BoxOwner owner) {
  // The lambdas capture the context by reference, so the bench must not outlive it.
  return LockFuseBench{.ui = context.ui,
                       .link = context.link,
                       .deviceIndex = context.deviceIndex(),
                       .portChosen = context.portNumber() != 0,
                       .connect = [&context] { return context.Connect(0); },
                       .disconnect = [&context] { return context.connection.Disconnect(); },
                       .log = {},
                       .owner = owner};
}

void LockFuseWriting::Report(int message) {
  Box(bench, message);
  // `failed` is never cleared; once set, ProgramLockFuse reports the whole write as failed.
  failed = true;
}

bool LockFuseWriting::Acknowledged() { return bench.link.ReceiveByte() == board::kCr; }

bool LockFuseWriting::Send(const InstructionBlock& block) {
  if (!SendInstruction(bench.link, block)) return false;
  // The board's pass-through command byte comes first; the part gets the rest.
  if (bench.sent != nullptr) {
    // When a log of sent bytes is asked for, it gets the bytes from the second up to `block.size`.
    bench.sent->insert(bench.sent->end(), block.bytes.begin() + 1, block.bytes.begin() + block.size);
  }
  return true;
}

bool LockFuseWriting::WriteConfirmed(const std::array<uint8_t, 4>& instruction) {
  if (!Send(Instr4(instruction))) {
    Report(msg::kConnectionError);
    return false;
  }
  // The wait comes before the acknowledgement is read, to give the part time to burn the byte.
  bench.link.Pause(kLockWriteWait);
  if (!Acknowledged()) {
    Report(msg::kErrorProgrammingLockFuse);
    return false;
  }
  bench.ui.SetStatus(LookupMessage(msg::kLockFuseProgrammed));
  return true;
}

void LockFuseWriting::Disconnect() {
  // The flag tells ProgramLockFuse that it must not disconnect a second time.
  disconnected = true;
  DisconnectAndWarn(bench);
}

bool DecodeLockLevels(const FuseModel&, uint8_t lockByte, LockFuseSettings& settings) {
  // Levels are programmed one after the other, so the highest programmed bit names the mode
  // (LB1 and LB2 together are mode 2).
  if (lockByte & 0x10) {
    settings.lockMode = 3;
  } else if (lockByte & 0x08) {
    settings.lockMode = 2;
  } else if (lockByte & 0x04) {
    settings.lockMode = 1;
  } else {
    settings.lockMode = 0;
  }
  return true;
}

void WriteWithoutLockInstruction(LockFuseWriting& writing) {
  // Without a lock instruction only mode 0 can be met; any other mode is reported as a failed
  // write.
  if (writing.settings.lockMode != 0) writing.Report(msg::kErrorProgrammingLockFuse);
}

bool ReadLockFuse(LockFuseBench& bench, LockFuseSettings& settings) {
  // The settings are reset first, so a failed read leaves defaults with `canRead` false.
  settings = LockFuseSettings{};
  const DeviceRecord& device = DeviceAt(bench.deviceIndex);
  const FuseModel& model = ModelOf(bench.deviceIndex);
  if (!CheckPortChosen(bench)) return false;
  if (!model.lockRead.present) return ReadWithoutLockRead(bench, device);

  settings.canRead = true;
  std::optional<WaitCursor> wait(std::in_place, bench.ui);
  if (!bench.connect()) return false;
  // Drops the wait cursor before disconnecting and showing the box, and gives false.
  const auto fail = [&](int message) {
    wait.reset();
    bench.disconnect();
    Box(bench, message);
    return false;
  };

  const auto readGroups = [&](int lastGroup) {
    for (int g = 1; g <= lastGroup; ++g) {
      const FuseGroup& group = model.fuseGroups[static_cast<size_t>(g - 1)];
      // Groups are read in order from 1 and reading stops at the first absent group, so groups
      // after a gap are not read.
      if (!group.present) break;
      const int value = Exchange(bench.link, InstrRead(group.readInstr));
      if (value < 0) return false;
      DecodeFuseGroup(model, g, static_cast<uint8_t>(value), settings);
    }
    return true;
  };

  const LockFuseDriver& driver = DriverOf(device).lockFuse;
  if (driver.checksSignature) {
    const auto signature = ReadSignatureBytes(bench.link);
    if (!signature) return fail(msg::kConnectionErrorReadingSignature);
    // Declining closes the link and sets the status to cancelled, without a box.
    if (!IsChosenPart(*signature, bench.deviceIndex) && !AcceptOtherSignature(bench)) {
      wait.reset();
      bench.disconnect();
      bench.ui.SetStatus(LookupMessage(msg::kOperationCancelled));
      return false;
    }
  }
  const int lock = Exchange(bench.link, InstrRead(model.lockRead.instr));
  if (lock < 0) return fail(msg::kConnectionError);
  // Unrecognized lock bits are only shown in a box; the fuse groups are still read and the call
  // succeeds.
  if (!driver.decodeLock(model, static_cast<uint8_t>(lock), settings)) Box(bench, msg::kUnrecognizedLockBits);
  if (!readGroups(driver.fuseGroupsRead)) return fail(msg::kConnectionError);
  wait.reset();
  DisconnectAndWarn(bench);
  return true;
}

LockFuseWrite ProgramLockFuse(LockFuseBench& bench, const LockFuseSettings& settings, bool quiet) {
  const DeviceRecord& device = DeviceAt(bench.deviceIndex);
  const FuseModel& model = ModelOf(bench.deviceIndex);
  std::optional<WaitCursor> wait(std::in_place, bench.ui);
  if (!bench.portChosen) {
    bench.ui.SetStatus(LookupMessage(msg::kSelectPortOrSearch));
    // In quiet mode the missing board goes to the log, when there is one, and no box is shown.
    if (quiet) {
      if (bench.log) bench.log(std::string(LookupMessage(msg::kNoBoardSpecified)) + "\n");
    } else {
      Box(bench, msg::kNoBoardSpecified);
    }
    wait.reset();
    return LockFuseWrite::NotConnected;
  }
  // A failed connection returns at once; the wait cursor ends with the scope.
  if (!bench.connect()) return LockFuseWrite::NotConnected;

  LockFuseWriting writing{.bench = bench, .model = model, .settings = settings};
  DriverOf(device).lockFuse.write(writing);
  // Disconnects only when the driver's write has not already done so.
  if (!writing.disconnected) DisconnectAndWarn(bench);
  wait.reset();
  if (!quiet && !writing.failed) Box(bench, msg::kLockFuseProgrammed);
  return writing.failed ? LockFuseWrite::Failed : LockFuseWrite::Written;
}

LockFuseReport CompareLockFuse(const DeviceRecord& device, const FuseModel& model, const LockFuseSettings& expected,
                               const LockFuseSettings& read) {
  LockFuseReport report;
  // The comparison covers whole arrays, while the listing below names only the first `fuseCount`
  // and `bootLockCount` entries.
  report.equal = expected.lockMode == read.lockMode && expected.fuse == read.fuse && expected.bootLock == read.bootLock;
  if (report.equal) {
    report.text = LookupMessage(msg::kLockFuseVerifyOk);
    return report;
  }
  const bool avr = DriverOf(device).lockFuse.avrLockModes;
  report.text = LookupMessage(msg::kLockFuseVerifyFailed);
  if (expected.lockMode != read.lockMode) {
    report.text += FormatMessage(msg::kLockModeShouldBe, LockModeName(avr, expected.lockMode), LockModeName(avr, read.lockMode));
  }
  const auto differences = [&report](int count, const auto& names, const auto& want, const auto& have) {
    for (int i = 0; i < count; ++i) {
      if (want[i] == have[i]) continue;
      const std::string name = names[i] != nullptr ? names[i] : "";
      // A bit read as programmed that should not be gives the "should be unprogrammed" line, and
      // the reverse gives the other line; a missing name leaves the name empty.
      report.text += FormatMessage(have[i] ? msg::kFuseShouldBeUnprogrammedIsNot : msg::kFuseShouldBeProgrammedIsNot, name);
    }
  };
  differences(model.fuseCount, model.fuseNames, expected.fuse, read.fuse);
  differences(model.bootLockCount, model.bootLockNames, expected.bootLock, read.bootLock);
  return report;
}

bool VerifyLockFuse(LockFuseBench& bench, const LockFuseSettings& expected) {
  LockFuseSettings read;
  if (!ReadLockFuse(bench, read)) return false;
  // A part that cannot read its bits back has nothing to compare; the read has said so.
  if (!read.canRead) return false;
  const LockFuseReport report =
      CompareLockFuse(DeviceAt(bench.deviceIndex), ModelOf(bench.deviceIndex), expected, read);
  MessageBoxRequest box;
  box.text = report.text;
  box.caption = LookupMessage(msg::kProgramTitle);
  // A mismatch shows the stop icon, with the differing lock mode and bits listed in the text.
  box.icon = report.equal ? BoxIcon::Information : BoxIcon::Stop;
  box.owner = bench.owner;
  bench.ui.ShowMessageBox(box);
  return report.equal;
}

}  // namespace torvu

#include "operations/lock_fuse_ops.h"

#include <algorithm>
#include <optional>

#include "app/fuse_texts.h"
#include "app/messages.h"
#include "link/board_protocol.h"
#include "link/lock_fuse_commands.h"
#include "link/instructions.h"
#include "link/serial_link.h"
#include "operations/operation_context.h"
#include "operations/part_driver.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

// The part needs this long to burn a lock or fuse byte before the board's answer is read.
constexpr int kLockWriteWait = 40;
// Between the level instructions of an AT89S part.
constexpr int kLockLevelWait = 250;
// After the lock instruction of an AT25 part.
constexpr int kAt25LockWait = 150;

bool IsAvr(const DeviceRecord& device) { return PartTraitsOf(device.kind).avrInstructionSet; }

// The part answers the AVR signature instruction: the AVR parts, not the serial flash and
// DataFlash that carry the same instruction set.
bool AnswersAvrSignature(const DeviceRecord& device) { return LockFusePathOf(device) == LockFusePath::Avr; }

void Box(LockFuseBench& bench, int message) { InfoBox(bench.ui, bench.owner, LookupMessage(message)); }

void DisconnectAndWarn(LockFuseBench& bench) {
  if (!bench.disconnect()) Box(bench, msg::kIncorrectDisconnection);
}

// The three signature bytes; nullopt when one of them did not come.
std::optional<std::array<int, 3>> ReadSignatureBytes(SerialLink& link) {
  std::array<int, 3> signature{0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 3; ++i) {
    signature[i] = Exchange(link, avr::ReadSignatureByte(i));
    if (signature[i] < 0) return std::nullopt;
  }
  return signature;
}

bool IsChosenPart(const std::array<int, 3>& s, int deviceIndex) {
  return FindBySignature(static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2])) ==
         deviceIndex;
}

// Message 1049; false when the person declines to go on with another part's signature.
bool AcceptOtherSignature(LockFuseBench& bench) {
  return AskYesNo(bench.ui, bench.owner, LookupMessage(msg::kSignatureMismatchContinue), LookupMessage(msg::kProgramTitle), BoxIcon::Question,
                  BoxAnswer::Yes);
}

bool CheckPortChosen(LockFuseBench& bench) {
  if (bench.portChosen) return true;
  bench.ui.SetStatus(LookupMessage(msg::kSelectPortOrSearch));
  Box(bench, msg::kNoBoardSpecified);
  return false;
}

// A part that cannot read its bits back: an AVR-type part is first checked by its signature,
// then the person is told.
bool ReadWithoutLockRead(LockFuseBench& bench, const DeviceRecord& device) {
  if (AnswersAvrSignature(device)) {
    bench.ui.SetStatus(LookupMessage(msg::kVerifyingSignature));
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
  Box(bench, msg::kNoReadLockFuseFunction);
  return true;
}

}  // namespace

LockFuseBench LockFuseBenchOf(OperationContext& context, BoxOwner owner) {
  return LockFuseBench{.ui = context.ui,
                       .link = context.link,
                       .deviceIndex = context.deviceIndex(),
                       .portChosen = context.portNumber() != 0,
                       .connect = [&context] { return context.Connect(0); },
                       .disconnect = [&context] { return context.connection.Disconnect(); },
                       .log = {},
                       .owner = owner};
}

LockFusePath LockFusePathOf(const DeviceRecord& device) { return DriverOf(device).lockFuse; }

int At89sLockMode(const DeviceRecord& device, uint8_t lockByte) {
  if (device.kind == PartKind::At89s8253) {
    // LB1..LB3 in the low three bits, 0 when programmed.
    switch (lockByte & 0x07) {
      case 0: return 3;
      case 4: return 2;
      case 6: return 1;
      default: return 0;
    }
  }
  // LB1 bit 2, LB2 bit 3, LB3 bit 4, 1 when programmed. Levels are programmed one after the
  // other, so the highest programmed bit names the mode (LB1 and LB2 together are mode 2).
  if (lockByte & 0x10) return 3;
  if (lockByte & 0x08) return 2;
  if (lockByte & 0x04) return 1;
  return 0;
}

bool ReadLockFuse(LockFuseBench& bench, LockFuseSettings& settings) {
  settings = LockFuseSettings{};
  const DeviceRecord& device = DeviceAt(bench.deviceIndex);
  const FuseModel& model = ModelOf(bench.deviceIndex);
  if (!CheckPortChosen(bench)) return false;
  if (!model.lockRead.present) return ReadWithoutLockRead(bench, device);

  settings.canRead = true;
  std::optional<WaitCursor> wait(std::in_place, bench.ui);
  if (!bench.connect()) return false;
  const auto fail = [&](int message) {
    wait.reset();
    bench.disconnect();
    Box(bench, message);
    return false;
  };

  const auto readGroups = [&](int lastGroup) {
    for (int g = 1; g <= lastGroup; ++g) {
      const FuseGroup& group = model.fuseGroups[static_cast<size_t>(g - 1)];
      if (!group.present) break;
      const int value = Exchange(bench.link, InstrRead(group.readInstr));
      if (value < 0) return false;
      DecodeFuseGroup(model, g, static_cast<uint8_t>(value), settings);
    }
    return true;
  };

  if (IsAvr(device)) {
    const auto signature = ReadSignatureBytes(bench.link);
    if (!signature) return fail(msg::kConnectionErrorReadingSignature);
    if (!IsChosenPart(*signature, bench.deviceIndex) && !AcceptOtherSignature(bench)) {
      wait.reset();
      bench.disconnect();
      bench.ui.SetStatus(LookupMessage(msg::kOperationCancelled));
      return false;
    }
    const int lock = Exchange(bench.link, InstrRead(model.lockRead.instr));
    if (lock < 0) return fail(msg::kConnectionError);
    if (!DecodeLockByte(model, static_cast<uint8_t>(lock), settings)) Box(bench, msg::kUnrecognizedLockBits);
    if (!readGroups(3)) return fail(msg::kConnectionError);
  } else {
    const int lock = Exchange(bench.link, InstrRead(model.lockRead.instr));
    if (lock < 0) return fail(msg::kConnectionError);
    settings.lockMode = At89sLockMode(device, static_cast<uint8_t>(lock));
    if (!readGroups(1)) return fail(msg::kConnectionError);
  }
  wait.reset();
  DisconnectAndWarn(bench);
  return true;
}

LockFuseWrite ProgramLockFuse(LockFuseBench& bench, const LockFuseSettings& settings, bool quiet) {
  const DeviceRecord& device = DeviceAt(bench.deviceIndex);
  const FuseModel& model = ModelOf(bench.deviceIndex);
  std::optional<WaitCursor> wait(std::in_place, bench.ui);
  bool failed = false;
  const auto report = [&](int message) {
    Box(bench, message);
    failed = true;
  };
  // The board's answer to a write; true for CR.
  const auto acknowledged = [&] { return bench.link.ReceiveByte() == board::kCr; };
  // One lock or fuse write: "Connection error" when it does not go out, its own failure text
  // when the part does not acknowledge it, the "programmed" status when it does.
  const auto writeConfirmed = [&](const auto& instruction) {
    if (!SendInstruction(bench.link, Instr4(instruction))) {
      report(msg::kConnectionError);
      return false;
    }
    bench.link.Pause(kLockWriteWait);
    if (!acknowledged()) {
      report(msg::kErrorProgrammingLockFuse);
      return false;
    }
    bench.ui.SetStatus(LookupMessage(msg::kLockFuseProgrammed));
    return true;
  };

  if (!bench.portChosen) {
    bench.ui.SetStatus(LookupMessage(msg::kSelectPortOrSearch));
    if (quiet) {
      if (bench.log) bench.log(std::string(LookupMessage(msg::kNoBoardSpecified)) + "\n");
    } else {
      Box(bench, msg::kNoBoardSpecified);
    }
    wait.reset();
    return LockFuseWrite::NotConnected;
  }
  if (!bench.connect()) return LockFuseWrite::NotConnected;

  bool disconnected = false;
  switch (LockFusePathOf(device)) {
    case LockFusePath::Avr: {
      bool fusesDone = true;
      if (model.fuseCount != 0) {
        fusesDone = false;
        int last = 1;
        for (int g = 2; g <= 3; ++g) {
          if (model.fuseGroups[static_cast<size_t>(g - 1)].present) last = g;
        }
        for (int g = 1; g <= 3; ++g) {
          if (g > 1 && !model.fuseGroups[static_cast<size_t>(g - 1)].present) continue;
          if (!SendInstruction(bench.link, Instr4(EncodeFuseGroup(model, g, settings)))) {
            report(msg::kConnectionError);
            break;
          }
          if (!acknowledged()) {
            report(msg::kErrorProgrammingLockFuse);
            break;
          }
          if (g == 1 || g == last) bench.ui.SetStatus(LookupMessage(msg::kLockFuseProgrammed));
          if (g == last) fusesDone = true;
        }
      }
      const bool anyBootLock = std::any_of(settings.bootLock.begin(), settings.bootLock.end(), [](bool b) { return b; });
      if (!fusesDone || (settings.lockMode == 0 && !anyBootLock)) break;
      writeConfirmed(EncodeLockByte(model, true, settings));
      break;
    }
    case LockFusePath::At89s8253: {
      if (writeConfirmed(EncodeLockByte(model, false, settings))) writeConfirmed(EncodeFuseGroup(model, 1, settings));
      break;
    }
    case LockFusePath::At89sSequence: {
      bool runFailed = false;
      for (const Instruction4& instr : At89sLockSequence(model, settings.lockMode)) {
        if (!SendInstruction(bench.link, Instr4(instr))) {
          // The sequence goes on with the next level; this level did not reach the part.
          report(msg::kConnectionError);
          runFailed = true;
        } else if (!acknowledged()) {
          runFailed = true;
        }
        bench.link.Pause(kLockLevelWait);
      }
      disconnected = true;
      DisconnectAndWarn(bench);
      if (runFailed) {
        report(msg::kErrorProgrammingLockFuse);
      } else {
        bench.ui.SetStatus(LookupMessage(msg::kLockFuseProgrammed));
      }
      break;
    }
    case LockFusePath::At25: {
      const bool sent = SendInstruction(bench.link, Instr3(At25LockInstr(model, settings.lockMode)));
      if (!sent) report(msg::kConnectionError);
      const bool cr = sent && acknowledged();
      if (!sent || cr) bench.link.Pause(kAt25LockWait);
      disconnected = true;
      DisconnectAndWarn(bench);
      if (cr) {
        bench.ui.SetStatus(LookupMessage(msg::kLockFuseProgrammed));
      } else {
        report(msg::kErrorProgrammingLockFuse);
      }
      break;
    }
    case LockFusePath::None:
      // Nothing of these parts is reached by a lock instruction: only "no locking" is true
      // without writing.
      if (settings.lockMode != 0) report(msg::kErrorProgrammingLockFuse);
      break;
  }
  if (!disconnected) DisconnectAndWarn(bench);
  wait.reset();
  if (!quiet && !failed) Box(bench, msg::kLockFuseProgrammed);
  return failed ? LockFuseWrite::Failed : LockFuseWrite::Written;
}

LockFuseReport CompareLockFuse(const DeviceRecord& device, const FuseModel& model, const LockFuseSettings& expected,
                               const LockFuseSettings& read) {
  LockFuseReport report;
  report.equal = expected.lockMode == read.lockMode && expected.fuse == read.fuse && expected.bootLock == read.bootLock;
  if (report.equal) {
    report.text = LookupMessage(msg::kLockFuseVerifyOk);
    return report;
  }
  const bool avr = IsAvr(device);
  report.text = LookupMessage(msg::kLockFuseVerifyFailed);
  if (expected.lockMode != read.lockMode) {
    report.text += FormatMessage(msg::kLockModeShouldBe, LockModeName(avr, expected.lockMode), LockModeName(avr, read.lockMode));
  }
  const auto differences = [&report](int count, const auto& names, const auto& want, const auto& have) {
    for (int i = 0; i < count; ++i) {
      if (want[i] == have[i]) continue;
      const std::string name = names[i] != nullptr ? names[i] : "";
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
  box.icon = report.equal ? BoxIcon::Information : BoxIcon::Stop;
  box.owner = bench.owner;
  bench.ui.ShowMessageBox(box);
  return report.equal;
}

}  // namespace torvu

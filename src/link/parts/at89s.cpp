#include "link/parts/at89s.h"

#include <algorithm>

#include "app/messages.h"
#include "app/sck_and_strobe.h"
#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "link/board_protocol.h"
#include "link/instructions.h"
#include "link/parts/wire_kind.h"
#include "link/serial_link.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

int Length(const TransferJob& job) { return static_cast<int>(job.data.size()); }

// What a program writes: the image up to the part's size.
int ProgramCount(const TransferJob& job) { return std::min(job.limit, Length(job)); }

// What a verify compares: the image up to the part's size. Reading on past the end of the
// part would read its start again and report differences that are not there.
int VerifyCount(const TransferJob& job) { return std::min(job.limit, Length(job)); }

// ---------------------------------------------------------------------------------------------
// AT89S: one instruction per byte

int Report(TransferJob& job) {
  InfoBox(job.ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionError));
  return ResultLinkError;
}

int At89ByteWait(const TransferJob& job, int fallback) {
  if (job.isFlash) return job.delays.flashByte ? job.delays.flashByteValue : fallback;
  return job.delays.eepromByte ? job.delays.eepromByteValue : fallback;
}

// One read instruction; the part's byte or -1.
int At89Read(TransferJob& job, int address) { return Exchange(job.link, at89s::ReadMemoryByte(job.isFlash, address)); }

// Reads `count` bytes one instruction at a time and hands each to `take`; the cancel test and
// the progress step come before the pause.
template <typename Take>
int At89ReadLoop(TransferJob& job, int count, Take take) {
  const int wait = At89ByteWait(job, at89s::kReadWaitMs);
  for (int a = 0; a < count; ++a) {
    const int value = At89Read(job, a);
    if (value < 0) return Report(job);
    take(a, static_cast<uint8_t>(value));
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(a / board::kMaxBlock);
    job.link.Pause(wait);
  }
  return ResultOk;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AT89S

int ProgramAt89(TransferJob& job) {
  const int count = ProgramCount(job);
  job.progress.BeginProgress(count, LookupMessage(msg::kProgressProgram), LookupMessage(job.isFlash ? msg::kProgrammingFlash : msg::kProgrammingEeprom));
  const int wait = At89ByteWait(job, at89s::kWriteWaitMs);
  for (int a = 0; a < count; ++a) {
    // The reply's value tells nothing; only its absence counts.
    if (Exchange(job.link, at89s::WriteMemoryByte(job.isFlash, a, job.data[static_cast<size_t>(a)])) < 0) {
      return Report(job);
    }
    job.marks[static_cast<size_t>(a)] = ImageMark::Programmed;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.link.Pause(wait);
    job.progress.StepProgress(a);
  }
  return ResultOk;
}

int ReadAt89(TransferJob& job) {
  const int count = Length(job);
  job.progress.BeginProgress(count / board::kMaxBlock, LookupMessage(msg::kProgressRead), LookupMessage(job.isFlash ? msg::kReadingFlash : msg::kReadingEeprom));
  return At89ReadLoop(job, count, [&job](int a, uint8_t value) { StoreByte(job, a, value); });
}

int VerifyAt89(TransferJob& job) {
  const int count = VerifyCount(job);
  job.progress.BeginProgress(count / board::kMaxBlock, LookupMessage(msg::kProgressVerify), LookupMessage(job.isFlash ? msg::kVerifyingFlash : msg::kVerifyingEeprom));
  if (job.allEqual != nullptr) *job.allEqual = true;
  const int result = At89ReadLoop(job, count, [&job](int a, uint8_t value) { VerifyByte(job, a, value); });
  if (result == ResultOk) MarkBeyond(job, count);
  return result;
}

int BlankCheckAt89(TransferJob& job) {
  const int size = job.device.flashSize;
  job.progress.BeginProgress(size / board::kMaxBlock, LookupMessage(msg::kProgressBlankCheck), LookupMessage(msg::kCheckingFlash));
  for (int a = 0; a < size; ++a) {
    const int value = Exchange(job.link, at89s::ReadMemoryByte(true, a));
    if (value < 0) return Report(job);
    if (value != 0xFF) return ResultRefused;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(a / board::kMaxBlock);
  }
  return ResultOk;
}

// The board's reset-enable and all four bytes of the enable; the AT89S8253 also wants bit 2 of
// the SCK code.
const WireKind kAt89sWire{
    .entry = ProgrammingEntry::EnableInstruction,
    .programmingEnable = at89s::ProgrammingEnable(),
    .sckBits = 0,
    .instructionSetCode = 4,
};

const WireKind kAt89s8253Wire{
    .entry = ProgrammingEntry::EnableInstruction,
    .programmingEnable = at89s::ProgrammingEnable(),
    .sckBits = kAt89s8253SckBit,
    .instructionSetCode = 12,
};

}  // namespace torvu

#include "link/serial_memories.h"

#include <algorithm>
#include <vector>

#include "app/messages.h"
#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "link/board_protocol.h"
#include "link/instructions.h"
#include "link/serial_link.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

int Length(const TransferJob& job) { return static_cast<int>(job.data.size()); }

// What a program writes: the image up to the part's size.
int ProgramCount(const TransferJob& job) { return std::min(job.limit, Length(job)); }

// What a verify compares: the image up to the part's size. Reading on past the end of the
// part would read its start again and report differences that are not there.
int VerifyCount(const TransferJob& job) { return std::min(job.limit, Length(job)); }

int Ceiling(int count, int unit) { return unit <= 0 ? 0 : (count + unit - 1) / unit; }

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

// ---------------------------------------------------------------------------------------------
// Raw SPI exchanges of the serial memories

// A command followed by CR: its bytes in one write, whatever the send gives; the reply must
// be CR.
bool Cr(SerialLink& link, std::initializer_list<uint8_t> bytes) { return spi::SendThenCr(link, bytes); }

bool SpiWrite(SerialLink& link, uint8_t value) { return Cr(link, {board::kSpiWrite, value}); }

// An AT25 command without data: select, opcode, release.
bool At25Command(SerialLink& link, uint8_t opcode) {
  return Cr(link, {board::kSpiSelect}) && SpiWrite(link, opcode) && Cr(link, {board::kSpiRelease});
}

// The select and release pulse that starts every AT25 transfer.
bool At25Wake(SerialLink& link) {
  if (!Cr(link, {board::kSpiSelect})) return false;
  link.Pause(5);
  if (!Cr(link, {board::kSpiRelease})) return false;
  link.Pause(5);
  return true;
}

// The end of every AT25 transfer: the board leaves programming mode.
bool At25Finish(SerialLink& link) {
  link.Pause(150);
  return Cr(link, {board::kLeaveProgramming});
}

// Reads `count` bytes page by page and hands each to `take`.
template <typename Take>
int At25ReadLoop(TransferJob& job, int count, Take take) {
  SerialLink& link = job.link;
  const int pageSize = job.device.pageSize;
  if (!At25Wake(link)) return ResultLinkError;
  for (int k = 0; k * pageSize < count; ++k) {
    const int offset = k * pageSize;
    const int n = std::min(pageSize, count - offset);
    if (!Cr(link, {board::kSpiSelect}) || !SpiWrite(link, at25::kRead) || !SpiWrite(link, Byte(offset >> 8)) ||
        !SpiWrite(link, Byte(offset))) {
      return ResultLinkError;
    }
    for (int i = 0; i < n; ++i) {
      link.SendByte(board::kSpiRead);
      const int value = link.ReceiveByte();
      if (value < 0) break;  // the rest of this page keeps what it had
      take(offset + i, static_cast<uint8_t>(value));
    }
    if (!Cr(link, {board::kSpiRelease})) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return At25Finish(link) ? ResultOk : ResultLinkError;
}

// Waits while the AT26 reports busy, counting the polls in `polls`. False when the status
// byte did not come or the chip stayed busy beyond the limit.
bool WaitAt26Ready(SerialLink& link, int* polls) {
  const int64_t deadline = link.NowMs() + at26::kBusyLimitMs;
  for (;;) {
    const int status = ReadAt26Status(link);
    if (status == at26::kNoStatus) return false;
    if ((status & at26::kStatusBusy) == 0) return true;
    if (link.NowMs() >= deadline) return false;
    link.Pause(1);
    if (polls != nullptr) ++*polls;
  }
}

// The fast read from address 0 that ReadAt26 and VerifyAt26 cut into chunks; every byte
// to `take`.
template <typename Take>
int At26ReadLoop(TransferJob& job, int count, Take take) {
  SerialLink& link = job.link;
  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  if (!Cr(link, {board::kSpiWriteBlock, 0x00, 0x05, at26::kFastRead, 0x00, 0x00, 0x00, 0x00})) {
    return ResultLinkError;
  }
  for (int k = 0; k * at26::kReadChunk < count; ++k) {
    const int offset = k * at26::kReadChunk;
    const int n = std::min(at26::kReadChunk, count - offset);
    spi::ReadBlock(link, n, [&](int i, uint8_t value) { take(offset + i, value); });
    if (link.ReceiveByte() != board::kCr) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  // A release that went out but was not answered means the board is gone.
  if (!link.SendByte(board::kSpiRelease)) return ResultOk;
  return link.ReceiveBlock(1) != nullptr ? ResultOk : ResultLinkError;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared exchanges

bool spi::SendThenCr(SerialLink& link, std::initializer_list<uint8_t> bytes) {
  link.SendBlock(bytes.begin(), bytes.size());
  return link.ReceiveByte() == board::kCr;
}

bool spi::BlockThenAny(SerialLink& link, std::initializer_list<uint8_t> bytes, int* reply) {
  if (reply != nullptr) *reply = -1;
  if (!link.SendBlock(bytes.begin(), bytes.size())) return false;
  const uint8_t* got = link.ReceiveBlock(1);
  if (got == nullptr) return false;
  if (reply != nullptr) *reply = *got;
  return true;
}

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

// ---------------------------------------------------------------------------------------------
// AT25

int ProgramAt25(TransferJob& job) {
  SerialLink& link = job.link;
  const int count = ProgramCount(job);
  const int pageSize = job.device.pageSize;
  job.progress.BeginProgress(Ceiling(count, pageSize), LookupMessage(msg::kProgressProgram), LookupMessage(msg::kProgrammingEeprom));
  if (!At25Wake(link)) return ResultLinkError;
  // No status polling between pages: the next page starts once the last one is acknowledged.
  for (int k = 0; k * pageSize < count; ++k) {
    const int offset = k * pageSize;
    const int n = std::min(pageSize, count - offset);
    if (!At25Command(link, at25::kWriteEnable)) return ResultLinkError;
    if (!Cr(link, {board::kSpiSelect}) || !SpiWrite(link, at25::kWrite) || !SpiWrite(link, Byte(offset >> 8)) ||
        !SpiWrite(link, Byte(offset))) {
      return ResultLinkError;
    }
    for (int i = offset; i < offset + n; ++i) {
      if (!SpiWrite(link, job.data[static_cast<size_t>(i)])) return ResultLinkError;
      job.marks[static_cast<size_t>(i)] = ImageMark::Programmed;
    }
    if (!Cr(link, {board::kSpiRelease})) return ResultLinkError;
    if (!At25Command(link, at25::kWriteDisable)) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return At25Finish(link) ? ResultOk : ResultLinkError;
}

int ReadAt25(TransferJob& job) {
  const int count = Length(job);
  job.progress.BeginProgress(Ceiling(count, job.device.pageSize), LookupMessage(msg::kProgressRead), LookupMessage(msg::kReadingEeprom));
  return At25ReadLoop(job, count, [&job](int a, uint8_t value) { StoreByte(job, a, value); });
}

int VerifyAt25(TransferJob& job) {
  const int count = VerifyCount(job);
  if (job.allEqual != nullptr) *job.allEqual = true;
  job.progress.BeginProgress(Ceiling(count, job.device.pageSize), LookupMessage(msg::kProgressVerify), LookupMessage(msg::kVerifyingEeprom));
  const int result = At25ReadLoop(job, count, [&job](int a, uint8_t value) { VerifyByte(job, a, value); });
  if (result == ResultOk) MarkBeyond(job, count);
  return result;
}

// ---------------------------------------------------------------------------------------------
// AT26

int ReadAt26Status(SerialLink& link) {
  // A missing acknowledgement does not end the read: only the status byte matters.
  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  spi::BlockThenAny(link, {board::kSpiWrite, at26::kReadStatus});
  int status = at26::kNoStatus;
  spi::BlockThenAny(link, {board::kSpiRead}, &status);
  spi::BlockThenAny(link, {board::kSpiRelease});
  return status;
}

bool ReadAt26Id(SerialLink& link, std::array<int, 3>& id) {
  id = {0xFF, 0xFF, 0xFF};
  // A status read first; its value is not used. No reply here ends the routine.
  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  spi::BlockThenAny(link, {board::kSpiWrite, at26::kReadStatus});
  spi::BlockThenAny(link, {board::kSpiRead});
  spi::BlockThenAny(link, {board::kSpiRelease});

  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  spi::BlockThenAny(link, {board::kSpiWrite, at26::kReadId});
  bool all = true;
  for (int i = 0; i < 4; ++i) {
    int reply = -1;
    spi::BlockThenAny(link, {board::kSpiRead}, &reply);
    if (i >= 3) continue;  // the fourth byte is not part of the identification
    if (reply < 0) {
      all = false;
    } else {
      id[static_cast<size_t>(i)] = reply;
    }
  }
  spi::BlockThenAny(link, {board::kSpiRelease});
  return all;
}

bool StartAt26ChipErase(SerialLink& link) {
  // The replies of the first three groups are read but tell nothing.
  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  spi::BlockThenAny(link, {board::kSpiWrite, at26::kWriteEnable});

  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  spi::BlockThenAny(link, {board::kSpiWrite, at26::kWriteStatus});
  spi::BlockThenAny(link, {board::kSpiWrite, 0x00});  // no sector protected

  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  ReadAt26Status(link);

  int reply = -1;
  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  spi::BlockThenAny(link, {board::kSpiWrite, at26::kWriteEnable}, &reply);
  if (reply != board::kCr) return false;

  spi::BlockThenAny(link, {board::kSpiRelease});
  spi::BlockThenAny(link, {board::kSpiSelect});
  spi::BlockThenAny(link, {board::kSpiWrite, at26::kChipErase}, &reply);
  return reply == board::kCr;
}

int ProgramAt26(TransferJob& job) {
  SerialLink& link = job.link;
  const int count = ProgramCount(job);
  const int pageSize = job.device.pageSize;
  const int pages = Ceiling(count, pageSize);
  job.progress.BeginProgress(pages, LookupMessage(msg::kProgressProgram), LookupMessage(msg::kProgrammingFlash));
  spi::BlockThenAny(link, {board::kSpiRelease});
  link.Pause(100);

  const std::vector<uint8_t> padding(static_cast<size_t>(pageSize), 0xFF);
  // A page that had to wait more than a few polls for the chip is written once more, the
  // last page too; a page written the second time is not repeated again.
  bool again = false;
  for (int k = 0; k < pages || again;) {
    if (again) --k;
    const bool rewrite = again;
    int busyPolls = 0;
    const int offset = k * pageSize;
    const int n = std::min(pageSize, count - offset);

    if (!spi::BlockThenAny(link, {board::kSpiSelect})) return ResultLinkError;
    if (!spi::BlockThenAny(link, {board::kSpiWrite, at26::kWriteEnable})) return ResultLinkError;
    if (!spi::BlockThenAny(link, {board::kSpiRelease})) return ResultLinkError;
    if (!WaitAt26Ready(link, &busyPolls)) return ResultLinkError;
    if (!spi::BlockThenAny(link, {board::kSpiSelect})) return ResultLinkError;
    link.Pause(1);

    const int blockCount = pageSize + 4;
    for (uint8_t b : {board::kSpiWriteBlock, Byte(blockCount >> 8), Byte(blockCount), at26::kProgram,
                      Byte(offset >> 16), Byte(offset >> 8), Byte(offset)}) {
      link.SendByte(b);
    }
    for (int sent = 0; sent < n; sent += at26::kWriteChunk) {
      const int part = std::min(at26::kWriteChunk, n - sent);
      link.SendBlock(job.data.data() + offset + sent, static_cast<size_t>(part));
      std::fill_n(job.marks.begin() + offset + sent, part, ImageMark::Programmed);
    }
    if (n < pageSize) link.SendBlock(padding.data(), static_cast<size_t>(pageSize - n));
    const uint8_t* reply = link.ReceiveBlock(1);
    if (reply == nullptr || *reply != board::kCr) return ResultLinkError;
    if (!spi::BlockThenAny(link, {board::kSpiRelease})) return ResultLinkError;

    link.Pause(1);
    if (!WaitAt26Ready(link, nullptr)) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
    again = !rewrite && busyPolls > at26::kBusyPollsBeforeRewrite;
    ++k;
  }
  return ResultOk;
}

int ReadAt26(TransferJob& job) {
  const int count = Length(job);
  job.progress.BeginProgress(Ceiling(count, at26::kReadChunk), LookupMessage(msg::kProgressRead), LookupMessage(msg::kReadingFlash));
  return At26ReadLoop(job, count, [&job](int a, uint8_t value) { StoreByte(job, a, value); });
}

int VerifyAt26(TransferJob& job) {
  const int count = VerifyCount(job);
  if (job.allEqual != nullptr) *job.allEqual = true;
  // The verify shows the read's texts.
  job.progress.BeginProgress(Ceiling(count, at26::kReadChunk), LookupMessage(msg::kProgressRead), LookupMessage(msg::kReadingFlash));
  const int result = At26ReadLoop(job, count, [&job](int a, uint8_t value) { VerifyByte(job, a, value); });
  if (result == ResultOk) MarkBeyond(job, count);
  return result;
}

}  // namespace torvu

#include "link/parts/at26.h"

#include <algorithm>
#include <vector>

#include "app/message_ids.h"
#include "app/messages.h"
#include "devices/device_catalogue.h"
#include "link/board_protocol.h"
#include "link/instructions.h"
#include "link/parts/wire_kind.h"
#include "link/serial_link.h"
#include "link/spi_transaction.h"

namespace torvu {

namespace {

// The status and identification reads and the first steps of the chip erase: every answer is
// read when its command went out, and none is judged (only the bytes read matter).
constexpr spi::Frame kLooseFrame{.selectAnswer = spi::kSentAny,
                            .writeAnswer = spi::kSentAny,
                            .readAnswer = spi::kSentAny,
                            .releaseAnswer = spi::kSentAny};
// The last steps of the chip erase: the command byte must be answered CR.
constexpr spi::Frame kCheckedFrame{.selectAnswer = spi::kSentAny,
                              .writeAnswer = spi::kSentCr,
                              .readAnswer = spi::kSentAny,
                              .releaseAnswer = spi::kSentAny};
// The write enable before a page: every command must go out and be answered.
constexpr spi::Frame kEnableFrame{.selectAnswer = spi::kSent, .writeAnswer = spi::kSent, .releaseAnswer = spi::kSent};
// A page written: the select and release as for the write enable, the page as one write-block
// command answered CR.
constexpr spi::Frame kPageFrame{
    .selectAnswer = spi::kSent, .writeAnswer = spi::kCr, .releaseAnswer = spi::kSent, .blockWrite = true};
// The fast read: the select is not judged, the command is one write-block command answered CR;
// a release that went out but was not answered means the board is gone.
constexpr spi::Frame kFastReadFrame{
    .selectAnswer = spi::kSentAny, .writeAnswer = spi::kCr, .releaseAnswer = spi::kSentIfAny, .blockWrite = true};

uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

int Ceiling(int count, int unit) { return unit <= 0 ? 0 : (count + unit - 1) / unit; }

// What a program writes and a verify compares: the image up to the part's size.
int LimitedCount(const TransferJob& job) { return std::min(job.limit, static_cast<int>(job.data.size())); }

// Waits while the chip reports busy, counting the polls in `polls`. False when the status
// byte did not come or the chip stayed busy beyond the limit.
bool WaitReady(SerialLink& link, int* polls) {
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
int ReadLoop(TransferJob& job, int count, Take take) {
  SerialLink& link = job.link;
  spi::Transaction(link, kLooseFrame).Close();
  spi::Transaction read(link, kFastReadFrame);
  read.Open();
  if (!read.Write({at26::kFastRead, 0x00, 0x00, 0x00, 0x00})) return ResultLinkError;
  for (int k = 0; k * at26::kReadChunk < count; ++k) {
    const int offset = k * at26::kReadChunk;
    const int n = std::min(at26::kReadChunk, count - offset);
    if (!read.ReadBlock(n, [&](int i, uint8_t value) { take(offset + i, value); })) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return read.Close() ? ResultOk : ResultLinkError;
}

}  // namespace

int ReadAt26Status(SerialLink& link) {
  // A missing acknowledgement does not end the read: only the status byte matters.
  spi::Transaction t(link, kLooseFrame);
  t.Close();
  t.Open();
  t.Write({at26::kReadStatus});
  const int status = t.Read(1)[0];
  t.Close();
  return status < 0 ? at26::kNoStatus : status;
}

bool ReadAt26Id(SerialLink& link, std::array<int, 3>& id) {
  id = {0xFF, 0xFF, 0xFF};
  // A status read first; its value is not used.
  ReadAt26Status(link);
  // The chip is selected twice before the command; no answer here ends the routine.
  spi::Transaction t(link, kLooseFrame);
  t.Close();
  t.Open();
  t.Close();
  t.Open();
  t.Write({at26::kReadId});
  // The fourth byte is read but is not part of the identification.
  const std::vector<int> bytes = t.Read(4);
  t.Close();
  bool all = true;
  for (size_t i = 0; i < id.size(); ++i) {
    if (bytes[i] < 0) {
      all = false;
    } else {
      id[i] = bytes[i];
    }
  }
  return all;
}

bool StartAt26ChipErase(SerialLink& link) {
  // The answers of the first three steps are read but tell nothing.
  spi::Transaction unprotect(link, kLooseFrame);
  unprotect.Close();
  unprotect.Open();
  unprotect.Write({at26::kWriteEnable});
  unprotect.Close();
  unprotect.Open();
  unprotect.Write({at26::kWriteStatus, 0x00});  // no sector protected
  unprotect.Close();
  unprotect.Open();
  ReadAt26Status(link);

  spi::Transaction enable(link, kCheckedFrame);
  enable.Close();
  enable.Open();
  if (!enable.Write({at26::kWriteEnable})) return false;
  // The chip stays selected: the release ends the command once the erase had its time.
  spi::Transaction erase(link, kCheckedFrame);
  erase.Close();
  erase.Open();
  return erase.Write({at26::kChipErase});
}

void EndAt26ChipErase(SerialLink& link) { spi::Transaction(link, kLooseFrame).Close(); }

int ProgramAt26(TransferJob& job) {
  SerialLink& link = job.link;
  const int count = LimitedCount(job);
  const int pageSize = job.device.pageSize;
  const int pages = Ceiling(count, pageSize);
  job.progress.BeginProgress(pages, LookupMessage(msg::kProgressProgram), LookupMessage(msg::kProgrammingFlash));
  spi::Transaction(link, kLooseFrame).Close();
  link.Pause(100);

  const std::vector<uint8_t> padding(static_cast<size_t>(pageSize), 0xFF);
  std::vector<std::span<const uint8_t>> pieces;
  // A page that had to wait more than a few polls for the chip is written once more, the
  // last page too; a page written the second time is not repeated again.
  bool again = false;
  for (int k = 0; k < pages || again;) {
    if (again) --k;
    const bool rewrite = again;
    int busyPolls = 0;
    const int offset = k * pageSize;
    const int n = std::min(pageSize, count - offset);

    spi::Transaction enable(link, kEnableFrame);
    enable.Open();
    enable.Write({at26::kWriteEnable});
    if (!enable.Close()) return ResultLinkError;
    if (!WaitReady(link, &busyPolls)) return ResultLinkError;

    spi::Transaction page(link, kPageFrame);
    if (!page.Open()) return ResultLinkError;
    link.Pause(1);
    // The command, then the page in sends of kWriteChunk bytes, the last page padded with 0xFF.
    const uint8_t command[4] = {at26::kProgram, Byte(offset >> 16), Byte(offset >> 8), Byte(offset)};
    pieces.assign({std::span<const uint8_t>(command)});
    for (int sent = 0; sent < n; sent += at26::kWriteChunk) {
      pieces.push_back(std::span<const uint8_t>(job.data).subspan(static_cast<size_t>(offset + sent),
                                                                  static_cast<size_t>(std::min(at26::kWriteChunk, n - sent))));
    }
    if (n < pageSize) pieces.push_back(std::span<const uint8_t>(padding).first(static_cast<size_t>(pageSize - n)));
    const bool written = page.WritePieces(pieces);
    std::fill_n(job.marks.begin() + offset, n, ImageMark::Programmed);
    if (!written || !page.Close()) return ResultLinkError;

    link.Pause(1);
    if (!WaitReady(link, nullptr)) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
    again = !rewrite && busyPolls > at26::kBusyPollsBeforeRewrite;
    ++k;
  }
  return ResultOk;
}

int ReadAt26(TransferJob& job) {
  const int count = static_cast<int>(job.data.size());
  job.progress.BeginProgress(Ceiling(count, at26::kReadChunk), LookupMessage(msg::kProgressRead), LookupMessage(msg::kReadingFlash));
  return ReadLoop(job, count, [&job](int a, uint8_t value) { StoreByte(job, a, value); });
}

int VerifyAt26(TransferJob& job) {
  const int count = LimitedCount(job);
  if (job.allEqual != nullptr) *job.allEqual = true;
  // The verify shows the read's texts.
  job.progress.BeginProgress(Ceiling(count, at26::kReadChunk), LookupMessage(msg::kProgressRead), LookupMessage(msg::kReadingFlash));
  const int result = ReadLoop(job, count, [&job](int a, uint8_t value) { VerifyByte(job, a, value); });
  if (result == ResultOk) MarkBeyond(job, count);
  return result;
}

// Connected as an AVR part is: reset, the strobe wait and the board's synchronised enable.
const WireKind kAt26Wire{
    .entry = ProgrammingEntry::ResetAndSync,
    .programmingEnable = avr::ProgrammingEnableUnsynchronised(),
    .sckBits = 0,
    .instructionSetCode = 0,
};

}  // namespace torvu

#include "link/parts/at25.h"

#include <algorithm>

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

// Every AT25 command: the board's select, one write command a byte, the release; the board
// answers each with CR.
constexpr spi::Frame kAt25{};

uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

int Ceiling(int count, int unit) { return unit <= 0 ? 0 : (count + unit - 1) / unit; }

// What a program writes and a verify compares: the image up to the part's size. Reading on
// past the end of the part would read its start again and report differences that are not
// there.
int LimitedCount(const TransferJob& job) { return std::min(job.limit, static_cast<int>(job.data.size())); }

// A command without data (write enable, write disable).
bool Command(SerialLink& link, uint8_t opcode) { return spi::Transact(link, kAt25, {opcode}, 0).has_value(); }

// The select and release pulse that starts every AT25 transfer.
bool Wake(SerialLink& link) {
  spi::Transaction pulse(link, kAt25);
  if (!pulse.Open()) return false;
  link.Pause(5);
  if (!pulse.Close()) return false;
  link.Pause(5);
  return true;
}

// The end of every AT25 transfer: the board leaves programming mode.
bool Finish(SerialLink& link) {
  link.Pause(150);
  bool ok = true;
  spi::Ask(link, {board::kLeaveProgramming}, spi::kCr, 0, ok);
  return ok;
}

// Reads `count` bytes page by page and hands each to `take`. A byte that does not come ends
// its page: the rest of the page keeps what it had.
template <typename Take>
int ReadLoop(TransferJob& job, int count, Take take) {
  SerialLink& link = job.link;
  const int pageSize = job.device.pageSize;
  if (!Wake(link)) return ResultLinkError;
  for (int k = 0; k * pageSize < count; ++k) {
    const int offset = k * pageSize;
    const int n = std::min(pageSize, count - offset);
    spi::Transaction page(link, kAt25);
    if (!page.Open() || !page.Write({at25::kRead, Byte(offset >> 8), Byte(offset)})) return ResultLinkError;
    const std::vector<int> bytes = page.Read(n);
    for (int i = 0; i < n && bytes[static_cast<size_t>(i)] >= 0; ++i) {
      take(offset + i, static_cast<uint8_t>(bytes[static_cast<size_t>(i)]));
    }
    if (!page.Close()) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return Finish(link) ? ResultOk : ResultLinkError;
}

}  // namespace

int ProgramAt25(TransferJob& job) {
  SerialLink& link = job.link;
  const int count = LimitedCount(job);
  const int pageSize = job.device.pageSize;
  job.progress.BeginProgress(Ceiling(count, pageSize), LookupMessage(msg::kProgressProgram), LookupMessage(msg::kProgrammingEeprom));
  if (!Wake(link)) return ResultLinkError;
  // No status polling between pages: the next page starts once the last one is acknowledged.
  for (int k = 0; k * pageSize < count; ++k) {
    const int offset = k * pageSize;
    const int n = std::min(pageSize, count - offset);
    // A page the part holds already is left as it is (and holds what the image asks).
    if (job.held.size() >= static_cast<size_t>(offset + n) &&
        std::equal(job.held.begin() + offset, job.held.begin() + offset + n, job.data.begin() + offset)) {
      std::fill_n(job.marks.begin() + offset, n, ImageMark::Programmed);
      job.progress.StepProgress(k);
      continue;
    }
    if (!Command(link, at25::kWriteEnable)) return ResultLinkError;
    spi::Transaction page(link, kAt25);
    if (!page.Open() || !page.Write({at25::kWrite, Byte(offset >> 8), Byte(offset)})) return ResultLinkError;
    // A byte counts as programmed once the board acknowledged it.
    for (int i = offset; i < offset + n; ++i) {
      if (!page.Write({job.data[static_cast<size_t>(i)]})) return ResultLinkError;
      job.marks[static_cast<size_t>(i)] = ImageMark::Programmed;
    }
    if (!page.Close()) return ResultLinkError;
    if (!Command(link, at25::kWriteDisable)) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return Finish(link) ? ResultOk : ResultLinkError;
}

int ReadAt25(TransferJob& job) {
  const int count = static_cast<int>(job.data.size());
  job.progress.BeginProgress(Ceiling(count, job.device.pageSize), LookupMessage(msg::kProgressRead), LookupMessage(msg::kReadingEeprom));
  return ReadLoop(job, count, [&job](int a, uint8_t value) { StoreByte(job, a, value); });
}

int VerifyAt25(TransferJob& job) {
  const int count = LimitedCount(job);
  if (job.allEqual != nullptr) *job.allEqual = true;
  job.progress.BeginProgress(Ceiling(count, job.device.pageSize), LookupMessage(msg::kProgressVerify), LookupMessage(msg::kVerifyingEeprom));
  const int result = ReadLoop(job, count, [&job](int a, uint8_t value) { VerifyByte(job, a, value); });
  if (result == ResultOk) MarkBeyond(job, count);
  return result;
}

// The board's reset-enable and the three-byte enable.
const WireKind kAt25Wire{
    .entry = ProgrammingEntry::EnableInstruction,
    .programmingEnable = at25::ProgrammingEnable(),
    .sckBits = 0,
    .instructionSetCode = 10,
};

}  // namespace torvu

#include "link/parts/at45.h"

#include <algorithm>
#include <vector>

#include "app/message_ids.h"
#include "app/messages.h"
#include "devices/device_catalogue.h"
#include "link/avr_commands.h"
#include "link/board_protocol.h"
#include "link/parts/wire_kind.h"
#include "link/serial_link.h"
#include "link/spi_transaction.h"

namespace torvu {

namespace {

// The chip needs this long around the steps of a status read and the page-size command.
constexpr int kStatusWaitMs = 15;
// Between loading the buffer and programming the page.
constexpr int kBufferWaitMs = 5;
// Per block of eight pages erased: after the command, and after the release.
constexpr int kBlockEraseWaitMs = 20;
constexpr int kBlockReleaseWaitMs = 50;
// Before the identification bytes are read.
constexpr int kIdWaitMs = 30;
// Between the sector lockdown bytes.
constexpr int kLockdownWaitMs = 5;
// After the status read that ends connecting.
constexpr int kConnectStatusWaitMs = 15;

// The DataFlash select and release; every answer CR. The commands go as write-block commands,
// or (kBytesFrame) one write command a byte.
constexpr spi::Frame kBlockFrame{.select = board::kDfSelect, .release = board::kDfRelease, .blockWrite = true};
constexpr spi::Frame kBytesFrame{.select = board::kDfSelect, .release = board::kDfRelease};
// The blank check's continuous read, with the other select and release commands.
constexpr spi::Frame kAltBlockFrame{.select = board::kDfSelectAlt, .release = board::kDfReleaseAlt, .blockWrite = true};
// The page-size command: each byte is given time before its answer.
constexpr spi::Frame kPageSizeFrame{.select = board::kDfSelect, .release = board::kDfRelease, .writeWaitMs = kStatusWaitMs};
// The identification and the sector lockdown read: an answer that does not come at all ends
// the routine (the board is gone, and waiting out every remaining answer would only keep the
// person waiting); what the answers are is not judged.
constexpr spi::Frame kAskFrame{.select = board::kDfSelect,
                               .release = board::kDfRelease,
                               .selectAnswer = spi::kCame,
                               .writeAnswer = spi::kCame,
                               .readAnswer = spi::kCame,
                               .releaseAnswer = spi::kCame};
constexpr spi::Frame kLockdownFrame{.select = board::kDfSelect,
                                    .release = board::kDfRelease,
                                    .selectAnswer = spi::kCame,
                                    .writeAnswer = spi::kCame,
                                    .readAnswer = spi::kCame,
                                    .releaseAnswer = spi::kCame,
                                    .readWaitMs = kLockdownWaitMs};

// How each way reads the status register: the frame, whether the chip is released first, and
// the waits of its own.
struct StatusWay {
  spi::Frame frame;
  bool releaseFirst = true;  // a release, then kStatusWaitMs, before the select
  int beforeReadMs = 0;      // between the command's answer and the read
  int beforeReleaseMs = 0;   // between the status byte and the release
  bool releaseAnsweredTwice = false;  // the release may be answered with dataflash::kReleaseExtra and one more byte
};

StatusWay WayOf(At45StatusRead way) {
  constexpr spi::Frame kPlain{.select = board::kDfSelect,
                              .release = board::kDfRelease,
                              .readAnswer = spi::kCame,
                              .writeWaitMs = kStatusWaitMs,
                              .readWaitMs = kStatusWaitMs};
  switch (way) {
    case At45StatusRead::Plain: return {.frame = kPlain};
    case At45StatusRead::Settled: {
      spi::Frame settled = kPlain;
      settled.releaseWaitMs = kStatusWaitMs;
      return {.frame = settled, .beforeReleaseMs = kStatusWaitMs};
    }
    case At45StatusRead::Identify:
      // The answers are read but not judged; only the status byte must come.
      return {.frame = {.select = board::kDfSelect,
                        .release = board::kDfRelease,
                        .selectAnswer = spi::kAny,
                        .writeAnswer = spi::kAny,
                        .readAnswer = spi::kCame,
                        .releaseAnswer = spi::kAny,
                        .writeWaitMs = kStatusWaitMs,
                        .readWaitMs = kStatusWaitMs},
              .releaseAnsweredTwice = true};
    case At45StatusRead::Connect:
      // Every answer must come; the select and release must go out.
      return {.frame = {.select = board::kDfSelectAlt,
                        .release = board::kDfReleaseAlt,
                        .selectAnswer = spi::kSent,
                        .writeAnswer = spi::kCame,
                        .readAnswer = spi::kCame,
                        .releaseAnswer = spi::kSent,
                        .selectWaitMs = kConnectStatusWaitMs},
              .releaseFirst = false,
              .beforeReadMs = kConnectStatusWaitMs};
  }
  return {};
}

uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

int Ceiling(int count, int unit) { return unit <= 0 ? 0 : (count + unit - 1) / unit; }

// Releases the chip, with nothing selected before.
bool Release(SerialLink& link, const spi::Frame& frame) { return spi::Transaction(link, frame).Close(); }

// The page-by-page read of the continuous array read already started; every byte to `take`.
template <typename Take>
int ReadPages(TransferJob& job, spi::Transaction& read, int count, int pageSize, Take take) {
  for (int k = 0; k * pageSize < count; ++k) {
    const int offset = k * pageSize;
    const int n = std::min(pageSize, count - offset);
    if (!read.ReadBlock(n, [&](int i, uint8_t value) { take(offset + i, value); })) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return ResultOk;
}

}  // namespace

int ReadAt45Status(SerialLink& link, At45StatusRead way) {
  const StatusWay w = WayOf(way);
  spi::Transaction t(link, w.frame);
  if (w.releaseFirst) {
    if (!t.Close()) return -1;
    link.Pause(kStatusWaitMs);
  }
  if (!t.Open() || !t.Write({dataflash::kStatusRead})) return -1;
  link.Pause(w.beforeReadMs);
  const int status = t.Read(1)[0];
  if (!t.ok()) return -1;
  link.Pause(w.beforeReleaseMs);
  if (!t.Close()) return -1;
  if (w.releaseAnsweredTwice && t.lastAnswer() == dataflash::kReleaseExtra) link.ReceiveByte();
  return status;
}

DataFlashGeometry GeometryOf(const DeviceRecord& device, int status) {
  DataFlashGeometry g;
  g.binaryPages = (status & dataflash::kStatusBinaryPages) != 0;
  g.pages = device.pageSize == 0 ? 0 : device.flashSize / device.pageSize;
  // A binary page drops the eight spare bytes of every 256.
  g.pageSize = g.binaryPages ? device.pageSize / 256 * 256 : device.pageSize;
  g.shift = g.binaryPages ? device.pageAddressShift - 1 : device.pageAddressShift;
  return g;
}

std::array<uint8_t, 3> PageAddress(int page, int shift) {
  const int shifted = page << shift;
  return {Byte(shifted >> 8), Byte(shifted), 0x00};
}

int ProgramAt45(TransferJob& job) {
  SerialLink& link = job.link;
  const int status = ReadAt45Status(link, At45StatusRead::Settled);
  if (status < 0) return ResultLinkError;
  const DataFlashGeometry g = GeometryOf(job.device, status);
  // In binary page mode the array is smaller than the catalogue's size: what lies beyond it
  // would wrap onto the first pages.
  const int count = std::min({job.limit, static_cast<int>(job.data.size()), g.arrayBytes()});
  const int pageWait = PageWriteWait(job.device, job.delays);
  job.progress.BeginProgress(Ceiling(count, g.pageSize), LookupMessage(msg::kProgressProgram), LookupMessage(msg::kProgrammingFlash));
  if (!Release(link, kBlockFrame)) return ResultLinkError;

  // A whole page (the last one padded with 0xFF) goes in one write.
  std::vector<uint8_t> page(static_cast<size_t>(g.pageSize));
  for (int k = 0; k * g.pageSize < count; ++k) {
    const int offset = k * g.pageSize;
    const int n = std::min(g.pageSize, count - offset);
    spi::Transaction load(link, kBlockFrame);
    if (!load.Open() || !load.Write({dataflash::kWriteBuffer1, 0x00, 0x00, 0x00})) return ResultLinkError;
    std::fill(std::copy_n(job.data.begin() + offset, n, page.begin()), page.end(), uint8_t{0xFF});
    const bool loaded = load.Write(page);
    std::fill_n(job.marks.begin() + offset, n, ImageMark::Programmed);
    if (!loaded || !load.Close()) return ResultLinkError;
    link.Pause(kBufferWaitMs);

    const auto address = PageAddress(k, g.shift);
    spi::Transaction store(link, kBlockFrame);
    store.Open();
    store.Write({dataflash::kBuffer1ToPage, address[0], address[1], address[2]});
    if (!store.Close()) return ResultLinkError;
    link.Pause(pageWait);
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return ResultOk;
}

int ReadAt45(TransferJob& job) {
  SerialLink& link = job.link;
  const int status = ReadAt45Status(link, At45StatusRead::Plain);
  if (status < 0) return ResultLinkError;
  const DataFlashGeometry g = GeometryOf(job.device, status);
  // The continuous read wraps at the end of the array; bytes beyond it keep what they had.
  const int count = std::min(static_cast<int>(job.data.size()), g.arrayBytes());
  job.progress.BeginProgress(Ceiling(count, g.pageSize), LookupMessage(msg::kProgressRead), LookupMessage(msg::kReadingFlash));
  spi::Transaction read(link, kBytesFrame);
  read.Close();
  read.Open();
  if (!read.Write({dataflash::kContinuousRead, 0x00, 0x00, 0x00})) return ResultLinkError;
  // Above 115200 baud the board acknowledges the read command once more.
  if (link.baudRate() > board::kBaudRates[1] && !read.Expect(board::kCr)) return ResultLinkError;
  const int result = ReadPages(job, read, count, g.pageSize, [&job](int a, uint8_t value) { StoreByte(job, a, value); });
  if (result != ResultOk) return result;
  return read.Close() ? ResultOk : ResultLinkError;
}

int VerifyAt45(TransferJob& job) {
  SerialLink& link = job.link;
  if (job.allEqual != nullptr) *job.allEqual = true;
  const int status = ReadAt45Status(link, At45StatusRead::Settled);
  if (status < 0) return ResultLinkError;
  const DataFlashGeometry g = GeometryOf(job.device, status);
  const int count = std::min({job.limit, static_cast<int>(job.data.size()), g.arrayBytes()});
  job.progress.BeginProgress(Ceiling(count, g.pageSize), LookupMessage(msg::kProgressVerify), LookupMessage(msg::kVerifyingFlash));
  spi::Transaction read(link, kBlockFrame);
  read.Close();
  read.Open();
  if (!read.Write({dataflash::kContinuousRead, 0x00, 0x00, 0x00})) return ResultLinkError;
  // The chip stays selected: disconnecting ends the read.
  const int result = ReadPages(job, read, count, g.pageSize, [&job](int a, uint8_t value) { VerifyByte(job, a, value); });
  if (result == ResultOk) MarkBeyond(job, count);
  return result;
}

int BlankCheckAt45(TransferJob& job) {
  SerialLink& link = job.link;
  const DeviceRecord& device = job.device;
  const int pages = Ceiling(device.flashSize, device.pageSize);
  const int status = ReadAt45Status(link, At45StatusRead::Settled);
  if (status < 0) return ResultLinkError;
  const DataFlashGeometry g = GeometryOf(device, status);
  const int chunk = g.pageSize;
  // Pages are counted with the catalogue's size but read in chunks of the page size in force,
  // and never past the end of the array.
  const int total = std::min(device.flashSize, pages * chunk);
  job.progress.BeginProgress(pages, LookupMessage(msg::kProgressBlankCheck), LookupMessage(msg::kCheckingFlash));
  spi::Transaction read(link, kAltBlockFrame);
  read.Close();
  read.Open();
  if (!read.Write({dataflash::kContinuousReadAlt, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})) return ResultLinkError;
  for (int k = 0; k < pages; ++k) {
    const int n = k == pages - 1 ? total - k * chunk : chunk;
    bool notBlank = false;
    const bool closed = read.ReadBlock(n, [&notBlank](int, uint8_t value) { notBlank = notBlank || value != 0xFF; });
    // Data seen counts even when the closing CR is missing.
    if (!closed) return notBlank ? ResultRefused : ResultLinkError;
    if (notBlank) return ResultRefused;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return ResultOk;
}

int EraseAt45(SerialLink& link, TransferProgress& progress, int totalBytes, int pageSize, int addressShift) {
  const int pages = Ceiling(totalBytes, pageSize);
  const int status = ReadAt45Status(link, At45StatusRead::Plain);
  if (status < 0) return ResultLinkError;
  // Page addresses are one bit narrower in binary page mode.
  if ((status & dataflash::kStatusBinaryPages) != 0) --addressShift;
  progress.BeginProgress(pages, LookupMessage(msg::kProgressErase), LookupMessage(msg::kErasingDevice));
  if (!Release(link, kAltBlockFrame)) return ResultLinkError;
  for (int p = 0; p < pages; p += dataflash::kPagesPerBlock) {
    const auto address = PageAddress(p, addressShift);
    spi::Transaction erase(link, kBlockFrame);
    if (!erase.Open() || !erase.Write({dataflash::kBlockErase, address[0], address[1], address[2]})) {
      return ResultLinkError;
    }
    link.Pause(kBlockEraseWaitMs);
    if (!erase.Close()) return ResultLinkError;
    link.Pause(kBlockReleaseWaitMs);
    if (progress.cancelRequested()) return ResultCancelled;
    progress.StepProgress(p);
  }
  return ResultOk;
}

BinaryPageOutcome SetBinaryPageSize(SerialLink& link) {
  spi::Transaction command(link, kPageSizeFrame);
  if (!command.Close()) return BinaryPageOutcome::FirstReleaseFailed;
  link.Pause(kStatusWaitMs);
  if (!command.Open() || !command.Write(dataflash::kBinaryPageSize)) return BinaryPageOutcome::CommandFailed;
  if (!command.Close()) return BinaryPageOutcome::FinalReleaseFailed;
  return BinaryPageOutcome::Done;
}

bool ReadAt45Id(SerialLink& link, int& status, std::array<int, 3>& id) {
  id = {0xFF, 0xFF, 0xFF};
  status = ReadAt45Status(link, At45StatusRead::Identify);
  if (status < 0) return false;

  spi::Transaction identify(link, kAskFrame);
  identify.Open();
  identify.Write({dataflash::kReadId});
  link.Pause(kIdWaitMs);
  // The fourth byte is read but is not part of the identification.
  const std::vector<int> bytes = identify.Read(4);
  identify.Close();
  for (size_t i = 0; i < id.size(); ++i) {
    if (bytes[i] >= 0) id[i] = bytes[i];
  }
  if (!identify.ok()) return true;

  // The sector lockdown register is read as well; its bytes are not used.
  spi::Transaction lockdown(link, kLockdownFrame);
  lockdown.Open();
  lockdown.Write({dataflash::kSectorLockdownRead, 0x00, 0x00, 0x00});
  lockdown.Read(dataflash::kSectorLockdownBytes);
  lockdown.Close();
  return true;
}

// Never reset: connecting ends with the DataFlash's own link parameters and a status read.
const WireKind kAt45Wire{
    .entry = ProgrammingEntry::DataFlash,
    .programmingEnable = InstructionBlock{},
    .sckBits = 0,
    .instructionSetCode = 0,
};

}  // namespace torvu

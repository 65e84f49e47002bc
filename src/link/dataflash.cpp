#include "link/dataflash.h"

#include <algorithm>
#include <vector>

#include "app/messages.h"
#include "devices/device_catalogue.h"
#include "link/avr_commands.h"
#include "link/board_protocol.h"
#include "link/serial_link.h"
#include "link/serial_memories.h"
#include "app/message_ids.h"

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

uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

int Ceiling(int count, int unit) { return unit <= 0 ? 0 : (count + unit - 1) / unit; }

// A command followed by CR: its bytes in one write, then a reply that must be CR.
bool Cr(SerialLink& link, std::initializer_list<uint8_t> bytes) { return spi::SendThenCr(link, bytes); }

// The status read; -1 when one of its exchanges failed.
int StatusRead(SerialLink& link, bool settle) {
  if (!Cr(link, {board::kDfRelease})) return -1;
  link.Pause(kStatusWaitMs);
  if (!Cr(link, {board::kDfSelect})) return -1;
  const uint8_t command[2] = {board::kSpiWrite, dataflash::kStatusRead};
  link.SendBlock(command, sizeof command);
  link.Pause(kStatusWaitMs);
  if (link.ReceiveByte() != board::kCr) return -1;
  link.SendByte(board::kSpiRead);
  link.Pause(kStatusWaitMs);
  const int status = link.ReceiveByte();
  if (status < 0) return -1;
  if (settle) link.Pause(kStatusWaitMs);
  link.SendByte(board::kDfRelease);
  if (settle) link.Pause(kStatusWaitMs);
  if (link.ReceiveByte() != board::kCr) return -1;
  return status;
}

// The page-by-page read of the continuous array read already started; every byte to `take`.
template <typename Take>
int ReadPages(TransferJob& job, int count, int pageSize, Take take) {
  SerialLink& link = job.link;
  for (int k = 0; k * pageSize < count; ++k) {
    const int offset = k * pageSize;
    const int n = std::min(pageSize, count - offset);
    spi::ReadBlock(link, n, [&](int i, uint8_t value) { take(offset + i, value); });
    if (link.ReceiveByte() != board::kCr) return ResultLinkError;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return ResultOk;
}

}  // namespace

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

int ReadAt45Status(SerialLink& link, bool settle) { return StatusRead(link, settle); }

int ProgramAt45(TransferJob& job) {
  SerialLink& link = job.link;
  const int status = StatusRead(link, true);
  if (status < 0) return ResultLinkError;
  const DataFlashGeometry g = GeometryOf(job.device, status);
  // In binary page mode the array is smaller than the catalogue's size: what lies beyond it
  // would wrap onto the first pages.
  const int count = std::min({job.limit, static_cast<int>(job.data.size()), g.arrayBytes()});
  const int pageWait = PageWriteWait(job.device, job.delays);
  job.progress.BeginProgress(Ceiling(count, g.pageSize), LookupMessage(msg::kProgressProgram), LookupMessage(msg::kProgrammingFlash));
  if (!Cr(link, {board::kDfRelease})) return ResultLinkError;

  // The write-block command, its count and a whole page (the last one padded with 0xFF), in
  // one write.
  std::vector<uint8_t> block(3 + static_cast<size_t>(g.pageSize));
  block[0] = board::kSpiWriteBlock;
  block[1] = Byte(g.pageSize >> 8);
  block[2] = Byte(g.pageSize);
  for (int k = 0; k * g.pageSize < count; ++k) {
    const int offset = k * g.pageSize;
    const int n = std::min(g.pageSize, count - offset);
    if (!Cr(link, {board::kDfSelect})) return ResultLinkError;
    if (!Cr(link, {board::kSpiWriteBlock, 0x00, 0x04, dataflash::kWriteBuffer1, 0x00, 0x00, 0x00})) {
      return ResultLinkError;
    }
    std::fill(std::copy_n(job.data.begin() + offset, n, block.begin() + 3), block.end(), uint8_t{0xFF});
    link.SendBlock(block.data(), block.size());
    std::fill_n(job.marks.begin() + offset, n, ImageMark::Programmed);
    if (link.ReceiveByte() != board::kCr) return ResultLinkError;
    if (!Cr(link, {board::kDfRelease})) return ResultLinkError;
    link.Pause(kBufferWaitMs);

    const auto address = PageAddress(k, g.shift);
    if (!Cr(link, {board::kDfSelect})) return ResultLinkError;
    if (!Cr(link, {board::kSpiWriteBlock, 0x00, 0x04, dataflash::kBuffer1ToPage, address[0], address[1],
                   address[2]})) {
      return ResultLinkError;
    }
    if (!Cr(link, {board::kDfRelease})) return ResultLinkError;
    link.Pause(pageWait);
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return ResultOk;
}

int ReadAt45(TransferJob& job) {
  SerialLink& link = job.link;
  const int status = StatusRead(link, false);
  if (status < 0) return ResultLinkError;
  const DataFlashGeometry g = GeometryOf(job.device, status);
  // The continuous read wraps at the end of the array; bytes beyond it keep what they had.
  const int count = std::min(static_cast<int>(job.data.size()), g.arrayBytes());
  job.progress.BeginProgress(Ceiling(count, g.pageSize), LookupMessage(msg::kProgressRead), LookupMessage(msg::kReadingFlash));
  if (!Cr(link, {board::kDfRelease}) || !Cr(link, {board::kDfSelect})) return ResultLinkError;
  for (uint8_t b : {dataflash::kContinuousRead, uint8_t{0x00}, uint8_t{0x00}, uint8_t{0x00}}) {
    if (!Cr(link, {board::kSpiWrite, b})) return ResultLinkError;
  }
  // Above 115200 baud the board acknowledges the read command once more.
  if (link.baudRate() > board::kBaudRates[1] && link.ReceiveByte() != board::kCr) return ResultLinkError;
  const int result = ReadPages(job, count, g.pageSize, [&job](int a, uint8_t value) { StoreByte(job, a, value); });
  if (result != ResultOk) return result;
  return Cr(link, {board::kDfRelease}) ? ResultOk : ResultLinkError;
}

int VerifyAt45(TransferJob& job) {
  SerialLink& link = job.link;
  if (job.allEqual != nullptr) *job.allEqual = true;
  const int status = StatusRead(link, true);
  if (status < 0) return ResultLinkError;
  const DataFlashGeometry g = GeometryOf(job.device, status);
  const int count = std::min({job.limit, static_cast<int>(job.data.size()), g.arrayBytes()});
  job.progress.BeginProgress(Ceiling(count, g.pageSize), LookupMessage(msg::kProgressVerify), LookupMessage(msg::kVerifyingFlash));
  if (!Cr(link, {board::kDfRelease}) || !Cr(link, {board::kDfSelect})) return ResultLinkError;
  if (!Cr(link, {board::kSpiWriteBlock, 0x00, 0x04, dataflash::kContinuousRead, 0x00, 0x00, 0x00})) {
    return ResultLinkError;
  }
  // The chip stays selected: disconnecting ends the read.
  const int result = ReadPages(job, count, g.pageSize, [&job](int a, uint8_t value) { VerifyByte(job, a, value); });
  if (result == ResultOk) MarkBeyond(job, count);
  return result;
}

int BlankCheckAt45(TransferJob& job) {
  SerialLink& link = job.link;
  const DeviceRecord& device = job.device;
  const int pages = Ceiling(device.flashSize, device.pageSize);
  const int status = StatusRead(link, true);
  if (status < 0) return ResultLinkError;
  const DataFlashGeometry g = GeometryOf(device, status);
  const int chunk = g.pageSize;
  // Pages are counted with the catalogue's size but read in chunks of the page size in force,
  // and never past the end of the array.
  const int total = std::min(device.flashSize, pages * chunk);
  job.progress.BeginProgress(pages, LookupMessage(msg::kProgressBlankCheck), LookupMessage(msg::kCheckingFlash));
  if (!Cr(link, {board::kDfReleaseAlt}) || !Cr(link, {board::kDfSelectAlt})) return ResultLinkError;
  if (!Cr(link, {board::kSpiWriteBlock, 0x00, 0x08, dataflash::kContinuousReadAlt, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00})) {
    return ResultLinkError;
  }
  for (int k = 0; k < pages; ++k) {
    const int n = k == pages - 1 ? total - k * chunk : chunk;
    bool notBlank = false;
    spi::ReadBlock(link, n, [&notBlank](int, uint8_t value) { notBlank = notBlank || value != 0xFF; });
    // Data seen counts even when the closing CR is missing.
    if (link.ReceiveByte() != board::kCr) return notBlank ? ResultRefused : ResultLinkError;
    if (notBlank) return ResultRefused;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.progress.StepProgress(k);
  }
  return ResultOk;
}

int EraseAt45(SerialLink& link, TransferProgress& progress, int totalBytes, int pageSize, int addressShift) {
  const int pages = Ceiling(totalBytes, pageSize);
  const int status = StatusRead(link, false);
  if (status < 0) return ResultLinkError;
  // Page addresses are one bit narrower in binary page mode.
  if ((status & dataflash::kStatusBinaryPages) != 0) --addressShift;
  progress.BeginProgress(pages, LookupMessage(msg::kProgressErase), LookupMessage(msg::kErasingDevice));
  if (!Cr(link, {board::kDfReleaseAlt})) return ResultLinkError;
  for (int p = 0; p < pages; p += dataflash::kPagesPerBlock) {
    const auto address = PageAddress(p, addressShift);
    if (!Cr(link, {board::kDfSelect})) return ResultLinkError;
    if (!Cr(link, {board::kSpiWriteBlock, 0x00, 0x04, dataflash::kBlockErase, address[0], address[1], address[2]})) {
      return ResultLinkError;
    }
    link.Pause(kBlockEraseWaitMs);
    if (!Cr(link, {board::kDfRelease})) return ResultLinkError;
    link.Pause(kBlockReleaseWaitMs);
    if (progress.cancelRequested()) return ResultCancelled;
    progress.StepProgress(p);
  }
  return ResultOk;
}

BinaryPageOutcome SetBinaryPageSize(SerialLink& link) {
  if (!Cr(link, {board::kDfRelease})) return BinaryPageOutcome::FirstReleaseFailed;
  link.Pause(kStatusWaitMs);
  if (!Cr(link, {board::kDfSelect})) return BinaryPageOutcome::CommandFailed;
  for (uint8_t b : dataflash::kBinaryPageSize) {
    const uint8_t block[2] = {board::kSpiWrite, b};
    link.SendBlock(block, sizeof block);
    link.Pause(kStatusWaitMs);
    if (link.ReceiveByte() != board::kCr) return BinaryPageOutcome::CommandFailed;
  }
  if (!Cr(link, {board::kDfRelease})) return BinaryPageOutcome::FinalReleaseFailed;
  return BinaryPageOutcome::Done;
}

bool ReadAt45Id(SerialLink& link, int& status, std::array<int, 3>& id) {
  id = {0xFF, 0xFF, 0xFF};
  // The status read, with its replies read but not judged.
  link.SendByte(board::kDfRelease);
  link.ReceiveByte();
  link.Pause(kStatusWaitMs);
  link.SendByte(board::kDfSelect);
  link.ReceiveByte();
  const uint8_t command[2] = {board::kSpiWrite, dataflash::kStatusRead};
  link.SendBlock(command, sizeof command);
  link.Pause(kStatusWaitMs);
  link.ReceiveByte();
  link.SendByte(board::kSpiRead);
  link.Pause(kStatusWaitMs);
  status = link.ReceiveByte();
  if (status < 0) return false;
  link.SendByte(board::kDfRelease);
  if (link.ReceiveByte() == dataflash::kReleaseExtra) link.ReceiveByte();

  // From here a reply that does not come at all ends the routine: the board is gone, and
  // waiting out every remaining reply would only keep the person waiting.
  bool alive = true;
  const auto ask = [&link, &alive](std::initializer_list<uint8_t> bytes, int waitMs = 0) {
    if (!alive) return -1;
    const std::vector<uint8_t> block(bytes);
    link.SendBlock(block.data(), block.size());
    link.Pause(waitMs);
    const int reply = link.ReceiveByte();
    alive = reply >= 0;
    return reply;
  };
  ask({board::kDfSelect});
  ask({board::kSpiWrite, dataflash::kReadId});
  link.Pause(kIdWaitMs);
  for (int i = 0; i < 4; ++i) {
    const int reply = ask({board::kSpiRead});
    if (i < 3 && reply >= 0) id[static_cast<size_t>(i)] = reply;
  }
  ask({board::kDfRelease});

  // The sector lockdown register is read as well; its bytes are not used.
  ask({board::kDfSelect});
  for (uint8_t b : {dataflash::kSectorLockdownRead, uint8_t{0x00}, uint8_t{0x00}, uint8_t{0x00}}) {
    ask({board::kSpiWrite, b});
  }
  for (int i = 0; i < dataflash::kSectorLockdownBytes; ++i) ask({board::kSpiRead}, kLockdownWaitMs);
  ask({board::kDfRelease});
  return true;
}

}  // namespace torvu

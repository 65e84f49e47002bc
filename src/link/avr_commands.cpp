#include "link/avr_commands.h"

#include <algorithm>
#include <vector>

#include "app/messages.h"
#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "link/board_protocol.h"
#include "link/instructions.h"
#include "link/parts/wire_kind.h"
#include "link/serial_link.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

int Report(TransferJob& job) {
  InfoBox(job.ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionError));
  return ResultLinkError;
}

uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

// Bytes the block commands reach below one extended address.
constexpr int kExtendedAddressSpan = 1 << 17;

bool SetByteDelay(TransferJob& job, bool writing) {
  const uint8_t block[2] = {board::kSetByteDelay,
                            ByteDelayCode(job.device, job.delays, job.isFlash, writing)};
  return job.link.SendBlock(block, sizeof block) && job.link.ReceiveByte() == board::kCr;
}

// A block command, its count and its bytes, in one write: the same bytes in the same order
// as three sends, without a hand-off to the driver between them.
bool SendDataBlock(SerialLink& link, uint8_t command, const uint8_t* bytes, int count) {
  uint8_t block[2 + 255];
  if (count < 0 || count > 255) return false;  // the count is one byte
  block[0] = command;
  block[1] = static_cast<uint8_t>(count);
  std::copy_n(bytes, count, block + 2);
  return link.SendBlock(block, static_cast<size_t>(count) + 2);
}

void Mark(TransferJob& job, int offset, int count, ImageMark mark) {
  std::fill_n(job.marks.begin() + offset, count, mark);
}

// The end of a page or block written: its bytes are marked programmed, a cancel ends the run
// (false), otherwise the board's page wait is kept and the progress steps on.
bool Written(TransferJob& job, int offset, int count, int step) {
  Mark(job, offset, count, ImageMark::Programmed);
  if (job.progress.cancelRequested()) return false;
  job.link.Pause(job.boardDelays.pageWrite);
  job.progress.StepProgress(step);
  return true;
}

int ProgramPages(TransferJob& job, int total) {
  const DeviceRecord& device = job.device;
  const int pageBytes = 2 * device.pageSize;
  const int quarter = pageBytes / 4;
  job.progress.BeginProgress(total / pageBytes, LookupMessage(msg::kProgressProgram), LookupMessage(msg::kProgrammingFlash));
  for (uint8_t b : {board::kSetAddress, uint8_t{0}, uint8_t{0}}) {
    if (!job.link.SendByte(b)) return Report(job);
  }
  if (job.link.ReceiveByte() != board::kCr) return Report(job);

  std::vector<uint8_t> page(static_cast<size_t>(pageBytes));
  for (int k = 0; k * pageBytes < total; ++k) {
    const int offset = k * pageBytes;
    const int count = std::min(pageBytes, total - offset);
    std::fill(page.begin(), page.end(), 0xFF);
    std::copy_n(job.data.begin() + offset, count, page.begin());
    // An erased page is left as it is.
    const bool blank = std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0xFF; });
    if (!blank) {
      for (int q = 0; q < 4; ++q) {
        if (!SendDataBlock(job.link, job.blockCommand, page.data() + q * quarter, quarter)) return Report(job);
        const int reply = job.link.ReceiveByte();
        if (reply != board::kCr) {
          InfoBox(job.ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionError));
          return reply == board::kEsc ? ResultRefused : ResultLinkError;
        }
      }
      if (!SendInstruction(job.link, avr::LoadExtendedAddress(Byte(offset >> 17)))) return Report(job);
      job.link.ReceiveByte();  // the answer to the extended address is not needed
      if (!SendInstruction(job.link, avr::WriteProgramMemoryPage(Byte(offset >> 9), Byte(offset >> 1)))) return Report(job);
      const int reply = job.link.ReceiveByte();
      job.link.Pause(PageWriteWait(device, job.delays));
      if (reply != board::kCr) return Report(job);
    }
    if (!Written(job, offset, count, k)) return ResultCancelled;
  }
  return ResultOk;
}

int ProgramBlocks(TransferJob& job, int total) {
  job.progress.BeginProgress(total / board::kMaxBlock, LookupMessage(msg::kProgressProgram),
                             LookupMessage(job.isFlash ? msg::kProgrammingFlash : msg::kProgrammingEeprom));
  for (int k = 0; board::kMaxBlock * k < total; ++k) {
    const int offset = board::kMaxBlock * k;
    const int count = std::min(board::kMaxBlock, total - offset);
    if (!SendDataBlock(job.link, job.blockCommand, job.data.data() + offset, count)) return Report(job);
    const int reply = job.link.ReceiveByte();
    if (reply == board::kEsc) return ResultRefused;
    if (reply != board::kCr) return Report(job);
    if (!Written(job, offset, count, k)) return ResultCancelled;
  }
  return ResultOk;
}

// Reads `total` bytes in blocks at the running address and hands each block to `take`.
template <typename Take>
int ReadBlocks(TransferJob& job, int total, Take take) {
  if (!SetByteDelay(job, false)) return Report(job);
  for (int k = 0; board::kMaxBlock * k < total; ++k) {
    const int offset = board::kMaxBlock * k;
    const int count = std::min(board::kMaxBlock, total - offset);
    if (!SendInstruction(job.link, avr::LoadExtendedAddress(Byte(offset >> 17)))) return Report(job);
    job.link.ReceiveByte();
    const uint8_t request[2] = {job.blockCommand, static_cast<uint8_t>(count)};
    if (!job.link.SendBlock(request, sizeof request)) return Report(job);
    const uint8_t* bytes = job.link.ReceiveBlock(static_cast<size_t>(count));
    if (bytes == nullptr) return Report(job);
    take(offset, bytes, count);
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.link.Pause(job.boardDelays.pageRead);
    job.progress.StepProgress(k);
  }
  return ResultOk;
}

}  // namespace

uint8_t ByteDelayCode(const DeviceRecord& device, const DelayOverrides& delays, bool isFlash, bool writing) {
  if (isFlash) {
    if (delays.flashByte) return DelayCodeFromValue(delays.flashByteValue);
    return writing ? device.flashWriteDelay : device.flashReadDelay;
  }
  if (delays.eepromByte) return DelayCodeFromValue(delays.eepromByteValue);
  return writing ? device.eepromWriteDelay : device.eepromReadDelay;
}

int PageWriteWait(const DeviceRecord& device, const DelayOverrides& delays) {
  return delays.page ? delays.pageValue : device.pageDelay;
}

int ProgramAvr(TransferJob& job) {
  const int total = std::min(job.limit, static_cast<int>(job.data.size()));
  if (!SetByteDelay(job, true)) return Report(job);
  const bool paged = job.isFlash && job.device.pageSize != 0;
  return paged ? ProgramPages(job, total) : ProgramBlocks(job, total);
}

int ReadAvr(TransferJob& job) {
  const int total = static_cast<int>(job.data.size());
  job.progress.BeginProgress(total / board::kMaxBlock, LookupMessage(msg::kProgressRead), LookupMessage(job.isFlash ? msg::kReadingFlash : msg::kReadingEeprom));
  return ReadBlocks(job, total, [&job](int offset, const uint8_t* bytes, int count) {
    std::copy_n(bytes, count, job.data.begin() + offset);
    Mark(job, offset, count, ImageMark::Read);
  });
}

int VerifyAvr(TransferJob& job) {
  const int length = static_cast<int>(job.data.size());
  const int total = std::min(job.limit, length);
  job.progress.BeginProgress(total / board::kMaxBlock, LookupMessage(msg::kProgressVerify), LookupMessage(job.isFlash ? msg::kVerifyingFlash : msg::kVerifyingEeprom));
  const int result = ReadBlocks(job, total, [&job](int offset, const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) VerifyByte(job, offset + i, bytes[i]);
  });
  if (result != ResultOk) return result;
  MarkBeyond(job, total);
  return ResultOk;
}

int BlankCheckAvr(TransferJob& job) {
  const int blocks = job.device.flashSize / board::kMaxBlock;
  job.progress.BeginProgress(blocks, LookupMessage(msg::kProgressBlankCheck), LookupMessage(msg::kCheckingFlash));
  const bool wasFlash = job.isFlash;
  job.isFlash = true;
  const bool delaySet = SetByteDelay(job, false);
  job.isFlash = wasFlash;
  if (!delaySet) return Report(job);
  for (int k = 0; k < blocks; ++k) {
    // The scan starts where connecting left the running address: 0. The bits above 128 KiB
    // come from the extended address, as for the read; it changes only at those boundaries,
    // so a smaller part sees no more than the block reads.
    const int offset = k * board::kMaxBlock;
    if (offset != 0 && offset % kExtendedAddressSpan == 0) {
      if (!SendInstruction(job.link, avr::LoadExtendedAddress(Byte(offset >> 17)))) return Report(job);
      job.link.ReceiveByte();
    }
    if (!job.link.SendByte(board::kReadFlashBlock) || !job.link.SendByte(board::kMaxBlock)) return Report(job);
    const uint8_t* bytes = job.link.ReceiveBlock(board::kMaxBlock);
    if (bytes == nullptr) return Report(job);
    if (std::any_of(bytes, bytes + board::kMaxBlock, [](uint8_t b) { return b != 0xFF; })) return ResultRefused;
    if (job.progress.cancelRequested()) return ResultCancelled;
    job.link.Pause(job.boardDelays.pageRead);
    job.progress.StepProgress(k);
  }
  return ResultOk;
}

// Reset, the strobe wait and the board's synchronised enable; without synchronisation, all four
// bytes of the enable instead.
const WireKind kAvrWire{
    .entry = ProgrammingEntry::ResetAndSync,
    .programmingEnable = avr::ProgrammingEnableUnsynchronised(),
    .sckBits = 0,
    .instructionSetCode = 0,
};

}  // namespace torvu

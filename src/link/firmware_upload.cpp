#include "link/firmware_upload.h"


#include "app/messages.h"
#include "app/user_interface.h"
#include "link/board_connection.h"
#include "link/board_protocol.h"
#include "link/firmware_image.h"
#include "link/serial_link.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

int ConnectionError(FirmwareUploadJob& job) {
  InfoBox(job.ui, BoxOwner::MainWindow, LookupMessage(msg::kConnectionError));
  return ResultLinkError;
}

// After the image: take the board back to rest, then a box and the status line.
int FinalFailure(FirmwareUploadJob& job, int message) {
  job.connection.Disconnect();
  InfoBox(job.ui, BoxOwner::MainWindow, LookupMessage(message));
  job.ui.SetStatus(LookupMessage(message));
  return ResultLinkError;
}

}  // namespace

std::string FirmwareVersionText(std::span<const uint8_t, 3> tag) {
  if (tag[0] == 'M') return FormatText("10.%c%c", tag[1], tag[2]);
  return FormatText("%c.%c%c", tag[0], tag[1], tag[2]);
}

int UploadFirmware(FirmwareUploadJob& job) {
  const FirmwareUploadWaits waits = job.normalSpeed ? kNormalSpeedWaits : kReducedSpeedWaits;
  const int chunks = static_cast<int>(job.image.size() / kFirmwareChunkSize);
  job.progress.BeginProgress(chunks, LookupMessage(msg::kProgressUpdate), LookupMessage(msg::kUpdatingFirmware));

  job.link.Pause(waits.start);
  if (!job.link.SendByte(board::kStartFirmwareUpdate)) return ConnectionError(job);
  job.link.Pause(waits.start);
  const int ready = job.link.ReceiveByte();
  if (ready < 0) return ConnectionError(job);
  if (ready != board::kLoaderReady) {
    // The old firmware, not the loader, is listening: the board was not powered up afresh.
    InfoBox(job.ui, BoxOwner::MainWindow, LookupMessage(msg::kNotReadyForUpdate));
    return ResultLinkError;
  }

  for (int c = 0; c < chunks; ++c) {
    const uint8_t* chunk = job.image.data() + static_cast<std::size_t>(c) * kFirmwareChunkSize;
    // The loader takes the bytes one at a time, each written and flushed on its own.
    for (std::size_t i = 0; i < kFirmwareChunkSize; ++i) {
      if (!job.link.SendByte(chunk[i])) return ConnectionError(job);
    }
    job.link.Pause(c % 32 == 31 ? waits.everyThirtySecondChunk : waits.otherChunks);
    // One answer per chunk; its value says nothing.
    if (job.link.ReceiveByte() < 0) return ConnectionError(job);
    job.progress.StepProgress(c);
  }

  // The board restarts into the new firmware and may say something on the way: drain it
  // before the greeting, so the answer read is the answer to Hello.
  job.link.Pause(kAfterImageWaitMs);
  while (job.link.ReceiveByte() >= 0) {
  }

  job.link.Pause(kBeforeHelloWaitMs);
  if (!job.link.SendByte(board::kHello)) return FinalFailure(job, msg::kConnectionError);
  job.link.Pause(kHelloAnswerWaitMs);
  const int hello = job.link.ReceiveByte();
  if (hello == board::kHelloReady || hello == board::kHelloReadyAlt) return ResultOk;
  // '-': the loader kept control, it did not take the image. Silence or anything else is a
  // connection fault, not a refused image.
  return FinalFailure(job, hello == board::kHelloNoFirmware ? msg::kFirmwareUpdateFailed : msg::kConnectionError);
}

}  // namespace torvu

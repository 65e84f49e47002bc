// The upload of new board firmware through the board's loader. The link must be open at
// 19200 baud with nothing sent yet, on a board that was just powered so that its loader
// answers. Runs on the operation's worker and cannot be cancelled: a board left with half an
// image has no firmware.
#pragma once

#include <cstdint>
#include <span>

#include "link/transfer.h"

namespace torvu {

class BoardConnection;

// The waits of the upload, in ms, at one of the two speeds the person chooses from.
struct FirmwareUploadWaits {
  int start;        // before StartFirmwareUpdate, and again before reading its answer
  int everyThirtySecondChunk;  // after chunk c with c mod 32 = 31
  int otherChunks;  // after every other chunk
};

inline constexpr FirmwareUploadWaits kNormalSpeedWaits{15, 15, 0};
inline constexpr FirmwareUploadWaits kReducedSpeedWaits{100, 30, 5};

// Fixed waits after the image: before draining the line, and before the final Hello and
// before reading its answer.
inline constexpr int kAfterImageWaitMs = 200;
inline constexpr int kBeforeHelloWaitMs = 150;
inline constexpr int kHelloAnswerWaitMs = 50;

struct FirmwareUploadJob {
  SerialLink& link;
  BoardConnection& connection;  // takes the board back to rest after a failed greeting
  UserInterface& ui;
  TransferProgress& progress;
  std::span<const uint8_t> image;  // sent unchanged, four bytes a chunk
  bool normalSpeed = true;
};

// ResultOk when the new firmware answered the final Hello with '+' or '*', ResultLinkError
// otherwise (the person has been told: "Connection error", "Programmer is not ready to update
// firmware version..." or "Update firmware version failed.").
int UploadFirmware(FirmwareUploadJob& job);

}  // namespace torvu

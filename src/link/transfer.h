// What a memory transfer routine sees of the operation that runs it: the link, the image, the
// memory at hand, the delays to keep, and the progress display with its cancel flag.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/memory_image.h"

namespace torvu {

class SerialLink;
class UserInterface;
struct DeviceRecord;

// Results of a transfer, also the results of the operation runner.
enum : int {
  ResultOk = 0,
  ResultCancelled = 1,
  ResultNoWorker = 2,
  ResultRefused = 100,  // the board answered a write with ESC, or a blank check found data
  ResultLinkError = -1,
};

class TransferProgress {
 public:
  virtual ~TransferProgress() = default;
  virtual void BeginProgress(int totalSteps, const std::string& caption, const std::string& action) = 0;
  virtual void StepProgress(int step) = 0;
  virtual bool cancelRequested() const = 0;
};

// The project's own delay values, which take the place of the part's defaults when on.
struct DelayOverrides {
  bool flashByte = false;  // DelayByte
  int flashByteValue = 0;  // DelayByteValue
  bool eepromByte = false;  // DelayByte2
  int eepromByteValue = 0;  // DelayByteValue2
  bool page = false;        // DelayPage
  int pageValue = 0;        // DelayPageValue, ms
};

// The board settings' waits, in ms, after every block written or read.
struct BoardDelays {
  int pageRead = 0;   // Special2
  int pageWrite = 0;  // Special3
};

struct TransferJob {
  SerialLink& link;
  UserInterface& ui;
  TransferProgress& progress;
  const DeviceRecord& device;  // the part in programming mode
  std::span<uint8_t> data;
  std::span<ImageMark> marks;
  bool isFlash = true;
  uint8_t blockCommand = 0;
  int limit = 0;  // the part's memory size in bytes
  bool* allEqual = nullptr;       // verify only
  int* firstMismatch = nullptr;  // verify only: the first differing address, kept once set
  DelayOverrides delays;
  BoardDelays boardDelays;
  // Program only: what the part holds from address 0 on, read just before; a page that holds
  // the image already is not written again (the AT25, whose pages need no erase). Empty: every
  // page is written.
  std::span<const uint8_t> held;
};

// A byte read from the part: stored and marked Read.
void StoreByte(TransferJob& job, int at, uint8_t value);

// A byte read back for a verify: marked Verified when it equals the image's; otherwise marked
// Invalid, the run is no longer all equal and the first such address is kept.
void VerifyByte(TransferJob& job, int at, uint8_t value);

// The image bytes from `count` on, which the part does not have: they cannot match, but they
// are no difference either.
void MarkBeyond(TransferJob& job, int count);

}  // namespace torvu

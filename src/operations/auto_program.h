// The auto-program sequence: erase, blank check, lock and fuse bits, then the EEPROM (reload,
// program, verify, serial number), then the Flash (the same), then the lock and fuse bits if
// they are not wanted first. Each step is switched on by an option of the project; the first
// step that fails ends the run with its own status text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/fuse_model.h"
#include "operations/operation_context.h"

namespace torvu {

// Programs the project's lock, fuse and boot lock bits; true when every write was
// acknowledged. `quiet`: the unattended run, whose missing port goes to the log. `sent` gets the
// part's bytes of each lock and fuse instruction that went out.
using ProgramLockFuseStep =
    std::function<bool(const LockFuseSettings& settings, bool quiet, std::vector<uint8_t>& sent)>;

struct AutoProgramOutcome {
  bool done = false;        // ended with one of the DONE texts
  int flashBytes = 0;       // length of the Flash image that was programmed
  int eepromBytes = 0;
  // The SHA-256 (lowercase hex) of the bytes sent to each memory, serial number included, up to
  // the part's size; empty when the memory was not programmed.
  std::string flashSha256;
  std::string eepromSha256;
  // The SHA-256 of the part's bytes of the lock and fuse instructions sent, in order; empty when
  // the lock and fuse step did not run or sent nothing.
  std::string fusesSha256;
  // A serial number was counted on in the image (after its memory's steps succeeded).
  bool flashIncremented = false;
  bool eepromIncremented = false;
  // A Program step began to send an image's bytes: from then on they may be in the part. A run
  // that failed before (no board, no part, a wrong signature) wrote nothing of the images.
  bool programmingBegan = false;
  // With "only if different": the part's bytes compared with the images, those found equal
  // (not written) and those written; all 0 when the part was not compared.
  int bytesCompared = 0;
  int bytesSkipped = 0;
  int bytesWritten = 0;
  // Each step that ran and how it ended, "erase=ok blank-check=ok program-eeprom=failed".
  std::string steps;
  // The text the run ended with on the status line.
  std::string statusText;
};

// Serial numbers given from outside (a production store): each goes into its image after the
// image's reload and before it is programmed, and the sequence counts nothing on its own for
// that memory.
struct GivenBytes {
  bool isFlash = true;
  int64_t address = 0;
  std::vector<uint8_t> bytes;
};
struct GivenSerials {
  std::optional<int64_t> flash;
  std::optional<int64_t> eeprom;
  // A unit's data (a row of a unit list): written into the images after the serial numbers, for
  // the steps of its memory; the images get their own bytes back after them.
  // A field outside its image, in a memory the sequence does not program, or on a serial
  // number's bytes refuses the part before the board is touched.
  std::vector<GivenBytes> unitData;
};

// Runs the sequence once. `quiet` only for the unattended command-line run. The AutoIncrement
// and AutoIncrementFlash options are back at their stored values when it returns.
AutoProgramOutcome AutoProgram(OperationContext& context, bool quiet, const ProgramLockFuseStep& programLockFuse,
                               const GivenSerials& given = {});

}  // namespace torvu

// What each operation on a board came to, by name: the auto-program sequence, the Lock/Fuse
// dialog, the window and torvu-cli read these, never a number.
#pragma once

namespace torvu {

// How a Chip Erase ended.
enum class EraseResult {
  Failed,       // no port, no connection, or a command the board did not acknowledge
  Cancelled,    // the person stopped the block-by-block erase of an AT45
  StillLocked,  // an AVR part answers the locked signature after its erase
  Erased,       // "Device erased", and the sequence and the Lock/Fuse dialog go on from it
  // An AT45 or AT26 said "Device erased", but its erase is not one to go on from: the
  // auto-program sequence stops at it and the Lock/Fuse dialog reads nothing back.
  ErasedUnconfirmed,
};

// How a Blank check ended.
enum class BlankCheckResult {
  Failed,     // no port, no connection, or the transfer failed
  Cancelled,  // the person stopped the check
  Blank,      // the whole Flash reads 0xFF
  NotBlank,   // a byte other than 0xFF was found
};

// How a Program Flash or Program EEPROM ended.
enum class ProgramResult {
  Failed,     // no port, no connection, no signature, or the transfer failed
  Cancelled,  // the person said no to a question, or stopped the transfer
  Refused,    // the image does not fit the part or its serial number; the board was not touched
  Done,       // "Flash program: Done", "Eeprom program: Done"
  // Program EEPROM of an AT45 set its "power of 2" page size instead of writing an image.
  PageSizeSet,
};

// How a Verify Flash or Verify EEPROM ended.
enum class VerifyResult {
  Failed,     // no port, no connection, or the transfer failed
  Cancelled,  // the person stopped the transfer
  Refused,    // nothing to compare: no image, no EEPROM on the part, or data beyond the part
  Differs,    // the part differs from the image (the first difference is kept)
  Equal,      // "Flash verify: OK"
};

// Whether each ended as the window and torvu-cli report success.
constexpr bool Succeeded(EraseResult r) { return r == EraseResult::Erased || r == EraseResult::ErasedUnconfirmed; }
constexpr bool Succeeded(BlankCheckResult r) { return r == BlankCheckResult::Blank; }
constexpr bool Succeeded(ProgramResult r) { return r == ProgramResult::Done || r == ProgramResult::PageSizeSet; }
constexpr bool Succeeded(VerifyResult r) { return r == VerifyResult::Equal; }

// What the last operations on a board came to, each under its own name. The verify flags stay
// set until the next verify of their memory clears them.
struct OperationOutcome {
  EraseResult erase = EraseResult::Failed;                 // the last Chip Erase
  BlankCheckResult blankCheck = BlankCheckResult::Failed;  // the last Blank check
  ProgramResult program = ProgramResult::Failed;           // the last Program Flash or EEPROM
  bool programSent = false;  // the last Program Flash or EEPROM began to send the image's bytes
  VerifyResult verify = VerifyResult::Failed;              // the last Verify Flash or EEPROM
  bool flashVerifyOk = false;
  bool eepromVerifyOk = false;
  int firstMismatch = -1;  // address of the first difference of the last verify, -1 none
};

}  // namespace torvu

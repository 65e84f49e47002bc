/*
 * Decides which main-window commands a part allows, and why a command-line command is refused.
 * CommandRefusal reuses ComputeEnables with the same part as both shown and project, and counts
 * both images as holding data.
 */
#include "operations/command_rules.h"

namespace torvu {

bool HasOwnEeprom(const DeviceRecord& device) { return PartTraitsOf(device.kind).ownEeprom && device.eepromSize != 0; }

MainWindowEnables ComputeEnables(const DeviceRecord& shown, const DeviceRecord& project, bool flashHasData,
                                 bool eepromHasData) {
  MainWindowEnables enables;
  // The project's part decides what the board is asked to do; the part shown in the lists
  // decides what is read.
  const PartTraits part = PartTraitsOf(project.kind);
  enables.readCalibration = shown.calibrationCount != 0;
  enables.readFlash = shown.flashSize != 0;
  const bool eeprom = HasOwnEeprom(shown);
  enables.readEeprom = eeprom;
  // Power-of-2 parts get Program EEPROM even without an EEPROM, since that button sets their page
  // size.
  enables.programEeprom = part.powerOf2 || (eeprom && eepromHasData);
  enables.verifyEeprom = eeprom && eepromHasData;
  enables.programFlash = flashHasData;
  enables.verifyFlash = flashHasData;
  enables.chipErase = part.chipErase;
  enables.blankCheck = part.blankCheck;
  // Auto-program needs both the project's part and the shown part to allow it.
  enables.autoProgram = part.autoProgram && PartTraitsOf(shown.kind).autoProgram;
  return enables;
}

bool SignatureButtonEnabled(const DeviceRecord& device) { return PartTraitsOf(device.kind).readsSignature; }

std::optional<std::string> CommandRefusal(Command command, const DeviceRecord& device) {
  // The images count as holding data: the command line loads them after this check.
  const MainWindowEnables e = ComputeEnables(device, device, true, true);
  const std::string part = device.name;
  bool enabled = true;
  std::string reason;
  switch (command) {
    case Command::ProgramFlash:
    case Command::VerifyFlash:
      // With both images counted as holding data, these are always enabled, so no reason is set.
      enabled = e.programFlash;
      break;
    case Command::ReadFlash:
      enabled = e.readFlash;
      reason = part + " has no Flash to read";
      break;
    case Command::ProgramEeprom:
      // Power-of-2 parts refuse Program EEPROM here and point to the PowerOf2 command instead.
      enabled = e.programEeprom && !PartTraitsOf(device.kind).powerOf2;
      reason = PartTraitsOf(device.kind).powerOf2 ? part + " has no EEPROM (its Program EEPROM button sets the "
                                                             "\"power of 2\" page size: use power-of-2)"
                                                   : part + " has no EEPROM";
      break;
    case Command::VerifyEeprom:
      enabled = e.verifyEeprom;
      reason = part + " has no EEPROM";
      break;
    case Command::ReadEeprom:
      enabled = e.readEeprom;
      reason = part + " has no EEPROM";
      break;
    case Command::ChipErase:
      enabled = e.chipErase;
      reason = part + " is not erased as a whole (a serial EEPROM is simply written over)";
      break;
    case Command::BlankCheck:
      enabled = e.blankCheck;
      reason = part + " offers no blank check";
      break;
    case Command::ReadCalibration:
      enabled = e.readCalibration;
      reason = part + " has no calibration bytes";
      break;
    case Command::AutoProgram:
      enabled = e.autoProgram;
      reason = part + " is not programmed by the automatic sequence";
      break;
    case Command::PowerOf2:
      enabled = e.programEeprom && PartTraitsOf(device.kind).powerOf2;
      reason = part + " is no AT45 DataFlash";
      break;
  }
  // Nullopt means the command is allowed; otherwise the part-specific reason is returned.
  if (enabled) return std::nullopt;
  return reason;
}

}  // namespace torvu

#include "ui/window_rules.h"

#include "app/messages.h"
#include "app/settings_store.h"

namespace torvu {

namespace {

constexpr int kMainWindowDialog = 102;
constexpr int kProgramEepromControl = 1011;

}  // namespace

MainWindowEnables ComputeEnables(const DeviceRecord& shown, const DeviceRecord& project, bool flashHasData,
                                 bool eepromHasData) {
  MainWindowEnables enables;
  enables.readCalibration = shown.calibrationCount != 0;
  enables.readFlash = shown.flashSize != 0;
  // An AT45 or AT26 part has no EEPROM of its own (its eepromSize means something else).
  const bool eeprom =
      shown.eepromSize != 0 && shown.family != DeviceFamily::AT45 && shown.family != DeviceFamily::AT26;
  enables.readEeprom = eeprom;
  enables.programEeprom = project.family == DeviceFamily::AT45 || (eeprom && eepromHasData);
  enables.verifyEeprom = eeprom && eepromHasData;
  enables.programFlash = flashHasData;
  enables.verifyFlash = flashHasData;
  enables.chipErase = project.protocol != ProgProtocol::At25;
  enables.blankCheck = project.protocol != ProgProtocol::At25;
  enables.autoProgram = project.protocol != ProgProtocol::At25 && shown.family != DeviceFamily::AT45 &&
                        shown.family != DeviceFamily::AT26;
  return enables;
}

bool SignatureButtonEnabled(const DeviceRecord& device) {
  switch (device.protocol) {
    case ProgProtocol::Avr:
    case ProgProtocol::At89s:
    case ProgProtocol::At89s8253:
      return true;
    case ProgProtocol::AvrAltEnable:
    case ProgProtocol::At25:
      return false;
  }
  return false;
}

std::string ProgramEepromCaption(const DeviceRecord& project) {
  if (project.family == DeviceFamily::AT45) return kPowerOf2Caption;
  if (const DialogTranslation* row = FindDialogTranslation(kMainWindowDialog)) {
    for (const DialogItemTranslation& item : row->items) {
      if (item.control == kProgramEepromControl) return InLanguage(item.english, item.russian);
    }
  }
  return "Program EEPROM";
}

std::string MainWindowTitle(const std::string& projectPath, bool modified) {
  std::string title = projectPath.empty() ? std::string(kUnspecified) : projectPath;
  if (modified) title += '*';
  title += " - ";
  title += LookupMessage(1016);
  return title;
}

}  // namespace torvu

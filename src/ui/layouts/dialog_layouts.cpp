// Dialog and menu layouts. Each table lists its controls in the order of the dialog's
// template: id, kind, layout caption, x, y, width, height (dialog units), style, resize rule.
#include "ui/layouts/dialog_layouts.h"

#include <array>

#include "app/control_ids.h"
#include "ui/window_rules.h"

namespace torvu::layouts {

namespace {

using K = ControlKind;
namespace s = style;
namespace r = resize;
namespace mw = ids::main_window;

// The main window, 448 x 262. The hidden frames only mark where the Flash and
// EEPROM preview panes lie.
constexpr ControlLayout kMainWindowControls[] = {
    {mw::kFlashGroup, K::GroupBox, "Flash", 5, 5, 335, 120, s::kNone, r::kStretchRight | r::kStretchDown},
    {mw::kFlashFileLine, K::TextLine, "", 10, 15, 245, 10, s::kPath, r::kStretchRight},
    {mw::kInv, K::CheckBox, "Inv", 265, 15, 26, 10, s::kNone, r::kFollowRight},
    {mw::kLoadFlash, K::PushButton, ">>", 298, 15, 15, 10, s::kNone, r::kFollowRight},
    {mw::kReloadFlash, K::PushButton, "!", 320, 15, 15, 10, s::kNone, r::kFollowRight},
    {mw::kFlashFrame, K::Frame, "", 10, 30, 325, 90, s::kHidden, r::kStretchRight | r::kStretchDown},
    {mw::kEepromGroup, K::GroupBox, "EEPROM", 5, 125, 335, 110, s::kNone, r::kStretchRight | r::kFollowBottom},
    {mw::kEepromFileLine, K::TextLine, "", 10, 140, 245, 10, s::kPath, r::kStretchRight | r::kFollowBottom},
    {mw::kInc, K::CheckBox, "Inc", 260, 140, 26, 10, s::kNone, r::kFollowRight | r::kFollowBottom},
    {mw::kLoadEeprom, K::PushButton, ">>", 293, 140, 15, 10, s::kNone, r::kFollowRight | r::kFollowBottom},
    {mw::kReloadEeprom, K::PushButton, "!", 315, 140, 15, 10, s::kNone, r::kFollowRight | r::kFollowBottom},
    {mw::kEepromFrame, K::Frame, "", 10, 162, 325, 69, s::kHidden, r::kStretchRight | r::kFollowBottom},
    {mw::kStatusLine, K::TextLine, "Please wait...", 5, 240, 229, 12, s::kCentred | s::kClickable, r::kStretchRight | r::kFollowBottom},
    {mw::kSckList, K::DropDownList, "", 240, 240, 100, 200, s::kNone, r::kFollowRight | r::kFollowBottom},
    {mw::kDeviceGroup, K::GroupBox, "Device", 345, 5, 95, 250, s::kNone, r::kFollowRight},
    {mw::kFamilyList, K::DropDownList, "", 350, 20, 85, 500, s::kVScroll, r::kFollowRight},
    {mw::kDeviceList, K::DropDownList, "", 350, 35, 85, 500, s::kVScroll, r::kFollowRight},
    {mw::kReadSignatureButton, K::PushButton, "Read signature", 350, 55, 85, 15, s::kNone, r::kFollowRight},
    {mw::kAutoProgram, K::PushButton, "Auto-program", 350, 75, 85, 15, s::kNone, r::kFollowRight},
    {mw::kBlankCheck, K::PushButton, "Blank check", 350, 90, 85, 15, s::kNone, r::kFollowRight},
    {mw::kProgramFlash, K::PushButton, "Program Flash", 350, 115, 85, 15, s::kNone, r::kFollowRight},
    {mw::kReadFlash, K::PushButton, "Read Flash", 350, 130, 85, 15, s::kNone, r::kFollowRight},
    {mw::kVerifyFlash, K::PushButton, "Verify Flash", 350, 145, 85, 15, s::kNone, r::kFollowRight},
    {mw::kProgramEeprom, K::PushButton, "Program EEPROM", 350, 170, 85, 15, s::kNone, r::kFollowRight},
    {mw::kReadEeprom, K::PushButton, "Read EEPROM", 350, 185, 85, 15, s::kNone, r::kFollowRight},
    {mw::kVerifyEeprom, K::PushButton, "Verify EEPROM", 350, 200, 85, 15, s::kNone, r::kFollowRight},
    {mw::kChipErase, K::PushButton, "Chip Erase", 350, 230, 85, 15, s::kNone, r::kFollowRight},
};

// The progress dialog, 202 x 116, caption set by the running operation.
constexpr ControlLayout kProgressControls[] = {
    {ids::progress::kAction, K::Label, "", 8, 5, 185, 10, s::kCentred},
    {ids::progress::kAnimation, K::Animation, "", 8, 20, 185, 30},
    {ids::progress::kBar, K::ProgressBar, "", 8, 60, 185, 15, s::kBorder},
    {ids::progress::kPercent, K::Label, "", 8, 80, 182, 10, s::kRightAligned},
    {kIdCancel, K::PushButton, "Cancel", 123, 95, 70, 15},
};

// Board Settings, 367 x 97. Port buttons in index order 1 to 13, then the speed buttons.
constexpr ControlLayout kBoardControls[] = {
    {ids::board::kPortGroup, K::GroupBox, "Communication port", 7, 7, 210, 83},
    {ids::board::kPortButtons[0], K::RadioButton, "COM1", 20, 25, 40, 10, s::kGroup},
    {ids::board::kPortButtons[1], K::RadioButton, "COM2", 20, 40, 40, 10},
    {ids::board::kPortButtons[2], K::RadioButton, "COM3", 20, 55, 40, 10},
    {ids::board::kPortButtons[3], K::RadioButton, "COM4", 70, 25, 40, 10},
    {ids::board::kPortButtons[4], K::RadioButton, "COM5", 70, 40, 40, 10},
    {ids::board::kPortButtons[5], K::RadioButton, "COM6", 70, 55, 40, 10},
    {ids::board::kPortButtons[6], K::RadioButton, "COM7", 115, 25, 40, 10},
    {ids::board::kPortButtons[7], K::RadioButton, "COM8", 115, 40, 40, 10},
    {ids::board::kPortButtons[8], K::RadioButton, "COM9", 115, 55, 40, 10},
    {ids::board::kPortButtons[9], K::RadioButton, "COM10", 161, 25, 40, 10},
    {ids::board::kPortButtons[10], K::RadioButton, "COM11", 161, 40, 40, 10},
    {ids::board::kPortButtons[11], K::RadioButton, "COM12", 161, 55, 40, 10},
    {ids::board::kPortButtons[12], K::RadioButton, "COM", 20, 70, 32, 10},
    // A port number, or a device path (a virtual board's pseudo-terminal, a by-id name).
    {ids::board::kOtherPortEdit, K::DropDownList, "", 53, 68, 157, 100, s::kEditable},
    {ids::board::kSpeedGroup, K::GroupBox, "Baud rate", 230, 7, 130, 65},
    {ids::board::kLowSpeed, K::RadioButton, "19200 baud", 240, 25, 110, 10, s::kGroup},
    {ids::board::kStandardSpeed, K::RadioButton, "115200 baud", 240, 40, 110, 10},
    {ids::board::kUsbSpeed, K::RadioButton, "921600 baud (USB, QX3)", 240, 55, 110, 10, s::kHidden},
    {kIdOk, K::PushButton, "OK", 250, 76, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 310, 76, 50, 14},
};

// About, 228 x 274.
constexpr ControlLayout kAboutControls[] = {
    {ids::about::kPicture, K::Picture, "", 7, 11, 213, 120},
    {kIdStatic, K::Frame, "", 7, 132, 213, 58},
    {ids::about::kProductLine, K::Label, "In-System Programmer", 45, 140, 135, 10, s::kCentred},
    {ids::about::kVersionLine, K::Label, "Version 11.57, September 2011", 45, 151, 135, 10, s::kCentred},
    {ids::about::kPlatformLine, K::Label, "For Linux", 45, 162, 135, 10, s::kCentred},
    {kIdOk, K::PushButton, "OK", 72, 246, 84, 14, s::kDefault},
};

// Advanced Board Settings, 197 x 151; the same texts in both languages.
constexpr ControlLayout kBoardAdvancedControls[] = {
    {kIdStatic, K::Label,
     "WARNING: This window is provided to be used by advanced users/programmers only. Changing this delays to "
     "large values may degrade perfomance.",
     5, 7, 187, 30},
    {kIdStatic, K::Label, "Pre-read delay", 5, 47, 80, 10},
    {ids::board_advanced::kDelayEdits[0], K::Edit, "", 95, 45, 75, 12},
    {kIdStatic, K::Label, "ms", 175, 47, 15, 10},
    {kIdStatic, K::Label, "Page read delay", 5, 67, 80, 10},
    {ids::board_advanced::kDelayEdits[1], K::Edit, "", 95, 65, 75, 12},
    {kIdStatic, K::Label, "ms", 175, 67, 15, 10},
    {kIdStatic, K::Label, "Page write delay", 5, 87, 80, 10},
    {ids::board_advanced::kDelayEdits[2], K::Edit, "", 95, 85, 75, 12},
    {kIdStatic, K::Label, "ms", 175, 87, 15, 10},
    {kIdStatic, K::Label, "Post-send delay", 5, 107, 80, 10},
    {ids::board_advanced::kDelayEdits[3], K::Edit, "", 95, 105, 75, 12},
    {kIdStatic, K::Label, "ms", 175, 107, 15, 10},
    {kIdOk, K::PushButton, "OK", 85, 130, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 140, 130, 50, 14},
};

// Language, 172 x 66.
constexpr ControlLayout kLanguageControls[] = {
    {ids::language::kGroup, K::GroupBox, "Language", 10, 10, 90, 50},
    {ids::language::kEnglish, K::RadioButton, "English/Английский", 15, 25, 84, 10, s::kGroup},
    {ids::language::kRussian, K::RadioButton, "Russian/Русский", 15, 40, 84, 10},
    {kIdOk, K::PushButton, "OK", 110, 15, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 110, 35, 50, 14},
};

// Production Store, 300 x 82.
constexpr ControlLayout kProductionStoreControls[] = {
    {ids::production_store::kStoreLabel, K::Label, "Store", 7, 9, 30, 10},
    {ids::production_store::kStoreEdit, K::Edit, "", 40, 7, 253, 13},
    {ids::production_store::kHint, K::Label, "Auto-program takes each part's serial numbers from this store and logs every part:\nsqlite:PATH or postgresql://... Empty: the project counts, as without a store.", 7, 26, 286, 30},
    {kIdOk, K::PushButton, "OK", 188, 62, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 243, 62, 50, 14},
};

// Production Log, 560 x 260.
constexpr ControlLayout kProductionLogControls[] = {
    {ids::production_log::kSinceLabel, K::Label, "From (local time)", 7, 9, 70, 10},
    {ids::production_log::kSince, K::Edit, "", 80, 7, 80, 13},
    {ids::production_log::kCounterLabel, K::Label, "Counter", 175, 9, 40, 10},
    {ids::production_log::kCounter, K::DropDownList, "", 218, 7, 130, 80},
    {ids::production_log::kSummary, K::Label, "", 7, 24, 546, 10},
    {ids::production_log::kTable, K::Table, "Time\nStation\nPort\nPart\nCounter\nFlash No.\nEEPROM No.\nResult\nStatus",
     7, 37, 546, 197},
    {ids::production_log::kSaveCsv, K::PushButton, "Save as CSV...", 7, 240, 70, 14},
    {kIdOk, K::PushButton, "Close", 503, 240, 50, 14, s::kDefault},
};

// Load Address, 232 x 66.
constexpr ControlLayout kLoadAddressControls[] = {
    {ids::load_address::kAddressLabel, K::Label, "Address", 5, 10, 40, 15},
    {ids::load_address::kAddressEdit, K::Edit, "", 55, 10, 60, 15, s::kUpperCase},
    {ids::load_address::kDecimal, K::RadioButton, "Decimal", 135, 10, 90, 10, s::kGroup},
    {ids::load_address::kHexadecimal, K::RadioButton, "Hexadecimal", 135, 25, 90, 10},
    {kIdCancel, K::PushButton, "Cancel", 115, 45, 50, 14},
    {kIdOk, K::PushButton, "OK", 175, 45, 50, 14, s::kDefault},
};

// Self-Program Settings, 202 x 126.
constexpr ControlLayout kSelfProgramControls[] = {
    {ids::self_program::kSettingsGroup, K::GroupBox, "Settings", 8, 5, 187, 90},
    {ids::self_program::kCurrentVersionLabel, K::Label, "Current version", 15, 20, 75, 15},
    {ids::self_program::kCurrentVersion, K::TextLine, "-", 95, 20, 90, 15},
    {ids::self_program::kNewVersionLabel, K::Label, "New firmware version", 15, 40, 75, 15},
    {ids::self_program::kNewVersion, K::TextLine, "-", 95, 40, 90, 15},
    {ids::self_program::kNormalSpeed, K::RadioButton, "Program at normal speed", 15, 60, 170, 10, s::kGroup},
    {ids::self_program::kReducedSpeed, K::RadioButton, "Program at reduced speed", 15, 75, 170, 10},
    {kIdOk, K::PushButton, "Update", 85, 105, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 145, 105, 50, 14},
};

// Captions a control takes at run time besides its layout caption and its translations; the
// builder sizes the dialog for them too.
constexpr RuntimeCaption kRuntimeCaptions[] = {
    {kMainWindowDialog, mw::kProgramEeprom, kPowerOf2Caption},
};

using M = MenuItemKind;

constexpr MenuItemLayout kProjectMenu[] = {
    {mw::kNewProject, "&New"},
    {mw::kOpenProject, "&Open...", M::Command, "Ctrl+O"},
    {mw::kReloadProject, "&Reload"},
    {mw::kSaveProject, "&Save", M::Command, "Ctrl+S"},
    {mw::kSaveProjectAs, "Save &As..."},
    {mw::kCloseProject, "&Close"},
    {0, "", M::Separator},
    {mw::kAutoProgram, "Auto-&Program", M::Command, "Ctrl+A"},
    {mw::kProductionStation, "Production S&tation..."},
    {0, "", M::Separator},
    {kRecentPlaceholderCommand, "Recent Projects", M::Greyed},
    {0, "", M::Separator},
    {mw::kExit, "&Exit"},
};

constexpr MenuItemLayout kFlashMenu[] = {
    {mw::kLoadFlash, "&Load..."},
    {mw::kLoadFlashAt, "Load A&t..."},
    {mw::kReloadFlash, "Rel&oad"},
    {mw::kSaveFlash, "&Save"},
    {mw::kSaveFlashAs, "Save &As..."},
    {mw::kCloseFlash, "&Close"},
    {0, "", M::Separator},
    {mw::kProgramFlash, "&Program...", M::Command, "Ctrl+P"},
    {mw::kVerifyFlash, "&Verify...", M::Command, "Ctrl+V"},
    {mw::kReadFlash, "&Read..."},
};

constexpr MenuItemLayout kEepromMenu[] = {
    {mw::kLoadEeprom, "&Load..."},
    {mw::kLoadEepromAt, "Load A&t..."},
    {mw::kReloadEeprom, "Rel&oad"},
    {mw::kSaveEeprom, "&Save"},
    {mw::kSaveEepromAs, "Save &As..."},
    {mw::kCloseEeprom, "&Close"},
    {0, "", M::Separator},
    {mw::kProgramEeprom, "&Program..."},
    {mw::kVerifyEeprom, "&Verify..."},
    {mw::kReadEeprom, "&Read..."},
};

constexpr MenuItemLayout kSettingsMenu[] = {
    {mw::kProjectSettings, "&Project Settings..."},
    {mw::kLockFuseBits, "&Lock&&Fuse Bits..."},
    {0, "", M::Separator},
    {mw::kBoardSettings, "&Board Settings..."},
    {mw::kProductionStore, "Production &Store..."},
    {mw::kProductionLog, "Production L&og..."},
    {0, "", M::Separator},
    {mw::kLanguage, "Select Lan&guage..."},
};

constexpr MenuItemLayout kAdvancedMenu[] = {
    {mw::kBlankCheck, "&Empty Check"},
    {mw::kReadSignature, "&Read Signature"},
    {0, "", M::Separator},
    {mw::kReadCalibration, "Read &Calibration Byte"},
    {0, "", M::Separator},
    {mw::kBoardInfo, "&QX1 Info..."},
    {mw::kUpdateFirmware, "&Update firmware version..."},
    {0, "", M::Separator},
    {mw::kBackupPart, "Bac&kup..."},
    {mw::kRestorePart, "Rest&ore..."},
    {0, "", M::Separator},
    // The board search has no place of its own in the window; message 1031 sends the user
    // to 'search board', and here it is.
    {mw::kSearchBoard, "&Search board"},
    // A failed greeting points here (message 2001).
    {mw::kRecoverBoard, "Recover &board"},
};

constexpr MenuItemLayout kHelpMenu[] = {
    {mw::kHelp, "&Help"},
    {0, "", M::Separator},
    {mw::kAbout, "&About"},
};

constexpr MenuLayout kMainMenuBar[] = {
    {"&Project", kProjectMenu},
    {"&Flash", kFlashMenu},
    {"&Eeprom", kEepromMenu},
    {"&Settings", kSettingsMenu},
    {"&Advanced", kAdvancedMenu},
    {"&Help", kHelpMenu, true},
};

}  // namespace

const DialogLayout kMainWindowLayout{kMainWindowDialog, "TORVU", 448, 262, kMainWindowControls};
const DialogLayout kProgressLayout{kProgressDialog, "", 202, 116, kProgressControls};
const DialogLayout kBoardLayout{kBoardDialog, "Board Settings", 367, 97, kBoardControls};
const DialogLayout kAboutLayout{kAboutDialog, "About", 228, 274, kAboutControls};
const DialogLayout kBoardAdvancedLayout{kBoardAdvancedDialog, "Advanced Board Settings", 197, 151,
                                        kBoardAdvancedControls};
const DialogLayout kLanguageLayout{kLanguageDialog, "Language", 172, 66, kLanguageControls};
const DialogLayout kLoadAddressLayout{kLoadAddressDialog, "Load Address", 232, 66, kLoadAddressControls};
const DialogLayout kProductionLogLayout{kProductionLogDialog, "Production Log", 560, 260, kProductionLogControls};
const DialogLayout kProductionStoreLayout{kProductionStoreDialog, "Production Store", 300, 82, kProductionStoreControls};
const DialogLayout kSelfProgramLayout{kSelfProgramDialog, "Self-Program Settings", 202, 126, kSelfProgramControls};

const std::span<const MenuLayout> kMainMenuLayout{kMainMenuBar};

std::span<const DialogLayout* const> AllDialogLayouts() {
  static const std::array<const DialogLayout*, 10> kAll = {
      &kMainWindowLayout, &kProgressLayout,    &kBoardLayout,    &kAboutLayout,       &kBoardAdvancedLayout,
      &kLanguageLayout,   &kLoadAddressLayout, &kLockFuseLayout, &kSelfProgramLayout, &kOptionsLayout};
  return kAll;
}

std::span<const RuntimeCaption> RuntimeCaptions() { return kRuntimeCaptions; }

const DialogLayout* FindDialogLayout(int dialog) {
  for (const DialogLayout* layout : AllDialogLayouts()) {
    if (layout->dialog == dialog) return layout;
  }
  return nullptr;
}

}  // namespace torvu::layouts

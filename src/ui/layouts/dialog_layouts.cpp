// Dialog and menu layouts. Each table lists its controls in the order of the dialog's
// template: id, kind, layout caption, x, y, width, height (dialog units), style, resize rule.
#include "ui/layouts/dialog_layouts.h"

#include <array>

#include "ui/window_rules.h"

namespace torvu::layouts {

namespace {

using K = ControlKind;
namespace s = style;
namespace r = resize;

// The main window, 448 x 262. The hidden frames 1002 and 1001 only mark where the Flash and
// EEPROM preview panes lie.
constexpr ControlLayout kMainWindowControls[] = {
    {1111, K::GroupBox, "Flash", 5, 5, 335, 120, s::kNone, r::kStretchRight | r::kStretchDown},
    {1003, K::TextLine, "", 10, 15, 245, 10, s::kPath, r::kStretchRight},
    {1059, K::CheckBox, "Inv", 265, 15, 26, 10, s::kNone, r::kFollowRight},
    {1006, K::PushButton, ">>", 298, 15, 15, 10, s::kNone, r::kFollowRight},
    {32790, K::PushButton, "!", 320, 15, 15, 10, s::kNone, r::kFollowRight},
    {1002, K::Frame, "", 10, 30, 325, 90, s::kHidden, r::kStretchRight | r::kStretchDown},
    {1112, K::GroupBox, "EEPROM", 5, 125, 335, 110, s::kNone, r::kStretchRight | r::kFollowBottom},
    {1004, K::TextLine, "", 10, 140, 245, 10, s::kPath, r::kStretchRight | r::kFollowBottom},
    {1060, K::CheckBox, "Inc", 260, 140, 26, 10, s::kNone, r::kFollowRight | r::kFollowBottom},
    {1007, K::PushButton, ">>", 293, 140, 15, 10, s::kNone, r::kFollowRight | r::kFollowBottom},
    {32791, K::PushButton, "!", 315, 140, 15, 10, s::kNone, r::kFollowRight | r::kFollowBottom},
    {1001, K::Frame, "", 10, 162, 325, 69, s::kHidden, r::kStretchRight | r::kFollowBottom},
    {1057, K::TextLine, "Please wait...", 5, 240, 229, 12, s::kCentred | s::kClickable, r::kStretchRight | r::kFollowBottom},
    {1148, K::DropDownList, "", 240, 240, 100, 200, s::kNone, r::kFollowRight | r::kFollowBottom},
    {1079, K::GroupBox, "Device", 345, 5, 95, 250, s::kNone, r::kFollowRight},
    {1005, K::DropDownList, "", 350, 20, 85, 500, s::kVScroll, r::kFollowRight},
    {1016, K::DropDownList, "", 350, 35, 85, 500, s::kVScroll, r::kFollowRight},
    {1103, K::PushButton, "Read signature", 350, 55, 85, 15, s::kNone, r::kFollowRight},
    {1015, K::PushButton, "Auto-program", 350, 75, 85, 15, s::kNone, r::kFollowRight},
    {32779, K::PushButton, "Blank check", 350, 90, 85, 15, s::kNone, r::kFollowRight},
    {1009, K::PushButton, "Program Flash", 350, 115, 85, 15, s::kNone, r::kFollowRight},
    {1013, K::PushButton, "Read Flash", 350, 130, 85, 15, s::kNone, r::kFollowRight},
    {1010, K::PushButton, "Verify Flash", 350, 145, 85, 15, s::kNone, r::kFollowRight},
    {1011, K::PushButton, "Program EEPROM", 350, 170, 85, 15, s::kNone, r::kFollowRight},
    {1014, K::PushButton, "Read EEPROM", 350, 185, 85, 15, s::kNone, r::kFollowRight},
    {1012, K::PushButton, "Verify EEPROM", 350, 200, 85, 15, s::kNone, r::kFollowRight},
    {1008, K::PushButton, "Chip Erase", 350, 230, 85, 15, s::kNone, r::kFollowRight},
};

// The progress dialog, 202 x 116, caption set by the running operation.
constexpr ControlLayout kProgressControls[] = {
    {1051, K::Label, "", 8, 5, 185, 10, s::kCentred},
    {1136, K::Animation, "", 8, 20, 185, 30},
    {1050, K::ProgressBar, "", 8, 60, 185, 15, s::kBorder},
    {1052, K::Label, "", 8, 80, 182, 10, s::kRightAligned},
    {kIdCancel, K::PushButton, "Cancel", 123, 95, 70, 15},
};

// Board Settings, 367 x 97. Port buttons in index order 1 to 13, then the speed buttons.
constexpr ControlLayout kBoardControls[] = {
    {1113, K::GroupBox, "Communication port", 7, 7, 210, 83},
    {1056, K::RadioButton, "COM1", 20, 25, 40, 10, s::kGroup},
    {1057, K::RadioButton, "COM2", 20, 40, 40, 10},
    {1058, K::RadioButton, "COM3", 20, 55, 40, 10},
    {1059, K::RadioButton, "COM4", 70, 25, 40, 10},
    {1149, K::RadioButton, "COM5", 70, 40, 40, 10},
    {1150, K::RadioButton, "COM6", 70, 55, 40, 10},
    {1151, K::RadioButton, "COM7", 115, 25, 40, 10},
    {1152, K::RadioButton, "COM8", 115, 40, 40, 10},
    {1153, K::RadioButton, "COM9", 115, 55, 40, 10},
    {1154, K::RadioButton, "COM10", 161, 25, 40, 10},
    {1155, K::RadioButton, "COM11", 161, 40, 40, 10},
    {1156, K::RadioButton, "COM12", 161, 55, 40, 10},
    {1157, K::RadioButton, "COM", 20, 70, 32, 10},
    {3005, K::Edit, "", 53, 68, 30, 12, s::kDigitsOnly},
    {1114, K::GroupBox, "Baud rate", 230, 7, 130, 65},
    {1055, K::RadioButton, "19200 baud", 240, 25, 110, 10, s::kGroup},
    {1054, K::RadioButton, "115200 baud", 240, 40, 110, 10},
    {1060, K::RadioButton, "921600 baud (USB, QX3)", 240, 55, 110, 10, s::kHidden},
    {kIdOk, K::PushButton, "OK", 250, 76, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 310, 76, 50, 14},
};

// About, 228 x 274.
constexpr ControlLayout kAboutControls[] = {
    {2010, K::Picture, "", 7, 11, 213, 120},
    {kIdStatic, K::Frame, "", 7, 132, 213, 58},
    {1104, K::Label, "In-System Programmer", 45, 140, 135, 10, s::kCentred},
    {1107, K::Label, "Version 11.57, September 2011", 45, 151, 135, 10, s::kCentred},
    {1105, K::Label, "For Linux", 45, 162, 135, 10, s::kCentred},
    {kIdOk, K::PushButton, "OK", 72, 246, 84, 14, s::kDefault},
};

// Advanced Board Settings, 197 x 151; the same texts in both languages.
constexpr ControlLayout kBoardAdvancedControls[] = {
    {kIdStatic, K::Label,
     "WARNING: This window is provided to be used by advanced users/programmers only. Changing this delays to "
     "large values may degrade perfomance.",
     5, 7, 187, 30},
    {kIdStatic, K::Label, "Pre-read delay", 5, 47, 80, 10},
    {1076, K::Edit, "", 95, 45, 75, 12},
    {kIdStatic, K::Label, "ms", 175, 47, 15, 10},
    {kIdStatic, K::Label, "Page read delay", 5, 67, 80, 10},
    {1077, K::Edit, "", 95, 65, 75, 12},
    {kIdStatic, K::Label, "ms", 175, 67, 15, 10},
    {kIdStatic, K::Label, "Page write delay", 5, 87, 80, 10},
    {1078, K::Edit, "", 95, 85, 75, 12},
    {kIdStatic, K::Label, "ms", 175, 87, 15, 10},
    {kIdStatic, K::Label, "Post-send delay", 5, 107, 80, 10},
    {1079, K::Edit, "", 95, 105, 75, 12},
    {kIdStatic, K::Label, "ms", 175, 107, 15, 10},
    {kIdOk, K::PushButton, "OK", 85, 130, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 140, 130, 50, 14},
};

// Language, 172 x 66.
constexpr ControlLayout kLanguageControls[] = {
    {1104, K::GroupBox, "Language", 10, 10, 90, 50},
    {1125, K::RadioButton, "English/Английский", 15, 25, 84, 10, s::kGroup},
    {1126, K::RadioButton, "Russian/Русский", 15, 40, 84, 10},
    {kIdOk, K::PushButton, "OK", 110, 15, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 110, 35, 50, 14},
};

// Load Address, 232 x 66.
constexpr ControlLayout kLoadAddressControls[] = {
    {1131, K::Label, "Address", 5, 10, 40, 15},
    {1128, K::Edit, "", 55, 10, 60, 15, s::kUpperCase},
    {1129, K::RadioButton, "Decimal", 135, 10, 90, 10, s::kGroup},
    {1130, K::RadioButton, "Hexadecimal", 135, 25, 90, 10},
    {kIdCancel, K::PushButton, "Cancel", 115, 45, 50, 14},
    {kIdOk, K::PushButton, "OK", 175, 45, 50, 14, s::kDefault},
};

// Self-Program Settings, 202 x 126.
constexpr ControlLayout kSelfProgramControls[] = {
    {1153, K::GroupBox, "Settings", 8, 5, 187, 90},
    {1154, K::Label, "Current version", 15, 20, 75, 15},
    {1155, K::TextLine, "-", 95, 20, 90, 15},
    {1156, K::Label, "New firmware version", 15, 40, 75, 15},
    {1157, K::TextLine, "-", 95, 40, 90, 15},
    {1158, K::RadioButton, "Program at normal speed", 15, 60, 170, 10, s::kGroup},
    {1159, K::RadioButton, "Program at reduced speed", 15, 75, 170, 10},
    {kIdOk, K::PushButton, "Update", 85, 105, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "Cancel", 145, 105, 50, 14},
};

// Captions a control takes at run time besides its layout caption and its translations; the
// builder sizes the dialog for them too.
constexpr RuntimeCaption kRuntimeCaptions[] = {
    {kMainWindowDialog, 1011, kPowerOf2Caption},
};

using M = MenuItemKind;

constexpr MenuItemLayout kProjectMenu[] = {
    {32784, "&New"},
    {32780, "&Open..."},
    {32783, "&Reload"},
    {32781, "&Save"},
    {32782, "Save &As..."},
    {32792, "&Close"},
    {0, "", M::Separator},
    {1015, "Auto-&Program"},
    {0, "", M::Separator},
    {kRecentPlaceholderCommand, "Recent Projects", M::Greyed},
    {0, "", M::Separator},
    {1056, "&Exit"},
};

constexpr MenuItemLayout kFlashMenu[] = {
    {1006, "&Load..."},
    {32908, "Load A&t..."},
    {32790, "&Reload"},
    {32776, "Save"},
    {32774, "Save &As..."},
    {32771, "Close"},
    {0, "", M::Separator},
    {1009, "&Program..."},
    {1010, "&Verify..."},
    {1013, "&Read..."},
};

constexpr MenuItemLayout kEepromMenu[] = {
    {1007, "&Load..."},
    {32909, "Load &At..."},
    {32791, "&Reload"},
    {32772, "Save"},
    {32775, "Save &As..."},
    {32773, "Close"},
    {0, "", M::Separator},
    {1011, "&Program..."},
    {1012, "&Verify..."},
    {1014, "&Read..."},
};

constexpr MenuItemLayout kSettingsMenu[] = {
    {32795, "&Project Settings..."},
    {1016, "&Lock&&Fuse Bits..."},
    {0, "", M::Separator},
    {32785, "&Board Settings..."},
    {0, "", M::Separator},
    {32907, "&Language..."},
};

constexpr MenuItemLayout kAdvancedMenu[] = {
    {32779, "&Empty Check"},
    {32777, "&Read Signature"},
    {0, "", M::Separator},
    {32904, "Read &Calibration Byte"},
    {0, "", M::Separator},
    {32901, "&QX1 Info..."},
    {32910, "&Update firmware version..."},
    {0, "", M::Separator},
    // The board search has no place of its own in the window; message 1031 sends the user
    // to 'search board', and here it is.
    {kSearchBoardCommand, "&Search board"},
    // A failed greeting points here (message 2001).
    {kRecoverBoardCommand, "&Recover board"},
};

constexpr MenuItemLayout kHelpMenu[] = {
    {32789, "&Help"},
    {0, "", M::Separator},
    {16, "&About"},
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

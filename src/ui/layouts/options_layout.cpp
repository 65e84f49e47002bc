// Project Settings (138), 407 x 262: the programming settings and delay overrides on the left,
// the auto-program steps on the right.
#include "ui/layouts/dialog_layouts.h"

namespace torvu::layouts {

namespace {

using K = ControlKind;
namespace s = style;

constexpr ControlLayout kOptionsControls[] = {
    {1116, K::GroupBox, "Programming Settings", 7, 7, 188, 150},
    {1126, K::Label, "Device:", 14, 21, 40, 10},
    {1005, K::DropDownList, "", 56, 19, 132, 200, s::kVScroll},
    // These three check boxes carry no caption of their own: a label beside each does.
    {1030, K::CheckBox, "", 14, 37, 10, 10},
    {3001, K::Label, "Enable data polling", 26, 38, 162, 10},
    {1036, K::CheckBox, "", 14, 52, 10, 10},
    {3002, K::Label, "Auto check signature\nbefore each operation", 26, 49, 162, 20},
    {1096, K::CheckBox, "", 14, 71, 10, 10},
    {3003, K::Label, "Disable Synchronization", 26, 72, 162, 10},
    {1117, K::GroupBox, "SCK Settings", 14, 84, 174, 30},
    {1145, K::DropDownList, "", 21, 96, 160, 120},
    {1118, K::GroupBox, "Reset strobe length", 14, 116, 174, 36},
    {1084, K::Slider, "", 21, 128, 120, 16},
    {1085, K::Label, "", 145, 131, 38, 10},
    {1125, K::GroupBox, "Delays overriring", 7, 161, 188, 76},
    {1140, K::CheckBox, "Flash BYTE", 14, 174, 80, 10},
    {1143, K::Edit, "", 100, 172, 40, 12},
    {kIdStatic, K::Label, "ms", 145, 174, 15, 10},
    {1141, K::CheckBox, "Flash PAGE", 14, 189, 80, 10},
    {1142, K::Edit, "", 100, 187, 40, 12},
    {kIdStatic, K::Label, "ms", 145, 189, 15, 10},
    {1147, K::CheckBox, "Eeprom BYTE", 14, 204, 80, 10},
    {1148, K::Edit, "", 100, 202, 40, 12},
    {kIdStatic, K::Label, "ms", 145, 204, 15, 10},
    {1149, K::CheckBox, "Eeprom PAGE", 14, 219, 80, 10},
    {1150, K::Edit, "", 100, 217, 40, 12},
    {kIdStatic, K::Label, "ms", 145, 219, 15, 10},
    {1119, K::GroupBox, "Autoprogram Settings", 202, 7, 198, 230},
    {1120, K::GroupBox, "General", 209, 19, 184, 28},
    {1063, K::CheckBox, "Erase Chip", 216, 31, 80, 10},
    {1069, K::CheckBox, "Blank Check", 302, 31, 80, 10},
    {1121, K::GroupBox, "Flash", 209, 51, 89, 52},
    {1060, K::CheckBox, "Reload", 216, 63, 75, 10},
    {1061, K::CheckBox, "Program", 216, 76, 75, 10},
    {1062, K::CheckBox, "Verify", 216, 89, 75, 10},
    {1122, K::GroupBox, "Eeprom", 304, 51, 89, 52},
    {1064, K::CheckBox, "Reload", 311, 63, 75, 10},
    {1065, K::CheckBox, "Program", 311, 76, 75, 10},
    {1066, K::CheckBox, "Verify", 311, 89, 75, 10},
    {1123, K::GroupBox, "Lock and Fuse Bits", 209, 107, 184, 44},
    {1144, K::CheckBox, "Autoprogram", 216, 120, 80, 10},
    {3, K::PushButton, "Configure...", 302, 118, 84, 14},
    {1151, K::CheckBox, "Fuses first operation", 216, 135, 170, 10},
    {1124, K::GroupBox, "Autoincrement", 209, 155, 184, 44},
    {1067, K::CheckBox, "Flash (HEX)", 216, 168, 80, 10},
    {1068, K::Edit, "", 302, 166, 60, 12, s::kUpperCase},
    {1070, K::CheckBox, "Eeprom (HEX)", 216, 183, 80, 10},
    {1071, K::Edit, "", 302, 181, 60, 12, s::kUpperCase},
    {kIdOk, K::PushButton, "OK", 290, 243, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "&Cancel", 350, 243, 50, 14},
};

}  // namespace

const DialogLayout kOptionsLayout{kOptionsDialog, "Project Settings", 407, 262, kOptionsControls};

}  // namespace torvu::layouts

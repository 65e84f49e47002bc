// Project Settings (138), 407 x 318: the programming settings and delay overrides on the left,
// the auto-program steps on the right, what an erase keeps and the comparison below them, and
// what a part in repair keeps of what it holds.
#include "ui/layouts/dialog_layouts.h"

#include "app/control_ids.h"

namespace torvu::layouts {

namespace {

using K = ControlKind;
namespace s = style;
namespace id = ids::options;

// Rows in display order, in two columns. The left groups run from 7 to 7 + 188 = 195 and the
// Autoprogram group from 202 to 202 + 198 = 400, which leaves 7 units on each side of the 407-wide
// dialog. The delay rows step by 15 units, and each edit sits two units above its check box so
// that the 12-unit edit centres on the 10-unit box. kDelayUnits[i] is the ms label of row i. The
// autoincrement address edits carry kUpperCase, since their captions say they take hex.
constexpr ControlLayout kOptionsControls[] = {
    {id::kProgrammingGroup, K::GroupBox, "Programming Settings", 7, 7, 188, 150},
    {id::kDeviceLabel, K::Label, "Device:", 14, 21, 40, 10},
    {id::kDeviceList, K::DropDownList, "", 56, 19, 132, 200, s::kVScroll},
    // These three check boxes carry no caption of their own: a label beside each does.
    {id::kPolling, K::CheckBox, "", 14, 37, 10, 10},
    {id::kPollingLabel, K::Label, "Enable data polling", 26, 38, 162, 10},
    {id::kCheckSignature, K::CheckBox, "", 14, 52, 10, 10},
    {id::kCheckSignatureLabel, K::Label, "Auto check signature\nbefore each operation", 26, 49, 162, 20},
    {id::kNoSynchronization, K::CheckBox, "", 14, 71, 10, 10},
    {id::kNoSynchronizationLabel, K::Label, "Disable Synchronization", 26, 72, 162, 10},
    {id::kSckGroup, K::GroupBox, "SCK Settings", 14, 84, 174, 30},
    {id::kSckList, K::DropDownList, "", 21, 96, 160, 120},
    {id::kStrobeGroup, K::GroupBox, "Reset strobe length", 14, 116, 174, 36},
    {id::kStrobeSlider, K::Slider, "", 21, 128, 120, 16},
    {id::kStrobeText, K::Label, "", 145, 131, 38, 10},
    {id::kDelaysGroup, K::GroupBox, "Delays overriring", 7, 161, 188, 76},
    {id::kFlashByteDelay, K::CheckBox, "Flash BYTE", 14, 174, 80, 10},
    {id::kFlashByteDelayValue, K::Edit, "", 100, 172, 40, 12},
    {id::kDelayUnits[0], K::Label, "ms", 145, 174, 15, 10},
    {id::kFlashPageDelay, K::CheckBox, "Flash PAGE", 14, 189, 80, 10},
    {id::kFlashPageDelayValue, K::Edit, "", 100, 187, 40, 12},
    {id::kDelayUnits[1], K::Label, "ms", 145, 189, 15, 10},
    {id::kEepromByteDelay, K::CheckBox, "Eeprom BYTE", 14, 204, 80, 10},
    {id::kEepromByteDelayValue, K::Edit, "", 100, 202, 40, 12},
    {id::kDelayUnits[2], K::Label, "ms", 145, 204, 15, 10},
    {id::kEepromPageDelay, K::CheckBox, "Eeprom PAGE", 14, 219, 80, 10},
    {id::kEepromPageDelayValue, K::Edit, "", 100, 217, 40, 12},
    {id::kDelayUnits[3], K::Label, "ms", 145, 219, 15, 10},
    {id::kAutoProgramGroup, K::GroupBox, "Autoprogram Settings", 202, 7, 198, 230},
    {id::kGeneralGroup, K::GroupBox, "General", 209, 19, 184, 28},
    {id::kEraseChip, K::CheckBox, "Erase Chip", 216, 31, 80, 10},
    {id::kBlankCheck, K::CheckBox, "Blank Check", 302, 31, 80, 10},
    {id::kFlashGroup, K::GroupBox, "Flash", 209, 51, 89, 52},
    {id::kFlashReload, K::CheckBox, "Reload", 216, 63, 75, 10},
    {id::kFlashProgram, K::CheckBox, "Program", 216, 76, 75, 10},
    {id::kFlashVerify, K::CheckBox, "Verify", 216, 89, 75, 10},
    {id::kEepromGroup, K::GroupBox, "Eeprom", 304, 51, 89, 52},
    {id::kEepromReload, K::CheckBox, "Reload", 311, 63, 75, 10},
    {id::kEepromProgram, K::CheckBox, "Program", 311, 76, 75, 10},
    {id::kEepromVerify, K::CheckBox, "Verify", 311, 89, 75, 10},
    {id::kLockFuseGroup, K::GroupBox, "Lock and Fuse Bits", 209, 107, 184, 44},
    {id::kLockFuseAuto, K::CheckBox, "Autoprogram", 216, 120, 80, 10},
    {id::kConfigure, K::PushButton, "Configure...", 302, 118, 84, 14},
    {id::kFusesFirst, K::CheckBox, "Fuses first operation", 216, 135, 170, 10},
    {id::kAutoIncrementGroup, K::GroupBox, "Autoincrement", 209, 155, 184, 62},
    {id::kIncFlash, K::CheckBox, "Flash (HEX)", 216, 168, 80, 10},
    {id::kIncFlashAddress, K::Edit, "", 302, 166, 60, 12, s::kUpperCase},
    {id::kIncEeprom, K::CheckBox, "Eeprom (HEX)", 216, 183, 80, 10},
    {id::kIncEepromAddress, K::Edit, "", 302, 181, 60, 12, s::kUpperCase},
    {id::kSerialFormats, K::PushButton, "Number &formats...", 216, 197, 100, 14},
    {id::kKeepGroup, K::GroupBox, "Keep and compare", 7, 241, 393, 54},
    {id::kKeepEeprom, K::CheckBox, "Keep EEPROM through erase", 14, 253, 180, 10},
    {id::kOnlyIfDifferent, K::CheckBox, "Program only what differs", 14, 267, 180, 10},
    {id::kKeepRangesLabel, K::Label, "Keep ranges:", 202, 253, 56, 10},
    {id::kKeepRanges, K::Edit, "", 260, 251, 133, 12},
    {id::kKeepHeldLabel, K::Label, "Parts in repair keep:", 14, 282, 100, 10},
    {id::kKeepSerialFlash, K::CheckBox, "Flash number", 118, 281, 80, 10},
    {id::kKeepSerialEeprom, K::CheckBox, "EEPROM number", 202, 281, 84, 10},
    {id::kKeepUnit, K::CheckBox, "Unit data", 290, 281, 100, 10},
    {kIdOk, K::PushButton, "OK", 290, 299, 50, 14, s::kDefault},
    {kIdCancel, K::PushButton, "&Cancel", 350, 299, 50, 14},
};

}  // namespace

// 407 x 318 dialog units. The lowest row, OK and Cancel at 299, ends at 313 and leaves a 5-unit
// margin. The Keep and compare group spans both columns at 393 wide. The two-line signature label
// is 20 tall and starts at 49, so it straddles its check box at 52. The heights 200 and 120 of the
// device and SCK lists are those of the opened lists. OK carries kDefault, and the control count
// comes from the array through the span.
const DialogLayout kOptionsLayout{kOptionsDialog, "Project Settings", 407, 318, kOptionsControls};

}  // namespace torvu::layouts

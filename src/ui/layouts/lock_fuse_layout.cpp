// The Lock/Fuse Bits dialog (140): lock modes and boot lock bits on top, the 24 fuse buttons
// in three columns of eight (low, high, extended fuse byte), a field of several bits shown as
// one drop-down list in their place, the operations below, and under them the button that
// fills the dialog from a compiler's ELF file.
#include "ui/layouts/dialog_layouts.h"

#include "app/control_ids.h"

namespace torvu::layouts {

namespace {

using K = ControlKind;
namespace s = style;
namespace id = ids::lock_fuse;

// Left edges of the three fuse columns, 109 units apart: a 100-unit button plus a 9-unit gap. The
// third column ends at 232 + 100 = 332, which leaves 7 units inside the Fuse Bits group box, whose
// right edge is 7 + 332 = 339.
constexpr int kColumn1 = 14, kColumn2 = 123, kColumn3 = 232;
// Each row starts 13 units below the last while a button is 12 tall, so neighbouring buttons keep
// a one-unit gap. The first row at 94 sits below the group box's top at 80, and the eighth row
// ends at FuseY(7) + 12 = 197, inside the box bottom of 80 + 123 = 203.
constexpr int kFuseTop = 94, kFuseStep = 13, kFuseWidth = 100, kFuseHeight = 12;

// Top edge of fuse row 0 to 7 within a column: row 0 gives 94, row 3 gives 94 + 39 = 133. Being
// constexpr, it keeps the table below a constant expression.
constexpr int FuseY(int row) { return kFuseTop + row * kFuseStep; }

// Rows in display order. Only the first lock-mode radio button carries kGroup, so the four form
// one group. Fuse button n sits in column n / 8 at row n % 8; for example, button 10 is at (123,
// FuseY(2) = 120). The buttons are toggles with empty captions in the table, and a pressed one
// reads as a programmed bit, as the label under the group says. The eight hidden drop-down lists
// all start on row 0 of the first column, and their height of 100 is that of the opened list.
constexpr ControlLayout kLockFuseControls[] = {
    {id::kLockBitsGroup, K::GroupBox, "Lock Bits", 7, 5, 180, 70},
    {id::kLockModeButtons[0], K::RadioButton, "No", 14, 17, 170, 12, s::kGroup},
    {id::kLockModeButtons[1], K::RadioButton, "LB1: Write protect", 14, 30, 170, 12},
    {id::kLockModeButtons[2], K::RadioButton, "LB1+LB2: R&&W protect", 14, 43, 170, 12},
    {id::kLockModeButtons[3], K::RadioButton, "LB1+LB2+LB3 (89S only)", 14, 56, 170, 12},
    {id::kBootLockLabel, K::Label, "Boot Lock Bits", 200, 8, 139, 10},
    {id::kBootLockBoxes[0], K::CheckBox, "BLB01", 200, 20, 139, 12},
    {id::kBootLockBoxes[1], K::CheckBox, "BLB02", 200, 33, 139, 12},
    {id::kBootLockBoxes[2], K::CheckBox, "BLB11", 200, 46, 139, 12},
    {id::kBootLockBoxes[3], K::CheckBox, "BLB12", 200, 59, 139, 12},
    {id::kFuseBitsGroup, K::GroupBox, "Fuse Bits", 7, 80, 332, 123},
    {id::kFuseButtons[0], K::PushButton, "", kColumn1, FuseY(0), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[1], K::PushButton, "", kColumn1, FuseY(1), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[2], K::PushButton, "", kColumn1, FuseY(2), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[3], K::PushButton, "", kColumn1, FuseY(3), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[4], K::PushButton, "", kColumn1, FuseY(4), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[5], K::PushButton, "", kColumn1, FuseY(5), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[6], K::PushButton, "", kColumn1, FuseY(6), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[7], K::PushButton, "", kColumn1, FuseY(7), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[8], K::PushButton, "", kColumn2, FuseY(0), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[9], K::PushButton, "", kColumn2, FuseY(1), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[10], K::PushButton, "", kColumn2, FuseY(2), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[11], K::PushButton, "", kColumn2, FuseY(3), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[12], K::PushButton, "", kColumn2, FuseY(4), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[13], K::PushButton, "", kColumn2, FuseY(5), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[14], K::PushButton, "", kColumn2, FuseY(6), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[15], K::PushButton, "", kColumn2, FuseY(7), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[16], K::PushButton, "", kColumn3, FuseY(0), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[17], K::PushButton, "", kColumn3, FuseY(1), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[18], K::PushButton, "", kColumn3, FuseY(2), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[19], K::PushButton, "", kColumn3, FuseY(3), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[20], K::PushButton, "", kColumn3, FuseY(4), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[21], K::PushButton, "", kColumn3, FuseY(5), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[22], K::PushButton, "", kColumn3, FuseY(6), kFuseWidth, kFuseHeight, s::kToggle},
    {id::kFuseButtons[23], K::PushButton, "", kColumn3, FuseY(7), kFuseWidth, kFuseHeight, s::kToggle},
    // Placed over the first bit of their field when the dialog is filled.
    {id::kFuseFieldBoxes[0], K::DropDownList, "", kColumn1, FuseY(0), kFuseWidth, 100, s::kHidden | s::kVScroll},
    {id::kFuseFieldBoxes[1], K::DropDownList, "", kColumn1, FuseY(0), kFuseWidth, 100, s::kHidden | s::kVScroll},
    {id::kFuseFieldBoxes[2], K::DropDownList, "", kColumn1, FuseY(0), kFuseWidth, 100, s::kHidden | s::kVScroll},
    {id::kFuseFieldBoxes[3], K::DropDownList, "", kColumn1, FuseY(0), kFuseWidth, 100, s::kHidden | s::kVScroll},
    {id::kFuseFieldBoxes[4], K::DropDownList, "", kColumn1, FuseY(0), kFuseWidth, 100, s::kHidden | s::kVScroll},
    {id::kFuseFieldBoxes[5], K::DropDownList, "", kColumn1, FuseY(0), kFuseWidth, 100, s::kHidden | s::kVScroll},
    {id::kFuseFieldBoxes[6], K::DropDownList, "", kColumn1, FuseY(0), kFuseWidth, 100, s::kHidden | s::kVScroll},
    {id::kFuseFieldBoxes[7], K::DropDownList, "", kColumn1, FuseY(0), kFuseWidth, 100, s::kHidden | s::kVScroll},
    {id::kPressedMeansProgrammed, K::Label, "A button is pressed if the fuse bit is programmed", 7, 207, 332, 10, s::kCentred},
    {id::kProgram, K::PushButton, "Program", 7, 221, 80, 14},
    {id::kRead, K::PushButton, "Read", 91, 221, 80, 14},
    {id::kVerify, K::PushButton, "Verify", 175, 221, 80, 14},
    {id::kChipErase, K::PushButton, "Chip Erase", 259, 221, 80, 14},
    {id::kSaveAndClose, K::PushButton, "Close and save settings", 7, 240, 164, 14},
    {kIdCancel, K::PushButton, "Close without saving", 175, 240, 164, 14},
    {id::kFromFile, K::PushButton, "From file...", 7, 259, 164, 14},
};

}  // namespace

// 346 x 279 dialog units. The widest rows end at 339, and the From file button ends at 259 + 14 =
// 273, which leaves margins of 7 and 6 units. The four operation buttons, 80 wide at a step of 84,
// and the two 164-wide pairs below them all end at 339, flush with the group box. The span takes
// its length from the array, so rows added to kLockFuseControls need no count here.
const DialogLayout kLockFuseLayout{kLockFuseDialog, "Lock/Fuse Bits", 346, 279, kLockFuseControls};

}  // namespace torvu::layouts

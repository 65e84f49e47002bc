// The Lock/Fuse Bits dialog (140): lock modes and boot lock bits on top, the 24 fuse buttons
// in three columns of eight (low, high, extended fuse byte), the operations below.
#include "ui/layouts/dialog_layouts.h"

namespace torvu::layouts {

namespace {

using K = ControlKind;
namespace s = style;

constexpr int kColumn1 = 14, kColumn2 = 123, kColumn3 = 232;
constexpr int kFuseTop = 94, kFuseStep = 13, kFuseWidth = 100, kFuseHeight = 12;

constexpr int FuseY(int row) { return kFuseTop + row * kFuseStep; }

constexpr ControlLayout kLockFuseControls[] = {
    {1114, K::GroupBox, "Lock Bits", 7, 5, 180, 70},
    {1086, K::RadioButton, "No", 14, 17, 170, 12, s::kGroup},
    {1087, K::RadioButton, "LB1: Write protect", 14, 30, 170, 12},
    {1088, K::RadioButton, "LB1+LB2: R&&W protect", 14, 43, 170, 12},
    {1089, K::RadioButton, "LB1+LB2+LB3 (89S only)", 14, 56, 170, 12},
    {1134, K::Label, "Boot Lock Bits", 200, 8, 139, 10},
    {1092, K::CheckBox, "BLB01", 200, 20, 139, 12},
    {1103, K::CheckBox, "BLB02", 200, 33, 139, 12},
    {1093, K::CheckBox, "BLB11", 200, 46, 139, 12},
    {1094, K::CheckBox, "BLB12", 200, 59, 139, 12},
    {1115, K::GroupBox, "Fuse Bits", 7, 80, 332, 123},
    {1091, K::PushButton, "", kColumn1, FuseY(0), kFuseWidth, kFuseHeight, s::kToggle},
    {1095, K::PushButton, "", kColumn1, FuseY(1), kFuseWidth, kFuseHeight, s::kToggle},
    {1096, K::PushButton, "", kColumn1, FuseY(2), kFuseWidth, kFuseHeight, s::kToggle},
    {1097, K::PushButton, "", kColumn1, FuseY(3), kFuseWidth, kFuseHeight, s::kToggle},
    {1098, K::PushButton, "", kColumn1, FuseY(4), kFuseWidth, kFuseHeight, s::kToggle},
    {1099, K::PushButton, "", kColumn1, FuseY(5), kFuseWidth, kFuseHeight, s::kToggle},
    {1100, K::PushButton, "", kColumn1, FuseY(6), kFuseWidth, kFuseHeight, s::kToggle},
    {1101, K::PushButton, "", kColumn1, FuseY(7), kFuseWidth, kFuseHeight, s::kToggle},
    {1110, K::PushButton, "", kColumn2, FuseY(0), kFuseWidth, kFuseHeight, s::kToggle},
    {1111, K::PushButton, "", kColumn2, FuseY(1), kFuseWidth, kFuseHeight, s::kToggle},
    {1112, K::PushButton, "", kColumn2, FuseY(2), kFuseWidth, kFuseHeight, s::kToggle},
    {1113, K::PushButton, "", kColumn2, FuseY(3), kFuseWidth, kFuseHeight, s::kToggle},
    {1117, K::PushButton, "", kColumn2, FuseY(4), kFuseWidth, kFuseHeight, s::kToggle},
    {1118, K::PushButton, "", kColumn2, FuseY(5), kFuseWidth, kFuseHeight, s::kToggle},
    {1119, K::PushButton, "", kColumn2, FuseY(6), kFuseWidth, kFuseHeight, s::kToggle},
    {1120, K::PushButton, "", kColumn2, FuseY(7), kFuseWidth, kFuseHeight, s::kToggle},
    {1102, K::PushButton, "", kColumn3, FuseY(0), kFuseWidth, kFuseHeight, s::kToggle},
    {1121, K::PushButton, "", kColumn3, FuseY(1), kFuseWidth, kFuseHeight, s::kToggle},
    {1104, K::PushButton, "", kColumn3, FuseY(2), kFuseWidth, kFuseHeight, s::kToggle},
    {1122, K::PushButton, "", kColumn3, FuseY(3), kFuseWidth, kFuseHeight, s::kToggle},
    {1107, K::PushButton, "", kColumn3, FuseY(4), kFuseWidth, kFuseHeight, s::kToggle},
    {1108, K::PushButton, "", kColumn3, FuseY(5), kFuseWidth, kFuseHeight, s::kToggle},
    {1109, K::PushButton, "", kColumn3, FuseY(6), kFuseWidth, kFuseHeight, s::kToggle},
    {1116, K::PushButton, "", kColumn3, FuseY(7), kFuseWidth, kFuseHeight, s::kToggle},
    {1138, K::Label, "A button is pressed if the fuse bit is programmed", 7, 207, 332, 10, s::kCentred},
    {1132, K::PushButton, "Program", 7, 221, 80, 14},
    {3, K::PushButton, "Read", 91, 221, 80, 14},
    {4, K::PushButton, "Verify", 175, 221, 80, 14},
    {5, K::PushButton, "Chip Erase", 259, 221, 80, 14},
    {1160, K::PushButton, "Close and save settings", 7, 240, 164, 14},
    {kIdCancel, K::PushButton, "Close without saving", 175, 240, 164, 14},
};

}  // namespace

const DialogLayout kLockFuseLayout{kLockFuseDialog, "Lock/Fuse Bits", 346, 260, kLockFuseControls};

}  // namespace torvu::layouts

// The command and control identifiers of the window and its dialogs, named after what the
// control or menu item shows. The layout and menu tables and the code use these names; the
// numbers are the ones the translation tables and the saved layouts know, so they never change.
// Each dialog counts on its own: the same number may name different controls in two dialogs.
#pragma once

#include <array>

namespace torvu::ids {

// The OK and Cancel buttons of every dialog.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;

// The main window (dialog 102) and its menu (131). A button and the menu item that run the same
// command share one number, so a click and the menu item are one command.
namespace main_window {

// Project menu.
inline constexpr int kNewProject = 32784;
inline constexpr int kOpenProject = 32780;
inline constexpr int kReloadProject = 32783;
inline constexpr int kSaveProject = 32781;
inline constexpr int kSaveProjectAs = 32782;
inline constexpr int kCloseProject = 32792;
inline constexpr int kAutoProgram = 1015;  // also the "Auto-program" button
// The station view: every board of the station programmed at once.
inline constexpr int kProductionStation = 32913;
// The greyed "Recent Projects" placeholder and the recent items that take its place are the
// recent list's: kRecentPlaceholderCommand and kFirstRecentCommand (images/project.h).
inline constexpr int kExit = 1056;

// Flash menu; Load and Reload are also the ">>" and "!" buttons of the Flash group.
inline constexpr int kLoadFlash = 1006;
inline constexpr int kLoadFlashAt = 32908;
inline constexpr int kReloadFlash = 32790;
inline constexpr int kSaveFlash = 32776;
inline constexpr int kSaveFlashAs = 32774;
inline constexpr int kCloseFlash = 32771;
inline constexpr int kProgramFlash = 1009;
inline constexpr int kVerifyFlash = 1010;
inline constexpr int kReadFlash = 1013;

// Eeprom menu; Load and Reload are also the ">>" and "!" buttons of the EEPROM group.
inline constexpr int kLoadEeprom = 1007;
inline constexpr int kLoadEepromAt = 32909;
inline constexpr int kReloadEeprom = 32791;
inline constexpr int kSaveEeprom = 32772;
inline constexpr int kSaveEepromAs = 32775;
inline constexpr int kCloseEeprom = 32773;
inline constexpr int kProgramEeprom = 1011;  // for an AT45: the "power of 2" page size
inline constexpr int kVerifyEeprom = 1012;
inline constexpr int kReadEeprom = 1014;

// Settings menu.
inline constexpr int kProjectSettings = 32795;
inline constexpr int kLockFuseBits = 1016;  // the same number as the device list, which runs no command
inline constexpr int kBoardSettings = 32785;
inline constexpr int kLanguage = 32907;

// Advanced menu.
inline constexpr int kBlankCheck = 32779;  // "Empty Check"; also the "Blank check" button
inline constexpr int kReadSignature = 32777;
inline constexpr int kReadCalibration = 32904;
inline constexpr int kBoardInfo = 32901;  // "QX1 Info..."
inline constexpr int kUpdateFirmware = 32910;
inline constexpr int kProductionStore = 32911;
inline constexpr int kProductionLog = 32912;
inline constexpr int kBackupPart = 32914;
inline constexpr int kRestorePart = 32915;
// The board search ('search board' in message 1031).
inline constexpr int kSearchBoard = 32788;
// Brings back a board an interrupted run left at a higher speed.
inline constexpr int kRecoverBoard = 32787;

// Help menu.
inline constexpr int kHelp = 32789;
inline constexpr int kAbout = 16;

// Controls of the window that are no menu command.
inline constexpr int kFlashGroup = 1111;
inline constexpr int kFlashFileLine = 1003;
inline constexpr int kInv = 1059;
inline constexpr int kFlashFrame = 1002;  // where the Flash preview pane lies
inline constexpr int kEepromGroup = 1112;
inline constexpr int kEepromFileLine = 1004;
inline constexpr int kInc = 1060;
inline constexpr int kEepromFrame = 1001;  // where the EEPROM preview pane lies
inline constexpr int kStatusLine = 1057;   // a click opens Project Settings
inline constexpr int kSckList = 1148;
inline constexpr int kDeviceGroup = 1079;
inline constexpr int kFamilyList = 1005;
inline constexpr int kDeviceList = 1016;
inline constexpr int kReadSignatureButton = 1103;
inline constexpr int kChipErase = 1008;
inline constexpr int kPreviewPane = 1022;  // both preview panes

}  // namespace main_window

// The progress dialog (129).
namespace progress {
inline constexpr int kAction = 1051;
inline constexpr int kAnimation = 1136;
inline constexpr int kBar = 1050;
inline constexpr int kPercent = 1052;
}  // namespace progress

// Board Settings (130).
namespace board {
inline constexpr int kPortGroup = 1113;
// The port buttons COM1 to COM12, then "COM" with the number in kOtherPortEdit.
inline constexpr std::array<int, 13> kPortButtons = {1056, 1057, 1058, 1059, 1149, 1150, 1151,
                                                     1152, 1153, 1154, 1155, 1156, 1157};
inline constexpr int kOtherPortEdit = 3005;
inline constexpr int kSpeedGroup = 1114;
inline constexpr int kLowSpeed = 1055;       // 19200 baud
inline constexpr int kStandardSpeed = 1054;  // 115200 baud
inline constexpr int kUsbSpeed = 1060;       // 921600 baud, a hidden button
}  // namespace board

// About (132).
namespace about {
inline constexpr int kPicture = 2010;
inline constexpr int kProductLine = 1104;
inline constexpr int kVersionLine = 1107;
inline constexpr int kPlatformLine = 1105;
}  // namespace about

// Advanced Board Settings (139): the pre-read, page read, page write and post-send delays.
namespace board_advanced {
inline constexpr std::array<int, 4> kDelayEdits = {1076, 1077, 1078, 1079};
}  // namespace board_advanced

// Language (148).
namespace language {
inline constexpr int kGroup = 1104;
inline constexpr int kEnglish = 1125;
inline constexpr int kRussian = 1126;
}  // namespace language

// Production Store (151).
namespace production_store {
inline constexpr int kDialog = 151;
inline constexpr int kStoreLabel = 1201;
inline constexpr int kStoreEdit = 1202;
inline constexpr int kHint = 1203;
}  // namespace production_store

// Production Log (152).
namespace production_log {
inline constexpr int kDialog = 152;
inline constexpr int kSummary = 1211;
inline constexpr int kTable = 1212;
inline constexpr int kSaveCsv = 1213;
// The filter: records from a local time on, of one counter.
inline constexpr int kSinceLabel = 1310;
inline constexpr int kSince = 1311;
inline constexpr int kCounterLabel = 1312;
inline constexpr int kCounter = 1313;
}  // namespace production_log

// Load Address (149).
namespace load_address {
inline constexpr int kAddressLabel = 1131;
inline constexpr int kAddressEdit = 1128;
inline constexpr int kDecimal = 1129;
inline constexpr int kHexadecimal = 1130;
}  // namespace load_address

// Self-Program Settings (150).
namespace self_program {
inline constexpr int kDialog = 150;
inline constexpr int kSettingsGroup = 1153;
inline constexpr int kCurrentVersionLabel = 1154;
inline constexpr int kCurrentVersion = 1155;
inline constexpr int kNewVersionLabel = 1156;
inline constexpr int kNewVersion = 1157;
inline constexpr int kNormalSpeed = 1158;
inline constexpr int kReducedSpeed = 1159;
}  // namespace self_program

// Project Settings (138).
namespace options {
inline constexpr int kProgrammingGroup = 1116;
inline constexpr int kDeviceLabel = 1126;
inline constexpr int kDeviceList = 1005;
// Three check boxes whose captions are labels beside them.
inline constexpr int kPolling = 1030;
inline constexpr int kPollingLabel = 3001;
inline constexpr int kCheckSignature = 1036;
inline constexpr int kCheckSignatureLabel = 3002;
inline constexpr int kNoSynchronization = 1096;
inline constexpr int kNoSynchronizationLabel = 3003;
inline constexpr int kSckGroup = 1117;
inline constexpr int kSckList = 1145;
inline constexpr int kStrobeGroup = 1118;
inline constexpr int kStrobeSlider = 1084;
inline constexpr int kStrobeText = 1085;
// "Delays overriring": a check box and its edit each.
inline constexpr int kDelaysGroup = 1125;
inline constexpr int kFlashByteDelay = 1140;
inline constexpr int kFlashByteDelayValue = 1143;
inline constexpr int kFlashPageDelay = 1141;
inline constexpr int kFlashPageDelayValue = 1142;
inline constexpr int kEepromByteDelay = 1147;
inline constexpr int kEepromByteDelayValue = 1148;
inline constexpr int kEepromPageDelay = 1149;
inline constexpr int kEepromPageDelayValue = 1150;
// Flash BYTE, Flash PAGE, Eeprom BYTE, Eeprom PAGE.
inline constexpr std::array<int, 4> kDelayChecks = {kFlashByteDelay, kFlashPageDelay, kEepromByteDelay,
                                                    kEepromPageDelay};
inline constexpr std::array<int, 4> kDelayEdits = {kFlashByteDelayValue, kFlashPageDelayValue, kEepromByteDelayValue,
                                                   kEepromPageDelayValue};
// The unit ("ms") beside each delay edit.
inline constexpr std::array<int, 4> kDelayUnits = {3011, 3012, 3013, 3014};
// Autoprogram Settings.
inline constexpr int kAutoProgramGroup = 1119;
inline constexpr int kGeneralGroup = 1120;
inline constexpr int kEraseChip = 1063;
inline constexpr int kBlankCheck = 1069;
inline constexpr int kFlashGroup = 1121;
inline constexpr int kFlashReload = 1060;
inline constexpr int kFlashProgram = 1061;
inline constexpr int kFlashVerify = 1062;
inline constexpr int kEepromGroup = 1122;
inline constexpr int kEepromReload = 1064;
inline constexpr int kEepromProgram = 1065;
inline constexpr int kEepromVerify = 1066;
inline constexpr int kLockFuseGroup = 1123;
inline constexpr int kLockFuseAuto = 1144;  // "Autoprogram"
inline constexpr int kConfigure = 3;
inline constexpr int kFusesFirst = 1151;
inline constexpr int kAutoIncrementGroup = 1124;
inline constexpr int kIncFlash = 1067;
inline constexpr int kIncFlashAddress = 1068;
inline constexpr int kIncEeprom = 1070;
inline constexpr int kIncEepromAddress = 1071;
inline constexpr int kSerialFormats = 1300;  // "Number formats...": a dialog of our own
// What a chip erase keeps and whether only what differs is written (project options).
inline constexpr int kKeepGroup = 1338;
inline constexpr int kKeepEeprom = 1339;
inline constexpr int kOnlyIfDifferent = 1340;
inline constexpr int kKeepRangesLabel = 1341;
inline constexpr int kKeepRanges = 1342;
// What a part reprogrammed in repair keeps of what it holds (project options).
inline constexpr int kKeepHeldLabel = 1350;  // "Parts in repair keep:"
inline constexpr int kKeepSerialFlash = 1351;
inline constexpr int kKeepSerialEeprom = 1352;
inline constexpr int kKeepUnit = 1353;
}  // namespace options

// Lock/Fuse Bits (140).
namespace lock_fuse {
inline constexpr int kLockBitsGroup = 1114;
// "No", "LB1", "LB1+LB2", "LB1+LB2+LB3": lock modes 0 to 3.
inline constexpr std::array<int, 4> kLockModeButtons = {1086, 1087, 1088, 1089};
inline constexpr int kBootLockLabel = 1134;
// BLB01, BLB02, BLB11, BLB12.
inline constexpr std::array<int, 4> kBootLockBoxes = {1092, 1103, 1093, 1094};
inline constexpr int kFuseBitsGroup = 1115;
// Columns of eight: fuse bits 0-7 (low byte), 8-15 (high byte), 16-23 (extended byte).
inline constexpr std::array<int, 24> kFuseButtons = {1091, 1095, 1096, 1097, 1098, 1099, 1100, 1101,
                                                     1110, 1111, 1112, 1113, 1117, 1118, 1119, 1120,
                                                     1102, 1121, 1104, 1122, 1107, 1108, 1109, 1116};
inline constexpr int kPressedMeansProgrammed = 1138;
inline constexpr int kProgram = 1132;
inline constexpr int kRead = 3;
inline constexpr int kVerify = 4;
inline constexpr int kChipErase = 5;
inline constexpr int kSaveAndClose = 1160;  // "Close and save settings"; also the dialog's result for it
inline constexpr int kFromFile = 1161;      // "From file...": the bits of a compiler's ELF file
// A field of several fuse bits (CKSEL, SUT, BOOTSZ...) as one row with its value, in the place
// of its bits' buttons: the fields of a model in order.
inline constexpr std::array<int, 8> kFuseFieldBoxes = {1330, 1331, 1332, 1333, 1334, 1335, 1336, 1337};
}  // namespace lock_fuse

}  // namespace torvu::ids

// The 97 parts, in list order. The index of a row is its device index; deviceNo is what
// project files store. Delay codes: write/read for Flash, then for EEPROM.
#include "devices/device_catalogue.h"

namespace torvu {

const std::array<DeviceRecord, kDeviceCount> kDevices = {{
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny13/13A", .pageSize = 16, .flashSize = 0x400, .eepromSize = 0x40,
     .signature = {0x1E, 0x90, 0x07}, .altSignature = {0x1E, 0x90, 0x07},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 4, .fuseModel = 23, .noSync = 0, .calibrationCount = 1, .deviceNo = 1},  // 0
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny2313", .pageSize = 16, .flashSize = 0x800, .eepromSize = 0x80,
     .signature = {0x1E, 0x91, 0x0A}, .altSignature = {0x1E, 0x91, 0x0A},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 24, .noSync = 0, .calibrationCount = 4, .deviceNo = 3},  // 1
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny24/24A", .pageSize = 16, .flashSize = 0x800, .eepromSize = 0x80,
     .signature = {0x1E, 0x91, 0x0B}, .altSignature = {0x1E, 0x91, 0x0B},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 34, .noSync = 0, .calibrationCount = 4, .deviceNo = 4},  // 2
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny25", .pageSize = 16, .flashSize = 0x800, .eepromSize = 0x80,
     .signature = {0x1E, 0x91, 0x08}, .altSignature = {0x1E, 0x91, 0x08},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 36, .noSync = 0, .calibrationCount = 1, .deviceNo = 5},  // 3
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny26", .pageSize = 16, .flashSize = 0x800, .eepromSize = 0x80,
     .signature = {0x1E, 0x91, 0x09}, .altSignature = {0x1E, 0x91, 0x09},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 14, .noSync = 0, .calibrationCount = 4, .deviceNo = 6,
     .quirk = DeviceQuirk::DoubleErase},  // 4
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny261/261A", .pageSize = 16, .flashSize = 0x800, .eepromSize = 0x80,
     .signature = {0x1E, 0x91, 0x0C}, .altSignature = {0x1E, 0x91, 0x09},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 39, .noSync = 0, .calibrationCount = 4, .deviceNo = 7},  // 5
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny43U", .pageSize = 32, .flashSize = 0x1000, .eepromSize = 0x40,
     .signature = {0x1E, 0x92, 0x0C}, .altSignature = {0x1E, 0x92, 0x0C},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 5, .algorithm = 0, .fuseModel = 34, .noSync = 0, .calibrationCount = 4, .deviceNo = 86},  // 6
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny44/44A", .pageSize = 32, .flashSize = 0x1000, .eepromSize = 0x100,
     .signature = {0x1E, 0x92, 0x07}, .altSignature = {0x1E, 0x92, 0x07},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 34, .noSync = 0, .calibrationCount = 4, .deviceNo = 8},  // 7
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny45", .pageSize = 32, .flashSize = 0x1000, .eepromSize = 0x100,
     .signature = {0x1E, 0x92, 0x06}, .altSignature = {0x1E, 0x92, 0x06},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 36, .noSync = 0, .calibrationCount = 1, .deviceNo = 9},  // 8
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny461", .pageSize = 32, .flashSize = 0x1000, .eepromSize = 0x100,
     .signature = {0x1E, 0x92, 0x08}, .altSignature = {0x1E, 0x92, 0x08},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 39, .noSync = 0, .calibrationCount = 4, .deviceNo = 10},  // 9
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny48", .pageSize = 32, .flashSize = 0x1000, .eepromSize = 0x100,
     .signature = {0x1E, 0x92, 0x09}, .altSignature = {0x1E, 0x92, 0x09},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 39, .noSync = 0, .calibrationCount = 4, .deviceNo = 84},  // 10
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny84", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x0C}, .altSignature = {0x1E, 0x93, 0x0C},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 34, .noSync = 0, .calibrationCount = 4, .deviceNo = 11},  // 11
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny85", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x0B}, .altSignature = {0x1E, 0x93, 0x0B},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 36, .noSync = 0, .calibrationCount = 1, .deviceNo = 12},  // 12
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny861", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x0D}, .altSignature = {0x1E, 0x93, 0x0D},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 39, .noSync = 0, .calibrationCount = 4, .deviceNo = 13},  // 13
    {.family = DeviceFamily::ATtiny, .kind = PartKind::Avr, .name = "ATtiny88", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x11}, .altSignature = {0x1E, 0x93, 0x11},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 39, .noSync = 0, .calibrationCount = 4, .deviceNo = 85},  // 14
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90PWM1/2B/3B", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x83}, .altSignature = {0x1E, 0x93, 0x83},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 31, .noSync = 0, .calibrationCount = 4, .deviceNo = 14},  // 15
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90PWM2/3", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x81}, .altSignature = {0x1E, 0x93, 0x81},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 31, .noSync = 0, .calibrationCount = 4, .deviceNo = 15},  // 16
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90PWM216/316", .pageSize = 32, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x83}, .altSignature = {0x1E, 0x93, 0x81},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 38, .noSync = 0, .calibrationCount = 4, .deviceNo = 63},  // 17
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90PWM81", .pageSize = 32, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x83}, .altSignature = {0x1E, 0x93, 0x83},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 38, .noSync = 0, .calibrationCount = 4, .deviceNo = 99},  // 18
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega48/48P/48PA", .pageSize = 32, .flashSize = 0x1000, .eepromSize = 0x100,
     .signature = {0x1E, 0x92, 0x05}, .altSignature = {0x1E, 0x92, 0x0A},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 25, .noSync = 0, .calibrationCount = 1, .deviceNo = 16},  // 19
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega8/8A", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x07}, .altSignature = {0x1E, 0x93, 0x07},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 12, .noSync = 0, .calibrationCount = 4, .deviceNo = 17},  // 20
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega8HVA", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x10}, .altSignature = {0x1E, 0x93, 0x10},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 12, .noSync = 0, .calibrationCount = 4, .deviceNo = 90},  // 21
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega8U2", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x89}, .altSignature = {0x1E, 0x93, 0x89},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 13, .noSync = 0, .calibrationCount = 4, .deviceNo = 88},  // 22
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega88/88P/88PA", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x0A}, .altSignature = {0x1E, 0x93, 0x0F},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 26, .noSync = 0, .calibrationCount = 1, .deviceNo = 18},  // 23
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega8515", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x06}, .altSignature = {0x1E, 0x93, 0x06},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 17, .noSync = 0, .calibrationCount = 4, .deviceNo = 19},  // 24
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega8535", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x08}, .altSignature = {0x1E, 0x93, 0x08},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xA1, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 18, .noSync = 0, .calibrationCount = 4, .deviceNo = 20},  // 25
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega16/16A", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x03}, .altSignature = {0x1E, 0x94, 0x03},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 13, .noSync = 0, .calibrationCount = 4, .deviceNo = 21},  // 26
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega16M1", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x84}, .altSignature = {0x1E, 0x94, 0x84},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 41, .noSync = 0, .calibrationCount = 4, .deviceNo = 95},  // 27
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega16HVA", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x0C}, .altSignature = {0x1E, 0x94, 0x0C},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 13, .noSync = 0, .calibrationCount = 4, .deviceNo = 91},  // 28
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega16HVB", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x0D}, .altSignature = {0x1E, 0x94, 0x0D},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 13, .noSync = 0, .calibrationCount = 4, .deviceNo = 92},  // 29
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega16U4", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x88}, .altSignature = {0x1E, 0x94, 0x88},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 13, .noSync = 0, .calibrationCount = 4, .deviceNo = 79},  // 30
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega16U2", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x89}, .altSignature = {0x1E, 0x94, 0x89},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 13, .noSync = 0, .calibrationCount = 4, .deviceNo = 87},  // 31
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega162", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x04}, .altSignature = {0x1E, 0x94, 0x04},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 19, .noSync = 0, .calibrationCount = 1, .deviceNo = 22},  // 32
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega164P/164PA", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x0A}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 32, .noSync = 0, .calibrationCount = 1, .deviceNo = 60},  // 33
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega165P", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x07}, .altSignature = {0x1E, 0x94, 0x07},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 21, .noSync = 0, .calibrationCount = 1, .deviceNo = 23},  // 34
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega168/168P", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x06}, .altSignature = {0x1E, 0x94, 0x0B},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 26, .noSync = 0, .calibrationCount = 1, .deviceNo = 24},  // 35
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega169/169V/169P", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x05}, .altSignature = {0x1E, 0x94, 0x05},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 21, .noSync = 0, .calibrationCount = 1, .deviceNo = 25},  // 36
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega32/32A", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x02}, .altSignature = {0x1E, 0x95, 0x02},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 16, .noSync = 0, .calibrationCount = 4, .deviceNo = 26},  // 37
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega32C1/32M1", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x86}, .altSignature = {0x1E, 0x95, 0x84},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 41, .noSync = 0, .calibrationCount = 1, .deviceNo = 73},  // 38
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega32HVB", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x10}, .altSignature = {0x1E, 0x95, 0x10},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 16, .noSync = 0, .calibrationCount = 4, .deviceNo = 93},  // 39
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega32U2", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x8A}, .altSignature = {0x1E, 0x95, 0x8A},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 42, .noSync = 0, .calibrationCount = 4, .deviceNo = 89},  // 40
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega32U4", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x87}, .altSignature = {0x1E, 0x95, 0x87},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 42, .noSync = 0, .calibrationCount = 4, .deviceNo = 80},  // 41
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega32U6", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x88}, .altSignature = {0x1E, 0x95, 0x88},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 16, .noSync = 0, .calibrationCount = 4, .deviceNo = 81},  // 42
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega324A", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x15}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 32, .noSync = 0, .calibrationCount = 1, .deviceNo = 61},  // 43
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega324PA", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x11}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 32, .noSync = 0, .calibrationCount = 1, .deviceNo = 61},  // 44
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega325/3250", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x05}, .altSignature = {0x1E, 0x95, 0x06},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 30, .noSync = 0, .calibrationCount = 1, .deviceNo = 27},  // 45
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega328P", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x0F}, .altSignature = {0x1E, 0x95, 0x0F},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 33, .noSync = 0, .calibrationCount = 1, .deviceNo = 71},  // 46
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega329/3290", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x03}, .altSignature = {0x1E, 0x95, 0x03},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 33, .noSync = 0, .calibrationCount = 1, .deviceNo = 28},  // 47
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega329P/3290P", .pageSize = 64, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x0B}, .altSignature = {0x1E, 0x95, 0x0C},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 33, .noSync = 0, .calibrationCount = 1, .deviceNo = 29},  // 48
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega64/64A", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x800,
     .signature = {0x1E, 0x96, 0x02}, .altSignature = {0x1E, 0x96, 0x02},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 20, .noSync = 0, .calibrationCount = 4, .deviceNo = 30},  // 49
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega64C1/64M1", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x800,
     .signature = {0x1E, 0x96, 0x86}, .altSignature = {0x1E, 0x96, 0x84},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 41, .noSync = 0, .calibrationCount = 4, .deviceNo = 94},  // 50
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega640", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x1000,
     .signature = {0x1E, 0x96, 0x08}, .altSignature = {0x1E, 0x96, 0x08},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 35, .noSync = 0, .calibrationCount = 1, .deviceNo = 31},  // 51
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega644", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x800,
     .signature = {0x1E, 0x96, 0x09}, .altSignature = {0x1E, 0x96, 0x09},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 32, .noSync = 0, .calibrationCount = 1, .deviceNo = 32},  // 52
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega644P/644PA", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x800,
     .signature = {0x1E, 0x96, 0x0A}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 5, .algorithm = 2, .fuseModel = 32, .noSync = 0, .calibrationCount = 1, .deviceNo = 62},  // 53
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega645/6450", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x800,
     .signature = {0x1E, 0x96, 0x05}, .altSignature = {0x1E, 0x96, 0x06},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 30, .noSync = 0, .calibrationCount = 1, .deviceNo = 33},  // 54
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega649/6490", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x800,
     .signature = {0x1E, 0x96, 0x04}, .altSignature = {0x1E, 0x96, 0x04},
     .flashWriteDelay = 0x96, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 33, .noSync = 0, .calibrationCount = 1, .deviceNo = 34},  // 55
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega128/128A", .pageSize = 128, .flashSize = 0x20000, .eepromSize = 0x1000,
     .signature = {0x1E, 0x97, 0x02}, .altSignature = {0x1E, 0x01, 0x02},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 10, .noSync = 0, .calibrationCount = 4, .deviceNo = 35},  // 56
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega128x", .pageSize = 128, .flashSize = 0x20000, .eepromSize = 0x1000,
     .signature = {0x1E, 0x97, 0x03}, .altSignature = {0x1E, 0x97, 0x04},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 35, .noSync = 0, .calibrationCount = 1, .deviceNo = 37},  // 57
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega128RFA1", .pageSize = 128, .flashSize = 0x20000, .eepromSize = 0x1000,
     .signature = {0x1E, 0xA7, 0x01}, .altSignature = {0x1E, 0xA7, 0x01},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 35, .noSync = 0, .calibrationCount = 1, .deviceNo = 100},  // 58
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega1284P", .pageSize = 128, .flashSize = 0x20000, .eepromSize = 0x1000,
     .signature = {0x1E, 0x97, 0x05}, .altSignature = {0x1E, 0x97, 0x05},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 35, .noSync = 0, .calibrationCount = 1, .deviceNo = 72},  // 59
    {.family = DeviceFamily::ATmega, .kind = PartKind::Avr, .name = "ATmega256x", .pageSize = 128, .flashSize = 0x40000, .eepromSize = 0x1000,
     .signature = {0x1E, 0x98, 0x01}, .altSignature = {0x1E, 0x98, 0x02},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 35, .noSync = 0, .calibrationCount = 1, .deviceNo = 38},  // 60
    {.family = DeviceFamily::AT89S, .kind = PartKind::At89s, .name = "AT89S2051", .pageSize = 0, .flashSize = 0x800, .eepromSize = 0,
     .signature = {0x1E, 0x23, 0xFF}, .altSignature = {0x1E, 0x23, 0xFF},
     .flashWriteDelay = 0x50, .flashReadDelay = 0x50, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0x50,
     .pageDelay = 15, .algorithm = 3, .fuseModel = 28, .noSync = 0, .calibrationCount = 0, .deviceNo = 39},  // 61
    {.family = DeviceFamily::AT89S, .kind = PartKind::At89s, .name = "AT89S4051", .pageSize = 0, .flashSize = 0x1000, .eepromSize = 0,
     .signature = {0x1E, 0x43, 0xFF}, .altSignature = {0x1E, 0x43, 0xFF},
     .flashWriteDelay = 0x50, .flashReadDelay = 0x50, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0x50,
     .pageDelay = 15, .algorithm = 3, .fuseModel = 28, .noSync = 0, .calibrationCount = 0, .deviceNo = 40},  // 62
    {.family = DeviceFamily::AT89S, .kind = PartKind::At89s, .name = "AT89S51", .pageSize = 0, .flashSize = 0x1000, .eepromSize = 0,
     .signature = {0x1E, 0x51, 0x06}, .altSignature = {0x1E, 0x51, 0x06},
     .flashWriteDelay = 0x50, .flashReadDelay = 0x50, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0x50,
     .pageDelay = 15, .algorithm = 1, .fuseModel = 1, .noSync = 0, .calibrationCount = 0, .deviceNo = 41},  // 63
    {.family = DeviceFamily::AT89S, .kind = PartKind::At89s, .name = "AT89S52", .pageSize = 0, .flashSize = 0x2000, .eepromSize = 0,
     .signature = {0x1E, 0x52, 0x06}, .altSignature = {0x1E, 0x52, 0x06},
     .flashWriteDelay = 0x50, .flashReadDelay = 0x50, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0x50,
     .pageDelay = 15, .algorithm = 1, .fuseModel = 1, .noSync = 0, .calibrationCount = 0, .deviceNo = 42},  // 64
    {.family = DeviceFamily::AT89S, .kind = PartKind::At89s8253, .name = "AT89S8253", .pageSize = 0, .flashSize = 0x3000, .eepromSize = 0x800,
     .signature = {0x1E, 0x73, 0xFF}, .altSignature = {0x1E, 0x73, 0xFF},
     .flashWriteDelay = 0x50, .flashReadDelay = 0x50, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0x50,
     .pageDelay = 15, .algorithm = 12, .fuseModel = 37, .noSync = 0, .calibrationCount = 0, .deviceNo = 43},  // 65
    {.family = DeviceFamily::AT86, .kind = PartKind::Avr, .name = "AT86RF401", .pageSize = 0, .flashSize = 0x800, .eepromSize = 0x80,
     .signature = {0x1E, 0x91, 0x81}, .altSignature = {0x1E, 0x91, 0x81},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 22, .noSync = 0, .calibrationCount = 0, .deviceNo = 44},  // 66
    {.family = DeviceFamily::AT25, .kind = PartKind::At25, .name = "AT25128", .pageSize = 64, .flashSize = 0, .eepromSize = 0x8000,
     .signature = {0x00, 0x00, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0x00, .flashReadDelay = 0x00, .eepromWriteDelay = 0x00, .eepromReadDelay = 0x00,
     .pageDelay = 0, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 76},  // 67
    {.family = DeviceFamily::AT25, .kind = PartKind::At25, .name = "AT25256", .pageSize = 64, .flashSize = 0, .eepromSize = 0x8000,
     .signature = {0x00, 0x00, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0x00, .flashReadDelay = 0x00, .eepromWriteDelay = 0x00, .eepromReadDelay = 0x00,
     .pageDelay = 0, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 45},  // 68
    {.family = DeviceFamily::AT25, .kind = PartKind::At25, .name = "AT25512", .pageSize = 128, .flashSize = 0, .eepromSize = 0x10000,
     .signature = {0x00, 0x00, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0x00, .flashReadDelay = 0x00, .eepromWriteDelay = 0x00, .eepromReadDelay = 0x00,
     .pageDelay = 0, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 47},  // 69
    {.family = DeviceFamily::AT25, .kind = PartKind::At25, .name = "AT25DF021", .pageSize = 256, .flashSize = 0, .eepromSize = 0x400,
     .signature = {0x00, 0x00, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0x00, .flashReadDelay = 0x00, .eepromWriteDelay = 0x00, .eepromReadDelay = 0x00,
     .pageDelay = 0, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 96},  // 70
    {.family = DeviceFamily::AT25, .kind = PartKind::At25, .name = "AT25DF041", .pageSize = 256, .flashSize = 0, .eepromSize = 0x800,
     .signature = {0x00, 0x00, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0x00, .flashReadDelay = 0x00, .eepromWriteDelay = 0x00, .eepromReadDelay = 0x00,
     .pageDelay = 0, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 97},  // 71
    {.family = DeviceFamily::AT25, .kind = PartKind::At25, .name = "AT25DF081", .pageSize = 256, .flashSize = 0, .eepromSize = 0x1000,
     .signature = {0x00, 0x00, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0x00, .flashReadDelay = 0x00, .eepromWriteDelay = 0x00, .eepromReadDelay = 0x00,
     .pageDelay = 0, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 98},  // 72
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90CAN32", .pageSize = 128, .flashSize = 0x8000, .eepromSize = 0x400,
     .signature = {0x1E, 0x95, 0x81}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 29, .noSync = 0, .calibrationCount = 4, .deviceNo = 48},  // 73
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90CAN64", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x800,
     .signature = {0x1E, 0x96, 0x81}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 29, .noSync = 0, .calibrationCount = 4, .deviceNo = 49},  // 74
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90CAN128", .pageSize = 128, .flashSize = 0x20000, .eepromSize = 0x1000,
     .signature = {0x1E, 0x97, 0x81}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 29, .noSync = 0, .calibrationCount = 4, .deviceNo = 50},  // 75
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90USB82", .pageSize = 64, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x82}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 7, .algorithm = 2, .fuseModel = 40, .noSync = 0, .calibrationCount = 4, .deviceNo = 51},  // 76
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90USB162", .pageSize = 64, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x82}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 7, .algorithm = 2, .fuseModel = 40, .noSync = 0, .calibrationCount = 4, .deviceNo = 52},  // 77
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90USB64x", .pageSize = 128, .flashSize = 0x10000, .eepromSize = 0x1000,
     .signature = {0x1E, 0x96, 0x82}, .altSignature = {0x1E, 0x96, 0x82},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 42, .noSync = 0, .calibrationCount = 4, .deviceNo = 53},  // 78
    {.family = DeviceFamily::AT90, .kind = PartKind::Avr, .name = "AT90USB128x", .pageSize = 128, .flashSize = 0x20000, .eepromSize = 0x1000,
     .signature = {0x1E, 0x97, 0x82}, .altSignature = {0x1E, 0x97, 0x82},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xC0, .eepromReadDelay = 0xC0,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 42, .noSync = 0, .calibrationCount = 4, .deviceNo = 54},  // 79
    {.family = DeviceFamily::AT45, .kind = PartKind::At45, .name = "AT45DB011D", .pageSize = 264, .flashSize = 0x21000, .eepromSize = 0,
     .signature = {0x1F, 0x23, 0x00}, .altSignature = {0x1C, 0x23, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 69, .pageAddressShift = 1},  // 80
    {.family = DeviceFamily::AT45, .kind = PartKind::At45, .name = "AT45DB021D", .pageSize = 264, .flashSize = 0x42000, .eepromSize = 0,
     .signature = {0x1F, 0x23, 0x00}, .altSignature = {0x1C, 0x23, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 70, .pageAddressShift = 1},  // 81
    {.family = DeviceFamily::AT45, .kind = PartKind::At45, .name = "AT45DB041D", .pageSize = 264, .flashSize = 0x84000, .eepromSize = 0,
     .signature = {0x1F, 0x24, 0x00}, .altSignature = {0x1C, 0x3C, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 55, .pageAddressShift = 1},  // 82
    {.family = DeviceFamily::AT45, .kind = PartKind::At45, .name = "AT45DB081D", .pageSize = 264, .flashSize = 0x108000, .eepromSize = 0,
     .signature = {0x1F, 0x25, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 40, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 65, .pageAddressShift = 1},  // 83
    {.family = DeviceFamily::AT45, .kind = PartKind::At45, .name = "AT45DB161D", .pageSize = 528, .flashSize = 0x210000, .eepromSize = 0,
     .signature = {0x1F, 0x26, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 40, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 64, .pageAddressShift = 2},  // 84
    {.family = DeviceFamily::AT45, .kind = PartKind::At45, .name = "AT45DB321D", .pageSize = 528, .flashSize = 0x420000, .eepromSize = 0,
     .signature = {0x1F, 0x27, 0x01}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 57, .pageAddressShift = 2},  // 85
    {.family = DeviceFamily::AT45, .kind = PartKind::At45, .name = "AT45DB642D", .pageSize = 1056, .flashSize = 0x840000, .eepromSize = 0,
     .signature = {0x1F, 0x28, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 15, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 58, .pageAddressShift = 3},  // 86
    {.family = DeviceFamily::AT26, .kind = PartKind::At26, .name = "AT26F021", .pageSize = 256, .flashSize = 0x40000, .eepromSize = 0x3,
     .signature = {0x1F, 0x43, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 5, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 77},  // 87
    {.family = DeviceFamily::AT26, .kind = PartKind::At26, .name = "AT26F041A", .pageSize = 256, .flashSize = 0x80000, .eepromSize = 0x3,
     .signature = {0x1F, 0x44, 0x01}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 5, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 78},  // 88
    {.family = DeviceFamily::AT26, .kind = PartKind::At26, .name = "AT26F004", .pageSize = 256, .flashSize = 0x80000, .eepromSize = 0x3,
     .signature = {0x1F, 0x04, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 5, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 66},  // 89
    {.family = DeviceFamily::AT26, .kind = PartKind::At26, .name = "AT26DF081A", .pageSize = 256, .flashSize = 0x100000, .eepromSize = 0x3,
     .signature = {0x1F, 0x45, 0x01}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 5, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 59},  // 90
    {.family = DeviceFamily::AT26, .kind = PartKind::At26, .name = "AT26DF161A", .pageSize = 256, .flashSize = 0x200000, .eepromSize = 0x3,
     .signature = {0x1F, 0x46, 0x01}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 5, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 67},  // 91
    {.family = DeviceFamily::AT26, .kind = PartKind::At26, .name = "AT26DF321", .pageSize = 256, .flashSize = 0x400000, .eepromSize = 0x3,
     .signature = {0x1F, 0x47, 0x00}, .altSignature = {0x00, 0x00, 0x00},
     .flashWriteDelay = 0xFF, .flashReadDelay = 0xFF, .eepromWriteDelay = 0xFF, .eepromReadDelay = 0xFF,
     .pageDelay = 5, .algorithm = 0, .fuseModel = 0, .noSync = 0, .calibrationCount = 0, .deviceNo = 68},  // 92
    {.family = DeviceFamily::ATA, .kind = PartKind::Avr, .name = "ATA6602", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x0A}, .altSignature = {0x1E, 0x93, 0x0A},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 26, .noSync = 0, .calibrationCount = 1, .deviceNo = 74},  // 93
    {.family = DeviceFamily::ATA, .kind = PartKind::Avr, .name = "ATA6603", .pageSize = 32, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x06}, .altSignature = {0x1E, 0x94, 0x06},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 26, .noSync = 0, .calibrationCount = 1, .deviceNo = 75},  // 94
    {.family = DeviceFamily::ATA, .kind = PartKind::Avr, .name = "ATA6612", .pageSize = 32, .flashSize = 0x2000, .eepromSize = 0x200,
     .signature = {0x1E, 0x93, 0x0A}, .altSignature = {0x1E, 0x93, 0x0A},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 26, .noSync = 0, .calibrationCount = 1, .deviceNo = 82},  // 95
    {.family = DeviceFamily::ATA, .kind = PartKind::Avr, .name = "ATA6613", .pageSize = 32, .flashSize = 0x4000, .eepromSize = 0x200,
     .signature = {0x1E, 0x94, 0x06}, .altSignature = {0x1E, 0x94, 0x06},
     .flashWriteDelay = 0xDC, .flashReadDelay = 0xDC, .eepromWriteDelay = 0xDC, .eepromReadDelay = 0xDC,
     .pageDelay = 15, .algorithm = 2, .fuseModel = 26, .noSync = 0, .calibrationCount = 1, .deviceNo = 83},  // 96
}};

}  // namespace torvu

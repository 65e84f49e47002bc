// The few values the whole program shares across operations. They are written on the
// interface thread between operations (the worker of a running operation writes only the
// verify results, while the interface thread waits for it).
#pragma once

#include "devices/device_catalogue.h"

namespace torvu {

// The part of the operation in progress, refreshed at the start of each operation.
extern const DeviceRecord* g_currentDevice;

// Outcome of the last operation: -1 failed or unfinished, 0 succeeded; the signature check
// also gives 1 (another part's signature) and 2 (part locked), the blank check 1 (not blank).
extern int g_lastOperationState;
extern bool g_flashVerifyOk;
extern bool g_eepromVerifyOk;
extern int g_firstMismatch;  // address of the first difference of the last verify, -1 none

// The last firmware version check found another version, or the board's loader.
extern bool g_versionConflict;
extern bool g_bootloaderSeen;

}  // namespace torvu

/*
 * Defines the shared state: the default part, no finished operation, no passed verify and no
 * mismatch.
 */
#include "devices/process_state.h"

namespace torvu {

const DeviceRecord* g_currentDevice = &kDevices[kDefaultDevice];
int g_lastOperationState = -1;
bool g_flashVerifyOk = false;
bool g_eepromVerifyOk = false;
int g_firstMismatch = -1;
bool g_versionConflict = false;
bool g_bootloaderSeen = false;

}  // namespace torvu

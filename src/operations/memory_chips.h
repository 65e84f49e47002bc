// What the operations do differently for the serial memories: the chip erase of an AT45
// DataFlash (behind the progress display) and of an AT26 serial flash, the AT45 "power of 2"
// page-size switch, and the page length an AT45 signature names.
#pragma once

#include <string>

#include "link/operation_outcome.h"

namespace torvu {

class BoardConnection;
class UserInterface;
struct DeviceRecord;

// The fixed texts of the "power of 2" operation, the same in both languages.
namespace power_of_2 {
inline constexpr const char* kQuestion =
    "Set \"power of 2\" bit for AT45 memory?\nThis operation could not be reverted.";
inline constexpr const char* kQuestionCaption = "Attention!";
inline constexpr const char* kCancelled = "Set \"power of 2\" bit for AT45 memory was cancelled.";
inline constexpr const char* kSetting = "Seting \"power of 2\" bit for AT45 memory";
inline constexpr const char* kFailBox = "Protocol Error! Programming fail.";
inline constexpr const char* kFailCaption = "Fail!";
inline constexpr const char* kFailed = "Set \"power of 2\" bit for AT45 memory is FAILED!";
inline constexpr const char* kUncertainBox = "Protocol Error! Programming could be failed.";
inline constexpr const char* kUncertain = "Set \"power of 2\" bit for AT45 memory is possybly FAILED!";
inline constexpr const char* kPowerCycleBox = "To complete \"power of 2\" bit programming power cycle the device.";
inline constexpr const char* kDoneCaption = "Done!";
inline constexpr const char* kDone = "Set \"power of 2\" bit for AT45 memory is Done!";
}  // namespace power_of_2

// Both erases run on a connected board, report, and leave it disconnected. A part that was
// erased ("Device erased") gives ErasedUnconfirmed: neither erase is one to go on from.
EraseResult EraseDataFlash(UserInterface& ui, BoardConnection& connection, const DeviceRecord& part);
EraseResult EraseSerialFlash(UserInterface& ui, BoardConnection& connection);

// Asks, switches a connected AT45 to the binary page size, reports, and disconnects.
// PageSizeSet when the chip acknowledged the whole command; it takes effect after a power cycle.
ProgramResult SetPowerOf2PageSize(UserInterface& ui, BoardConnection& connection);

// "NAME, PAGE_LEN=N bytes." for an AT45 record: its page size, without the eight spare bytes of
// every 256 when bit 0 of the status says the chip is in binary page mode.
std::string WithPageLength(const std::string& name, const DeviceRecord& record, int status);

}  // namespace torvu

// The numbers of the catalogue messages that the window and torvu-cli look up, named after
// what the message says. The message table (message_table.cpp) keeps the numbers; a name here
// only says which row is meant.
#pragma once

namespace torvu::msg {

inline constexpr int kUnused = 1014;                       // "Unused": a lock or fuse bit the part lacks
inline constexpr int kProgramTitle = 1016;                 // the program's name and version: the title and first status
inline constexpr int kProgrammerTitle = 1025;              // "Programmer TORVU": the title of the program's boxes
inline constexpr int kSelectProperChipFirst = 1166;        // "Select the proper chip first. ..."
inline constexpr int kAutoProgramOk = 1190;                // "AUTOPROGRAM: OK"
inline constexpr int kLockFuseBits = 1193;                 // "Lock/Fuse Bits"
inline constexpr int kLockFuseBitsForAutoProgram = 1194;   // "Lock/Fuse Bits Settings for Auto-Program"
inline constexpr int kHelpFileNotFound = 1199;             // "Cannot find help file \"%s\"."
inline constexpr int kNotARegularFile = 2018;              // "'%s' is a FIFO or a device, not a file: ..."
inline constexpr int kNoSuchPort = 2050;                   // "no such port" (Windows)
inline constexpr int kPortAccessDenied = 2051;             // "access denied: another program uses the port" (Windows)
inline constexpr int kNotASerialPort = 2052;               // "not a serial port" (Windows)
inline constexpr int kPortWentAway = 2053;                 // "the port went away (...unplugged...)" (Windows)

}  // namespace torvu::msg

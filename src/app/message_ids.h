// The numbers of the catalogue messages that the window and torvu-cli look up, named after
// what the message says. The message table (message_table.cpp) keeps the numbers; a name here
// only says which row is meant.
#pragma once

namespace torvu::msg {

inline constexpr int kUnused = 1014;                       // "Unused": a lock or fuse bit the part lacks
inline constexpr int kProgramTitle = 1016;                 // the program's name and version: the title and first status
inline constexpr int kProgrammerTitle = 1025;              // "Programmer TORVU": the title of the program's boxes
inline constexpr int kSignatureMismatchQuestion = 1048;    // "Device signature does not match your selection ... program it?"
inline constexpr int kSelectProperChipFirst = 1166;        // "Select the proper chip first. ..."
inline constexpr int kAutoProgramOk = 1190;                // "AUTOPROGRAM: OK"
inline constexpr int kLockFuseBits = 1193;                 // "Lock/Fuse Bits"
inline constexpr int kLockFuseBitsForAutoProgram = 1194;   // "Lock/Fuse Bits Settings for Auto-Program"
inline constexpr int kHelpFileNotFound = 1199;             // "Cannot find help file \"%s\"."
inline constexpr int kNotARegularFile = 2018;              // "'%s' is a FIFO or a device, not a file: ..."
inline constexpr int kCannotLoadFile = 2020;               // "Cannot load '%s': %s": an S-record or ELF file refused
inline constexpr int kNotAnElfFile = 2021;                 // "not an ELF file"
inline constexpr int kDamagedElf = 2022;                   // "damaged ELF file (%s)": libelf's reason
inline constexpr int kElfSegmentPastEnd = 2023;            // "segment %d runs past the end of the file"
inline constexpr int kElfNoFlash = 2024;                   // "it holds no Flash bytes"
inline constexpr int kElfNoEeprom = 2025;                  // "it holds no EEPROM bytes"
inline constexpr int kElfBeyondWindow = 2026;              // "segment %d at 0x%X runs past the end of its memory"
inline constexpr int kSRecordUnknownType = 2027;           // "line %d: unknown record type S%d"
inline constexpr int kSRecordWrongCount = 2028;            // "line %d: the count record says %u data records, ..."
inline constexpr int kFileForOtherPart = 2029;             // "'%s' is built for %s (signature ...), not for the chosen %s"
inline constexpr int kUnknownPart = 2030;                  // "an unknown part": a signature the catalogue lacks
inline constexpr int kElfNotWritten = 2031;                // "ELF files are read, never written"
inline constexpr int kNoFuseOrLockBytes = 2032;            // "'%s' holds no fuse or lock bytes"
inline constexpr int kFuseByteUnknownBits = 2033;          // "fuse byte %d of '%s' is 0x%02X: it programs bits %s does not have ..."
inline constexpr int kLockByteUnknownBits = 2034;          // "the lock byte of '%s' is 0x%02X: it programs bits %s does not have ..."
inline constexpr int kLockByteNoMode = 2035;               // "the lock byte of '%s' is 0x%02X: LB2 programmed without LB1 ..."
inline constexpr int kFusesFromFileAvrOnly = 2036;         // "%s takes no fuse and lock bytes from a file: only AVR parts do"
inline constexpr int kFusesTakenFromFile = 2037;           // "Lock and fuse bits taken from '%s': Program writes them to the part"
inline constexpr int kElfHeadersPastEnd = 2038;            // "the program headers run past the end of the file"

}  // namespace torvu::msg

// The backup file: everything a part holds that a person can lose, in one zip archive that
// ordinary tools read (doc/backup-format.md describes it for people who read it without us).
// Each memory is an Intel HEX entry (flash.hex, eeprom.hex; array.hex for the whole array of
// a serial memory or DataFlash); manifest.ini names the format and its version, the part, the
// time, the board, each memory's size and SHA-256, the lock and fuse bits, the calibration
// bytes and a DataFlash's page size.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_file.h"

namespace torvu {

inline constexpr const char* kBackupFormatName = "TORVU part backup";
inline constexpr int kBackupFormatVersion = 1;
inline constexpr const char* kManifestName = "manifest.ini";

struct BackupMemory {
  std::string name;  // "flash", "eeprom" or "array": the entry is NAME.hex
  std::vector<uint8_t> bytes;
};

// One named lock, fuse or boot lock bit.
struct BackupBit {
  std::string name;
  bool programmed = false;
};

struct BackupContents {
  std::string part;  // the catalogue name
  // What the part answered to its identification; nothing for a part that has none.
  std::optional<std::array<int, 3>> signature;
  std::time_t time = 0;
  std::string boardSerial;  // "12 34 56 78 9A"; empty when the board did not give it
  std::vector<BackupMemory> memories;
  // The lock and fuse bits as read; nothing for a part that cannot read them back.
  struct LockFuse {
    int lockMode = 0;
    std::vector<uint8_t> fuseBytes;  // the bytes the fuse groups are written with, for reference
    std::vector<BackupBit> fuses;
    std::vector<BackupBit> bootLock;
  };
  std::optional<LockFuse> lockFuse;
  std::vector<uint8_t> calibration;
  int pageSize = 0;  // a DataFlash's page size in effect; 0 for other parts
};

// The archive of a backup.
std::string WriteBackupFile(const BackupContents& contents);

// The backup in an archive; nothing, with `problem` saying why, for an archive that is no
// backup of this format, of a newer version, or whose memories do not match their SHA-256.
std::optional<BackupContents> ReadBackupFile(std::string_view archive, std::string& problem);

// "2026-12-17T18:30:51Z"
std::string IsoTime(std::time_t time);

}  // namespace torvu

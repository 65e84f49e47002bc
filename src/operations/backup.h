// Backup and restore of a whole part (images/backup_file.h holds the file), and the backup
// taken before a chip erase when the person asked for one.
//
// A backup reads everything first and only then writes the file, through a temporary file in
// the same folder that is renamed over the target: a backup that was cut (a failed read,
// Cancel, a killed process) leaves no file that looks complete. The file written is read back
// and checked before the backup counts as done.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "images/backup_file.h"
#include "operations/operation_context.h"

namespace torvu {

// Reads the chosen part (its identification, memories, lock and fuse bits, calibration bytes,
// a DataFlash's page size) and writes the backup to `target`. A part that answers another
// part's identification, or the locked one, is refused before its memories are read. True
// when the file is written and read back whole.
bool BackupPart(OperationContext& context, const std::filesystem::path& target);

// Restores the backup at `source` onto the part in the socket: the file and the part's
// identification are checked before anything is written (another part, or a DataFlash with
// another page size, is refused), the backup's part becomes the chosen one; then the chip is
// erased, every memory programmed and verified, and the lock and fuse bits written last and
// verified (a combination that can lock the part out is written only when the person agrees).
bool RestorePart(OperationContext& context, const std::filesystem::path& source);

// The backup before a chip erase: nothing when the context asks for none; else the part is
// backed up into the folder and the oldest of our backups there beyond the count kept are
// removed. False when the backup could not be completed: the erase must not start.
bool BackupBeforeErase(OperationContext& context);

// The name of a backup before erase: part, board serial and time, "ATmega8-8A_123456789A_
// 20261217-183051-123.zip" (characters a file name should not hold become '-').
std::string BeforeEraseName(const std::string& part, const std::string& boardSerial, int64_t unixMilliseconds);
// Whether a file name is one BeforeEraseName gives: only these are ever removed.
bool IsBeforeEraseName(const std::string& name);
// Removes the oldest of our backups in `folder` beyond the newest `keep`; other files stay.
void PruneBackups(const std::filesystem::path& folder, int keep);

}  // namespace torvu

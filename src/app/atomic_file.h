// Files are never overwritten in place: the new content goes to a temporary file in the same
// folder, is flushed to the disk, and is then renamed over the target, whose folder is flushed
// in turn. A failed write leaves the old file whole and no temporary file behind; a power cut
// leaves either the old file or the new one. A process killed mid-save leaves its temporary
// file (".NAME.torvu-XXXXXX"); the next save into that folder removes such files of this user
// once they are a quarter of an hour old, and no other file.
//
// A target that is no regular file: a symbolic link is followed and the file it points to is
// saved so, in that file's own folder (the link stays); a character or block device or a FIFO
// is written straight through, as it is (a rename would replace the node with a file); anything
// else (a socket) is refused.
//
// On Windows (win32_atomic_file.cpp) the same save runs on FlushFileBuffers and MoveFileExW;
// there are no FIFOs or device nodes among its files, and a read-only file is not replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace torvu {

// Returns an empty string on success, else the system's reason of the failure. A file that
// exists and is read-only is not replaced.
std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view content);

// The same for content that is made piece by piece: `next` is called for one piece after the
// other until it gives an empty one, and each piece is on its way to the disk while the next
// is made. A piece stays valid until `next` is called again. An exception from `next` leaves
// no temporary file behind and passes on.
std::string WriteFileAtomically(const std::filesystem::path& target, const std::function<std::string_view()>& next);

}  // namespace torvu

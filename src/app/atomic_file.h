// Files are never overwritten in place: the new content goes to a temporary file in the same
// folder, which is then renamed over the target, so a failed write leaves the old file whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace torvu {

// Returns an empty string on success, else the reason of the failure.
std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view content);

}  // namespace torvu

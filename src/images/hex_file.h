// Intel HEX files: the reader, which takes the text a stretch at a time, and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/user_interface.h"
#include "images/image_bytes.h"

namespace torvu {

// A record holds at most this many characters between its ':' and its line feed.
inline constexpr size_t kMaxRecordChars = 79;

// Images up to 1 MiB are written with extended segment address records (type 02) only; from
// 1 MiB on the writer sets the segment back to 0 and switches to extended linear address
// records (type 04).
inline constexpr size_t kSegmentAddressLimit = 0x100000;

// True for a name that asks for Intel HEX: ".hex" or ".eep" in any case.
bool HasHexName(const std::string& path);

// Parses Intel HEX text. Empty when the text is not a HEX file that the image can take (the
// caller then takes the bytes as binary). May show message 1020 and ask question 1021.
std::optional<ImageBytes> ParseIntelHex(std::string_view text, UserInterface& ui);

// The question a record with a wrong checksum asks, once per file: Yes takes the file as HEX
// (no later record is tested), No as binary, Cancel (the default) loads nothing.
MessageBoxRequest HexChecksumQuestion();

// The HEX text of an image: 16 bytes a record at the image's own offsets, CR LF line ends.
std::string WriteIntelHex(std::span<const uint8_t> bytes);

namespace detail {
// How reading the HEX text of a file ended.
enum class HexTextOutcome { Image, NoHex, Cancelled, ReadError };
// The image of a regular file's HEX text, read `stretch` characters at a time; the text is cut
// at kMaxFileRead characters. `problem` gets why it is no HEX file. May show message 1020 or
// 1019 and ask question 1021. Throws std::bad_alloc when there is no room to read into.
HexTextOutcome ReadHexText(int fd, size_t fileSize, size_t stretch, UserInterface& ui, const std::string& path,
                           ImageBytes& bytes, std::string& problem);
// ParseIntelHex for the text of the file at `path`; `problem` gets why it is no HEX file.
// `cancelled`, when given, tells whether the person chose to load nothing at the checksum
// question.
std::optional<ImageBytes> ParseHexFileText(std::string_view text, UserInterface& ui, const std::string& path,
                                           std::string& problem, bool* cancelled = nullptr);
// Writes the HEX text of an image to `path` through a temporary file, a piece at a time; the
// reason when it could not be written, empty otherwise.
std::string WriteIntelHexFile(const std::string& path, std::span<const uint8_t> bytes);
}  // namespace detail

}  // namespace torvu

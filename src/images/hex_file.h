// Image files: the reader that chooses the format (Intel HEX with its binary fallback, binary,
// S-records, ELF), the Intel HEX reader and writer, and the file dialog filters of the two
// images.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "images/huge_pages.h"

namespace torvu {

class UserInterface;

// An image never holds more than 16 MiB, room for the largest part (8.25 MiB of DataFlash) with
// some to spare; a HEX data record must end below this address, and a longer binary file is
// refused, never cut.
inline constexpr size_t kMaxImageSize = 0x1000000;

// How much of a file is read at most. A HEX text is nearly three times as long as the bytes it
// carries, so the text of a full image must be read whole to reach its end record.
inline constexpr size_t kMaxFileRead = 16 * kMaxImageSize;

// A record holds at most this many characters between its ':' and its line feed.
inline constexpr size_t kMaxRecordChars = 79;

// Images up to 1 MiB are written with extended segment address records (type 02) only; from
// 1 MiB on the writer sets the segment back to 0 and switches to extended linear address
// records (type 04).
inline constexpr size_t kSegmentAddressLimit = 0x100000;

// Intel HEX and binary are read and written; S-records too; ELF files are only read.
enum class ImageFileFormat { IntelHex, Binary, SRecord, Elf };

// The image a file is read for: an ELF file holds both and gives the one asked for.
enum class ImageMemory { Flash, Eeprom };

// The bytes of an image, in huge pages from 512 KiB on.
using ImageBytes = std::vector<uint8_t, detail::HugePageAllocator<uint8_t>>;

namespace detail {
// Same contents, whichever container holds them.
inline bool operator==(const ImageBytes& image, const std::vector<uint8_t>& bytes) {
  return std::equal(image.begin(), image.end(), bytes.begin(), bytes.end());
}
}  // namespace detail

// Dialog filters and default extensions, in the dialogs' own notation.
// The Load prompts offer the formats that are read; the Save prompts those that were always
// written (a name typed with an S-record extension is written as S-records all the same).
inline constexpr const char* kFlashOpenFilter =
    "HEX Files|*.hex|BIN Files|*.bin|ELF Files|*.elf|S-Record Files|*.srec;*.s19;*.s28;*.s37;*.mot|All Files|*.*||";
inline constexpr const char* kFlashSaveFilter = "HEX Files|*.hex|EEP Files|*.eep|BIN Files|*.bin|All Files|*.*||";
inline constexpr const char* kEepromOpenFilter =
    "EEP Files|*.eep|HEX Files|*.hex|BIN Files|*.bin|ELF Files|*.elf|S-Record Files|*.srec;*.s19;*.s28;*.s37;*.mot|"
    "All Files|*.*||";
inline constexpr const char* kEepromFilter = "EEP Files|*.eep|HEX Files|*.hex|BIN Files|*.bin|All Files|*.*||";
inline constexpr const char* kFlashDefaultExtension = "HEX";
inline constexpr const char* kEepromDefaultExtension = "EEP";
inline constexpr const char* kUntitled = "Untitled";

// The result of reading an image file.
enum class ReadOutcome {
  Read,         // `bytes` holds the image
  CannotOpen,   // message 1144 shown
  NoReadBuffer, // message 1019 shown: the file could not be read into memory
  NoCopyBuffer, // message 1019 shown: no memory for the converted bytes
  Refused,      // an S-record or ELF file that cannot be taken: a box said why; or a HEX file
                // with a wrong checksum that the person chose not to load (Cancel)
};

struct ImageFileData {
  ReadOutcome outcome = ReadOutcome::CannotOpen;
  ImageBytes bytes;
  // How the bytes were taken: binary also for a file that failed to parse as Intel HEX.
  ImageFileFormat format = ImageFileFormat::Binary;
  // Why a file read as Intel HEX was taken as binary ("line 3: wrong checksum"); empty when
  // it was read as HEX or named as binary.
  std::string hexProblem;
  // The part an ELF file was built for, as the part answers its signature.
  std::optional<std::array<uint8_t, 3>> signature;
};

// True for a name that asks for Intel HEX: ".hex" or ".eep" in any case.
bool HasHexName(const std::string& path);

// Reads a file and converts it to image bytes: ".bin" files (any case) are binary; S-record
// names (".srec", ".s19", ".s28", ".s37", ".mot") are S-records, refused when one record is
// wrong; ".elf" files, and files that start as an ELF file unless named ".hex" or ".eep", are
// ELF files, of which `memory` is taken (refused when the file holds none of it); any other
// file is parsed as Intel HEX and taken as binary when that fails. Every box goes to `ui`.
ImageFileData ReadImageFile(const std::string& path, UserInterface& ui, ImageMemory memory = ImageMemory::Flash);

namespace detail {
// ReadImageFile with the text of a HEX file read `textStretch` characters at a time (the
// outcome must not depend on it; for the tests).
ImageFileData ReadImageFileInStretches(const std::string& path, UserInterface& ui, size_t textStretch,
                                        ImageMemory memory = ImageMemory::Flash);
// The whole contents of a file, up to `limit` bytes, read into the room `bytes` holds (its
// capacity) and more as needed; false when it cannot be read (errno set).
bool ReadWholeFile(int fd, size_t limit, std::vector<uint8_t>& bytes);
}  // namespace detail

// Parses Intel HEX text. Empty when the text is not a HEX file that the image can take (the
// caller then takes the bytes as binary). May show message 1020 and ask question 1021.
std::optional<ImageBytes> ParseIntelHex(std::string_view text, UserInterface& ui);

// The HEX text of an image: 16 bytes a record at the image's own offsets, CR LF line ends.
std::string WriteIntelHex(std::span<const uint8_t> bytes);

// The format a file name asks for without a question: ".bin" binary, ".hex" and ".eep" Intel
// HEX, the S-record names S-records, ".elf" ELF (which is never written), anything else none.
std::optional<ImageFileFormat> FormatFromName(const std::string& path);

// Writes image bytes to `path` (through a temporary file). The format comes from the name;
// other names ask message 1017 unless `format` is given. False after message 1015 when the
// file cannot be written, and for an ELF file, which is never written; the old file is then
// left as it was.
bool WriteImageFile(const std::string& path, std::span<const uint8_t> bytes, UserInterface& ui,
                    std::optional<ImageFileFormat> format = std::nullopt);

// The Load Address text read as the dialog reads it: "%x" or "%d" of its start, 0 when it
// does not start with a number. Wide enough for every six-character text.
long long ParseLoadAddress(const std::string& text, bool hexadecimal);

}  // namespace torvu

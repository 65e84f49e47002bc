// Image files: the one place that chooses a file's format (Intel HEX with its binary fallback,
// binary, S-records, ELF) and hands it to that format's reader or writer, and the file dialog
// filters of the two images. The readers themselves stand apart (hex_file, srec_file,
// elf_file, binary_file); none knows another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "images/image_bytes.h"

namespace torvu {

class UserInterface;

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
}  // namespace detail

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

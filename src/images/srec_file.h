// Motorola S-record files: the reader, which checks every record's checksum and every count
// record, and the writer, which takes the smallest record type that holds the image's
// addresses.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "images/image_bytes.h"

namespace torvu {

// True for a name that asks for S-records: ".srec", ".s19", ".s28", ".s37" or ".mot" in any
// case.
bool HasSRecordName(const std::string& path);

// The image of S-record text: S0 header, S1/S2/S3 data, S5/S6 count, S7/S8/S9 end (which
// may be missing, as srec_cat leaves it out; nothing after it is read). Gaps between records
// are 0xFF. Empty when the text is no S-record file the image can take, with
// `problem` naming the line and the fault ("line 3: wrong checksum").
std::optional<ImageBytes> ParseSRecords(std::string_view text, std::string& problem);

// The S-record text of an image: an S0 header, 16 bytes a data record in the smallest type
// that holds the image's addresses (S1 up to 64 KiB, S2 up to 16 MiB, S3 beyond), the count
// record (S5, or S6 above 65535 records) and the end record that matches the data records
// (S9, S8, S7). CR LF line ends, as the Intel HEX writer's.
std::string WriteSRecords(std::span<const uint8_t> bytes);

namespace detail {
// The image of the S-record file open at `fd`, read a stretch at a time; `sizeHint` is about
// the length of the file. Empty with `problem` as ParseSRecords gives it, or with `readError`
// when the file could not be read (errno set).
std::optional<ImageBytes> ReadSRecordFile(int fd, size_t sizeHint, std::string& problem, bool& readError);
// Writes the S-record text of an image to `path` through a temporary file, a piece at a time;
// the reason when it could not be written, empty otherwise.
std::string WriteSRecordFile(const std::string& path, std::span<const uint8_t> bytes);
}  // namespace detail

}  // namespace torvu

// What a compiler's ELF file says beyond the memory images: the part it was built for (its
// signature) and the part's fuse and lock bytes. Both are judged against the chosen part
// before anything is sent to the board.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "images/elf_file.h"

namespace torvu {

class MemoryImage;
class UserInterface;

// True when `signature` is the part's own or its alternative signature.
bool SignatureFitsPart(const Signature& signature, const DeviceRecord& part);

// The text that names both parts when the file `path` was built for another part than `part`
// ("'blink.elf' is built for ATmega16 (signature 1E 94 03), not for the chosen ATmega8/8A");
// empty when the file names no part or names this one.
std::optional<std::string> FileForOtherPart(const std::string& path, const std::optional<Signature>& signature,
                                            const DeviceRecord& part);
std::optional<std::string> FileForOtherPart(const MemoryImage& image, const DeviceRecord& part);

// Programming an image from an ELF file built for another part asks the signature question
// first (default No); false when the person declined.
bool AcceptFileForPart(const MemoryImage& image, const DeviceRecord& part, UserInterface& ui);

// Takes the lock mode, boot lock bits and fuse bits from the ELF file's lock and fuse bytes,
// decoded by the fuse model of the part at `deviceIndex`, into `settings`; a fuse byte the file
// does not carry leaves its bits as they were. The reason, naming `path`, when the bytes cannot
// be taken: the file carries none, the part takes none from a file (no AVR part), or a bit the
// model does not know is programmed.
std::optional<std::string> LockFuseFromElf(const ElfContents& contents, const std::string& path, int deviceIndex,
                                           LockFuseSettings& settings);

}  // namespace torvu

/*
 * Checks the part signature and the fuse and lock bytes that an ELF file records against the part
 * chosen in the program. A signature mismatch becomes a text naming both parts, which
 * AcceptFileForPart turns into a Yes/No question before programming. LockFuseFromElf tests each
 * byte's programmed bits against the part's fuse model and decodes them into a working copy of the
 * settings. The caller's settings are replaced only when every byte passes.
 */
#include "operations/from_file.h"

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/user_interface.h"
#include "images/memory_image.h"
#include "operations/lock_fuse_ops.h"
#include "operations/part_driver.h"

namespace torvu {

bool SignatureFitsPart(const Signature& signature, const DeviceRecord& part) {
  // A default-constructed alternative signature stands for none and is not compared, so such a
  // part matches only its main signature.
  return signature == part.signature || (part.altSignature != Signature{} && signature == part.altSignature);
}

std::optional<std::string> FileForOtherPart(const std::string& path, const std::optional<Signature>& signature,
                                            const DeviceRecord& part) {
  if (!signature || SignatureFitsPart(*signature, part)) return std::nullopt;
  const Signature& s = *signature;
  const int found = FindBySignature(s[0], s[1], s[2]);
  // A signature that is not in the catalogue is still reported, with the generic unknown-part text
  // in place of a catalogue name.
  const std::string builtFor = found >= 0 ? DeviceAt(found).name : LookupMessage(msg::kUnknownPart);
  return FormatMessage(msg::kFileForOtherPart, path, builtFor, s[0], s[1], s[2], part.name);
}

std::optional<std::string> FileForOtherPart(const MemoryImage& image, const DeviceRecord& part) {
  return FileForOtherPart(image.fileName(), image.fileSignature(), part);
}

bool AcceptFileForPart(const MemoryImage& image, const DeviceRecord& part, UserInterface& ui) {
  const std::optional<std::string> otherPart = FileForOtherPart(image, part);
  if (!otherPart) return true;
  return AskYesNo(ui, BoxOwner::MainWindow, *otherPart + ".\n" + LookupMessage(msg::kProgramItAnyway),
                  LookupMessage(msg::kProgramTitle), BoxIcon::Question, BoxAnswer::No);
}

std::optional<std::string> LockFuseFromElf(const ElfContents& contents, const std::string& path, int deviceIndex,
                                           LockFuseSettings& settings) {
  const DeviceRecord& part = DeviceAt(deviceIndex);
  if (!DriverOf(part).lockFuse.fromFile) return FormatMessage(msg::kFusesFromFileAvrOnly, part.name);
  if (contents.fuses.empty() && !contents.lock) return FormatMessage(msg::kNoFuseOrLockBytes, path);
  const FuseModel& model = ModelOf(deviceIndex);
  // Decoding goes into a copy, so a byte rejected halfway leaves the caller's settings as they
  // were.
  LockFuseSettings taken = settings;

  for (size_t byte = 0; byte < contents.fuses.size(); ++byte) {
    const uint8_t value = contents.fuses[byte];
    // The bits of this byte the model knows: where its bits are read back.
    unsigned known = 0;
    // A byte beyond the model's groups, or in an absent group, keeps no known bits, so it passes
    // only when all eight bits are 1 (unprogrammed).
    const bool present = byte < model.fuseGroups.size() && model.fuseGroups[byte].present;
    if (present) {
      for (int i = 0; i < model.fuseCount; ++i) {
        const int8_t at = model.fuseGroups[byte].readPos[static_cast<size_t>(i)];
        if (at >= 0) known |= 1u << at;
      }
    }
    // A programmed bit (0) the model does not know would be written blind.
    const unsigned stray = ~value & 0xFFu & ~known;
    if (stray != 0) {
      return FormatMessage(msg::kFuseByteUnknownBits, static_cast<int>(byte), path, static_cast<unsigned>(value),
                           part.name, stray);
    }
    // Groups are numbered from 1, so byte 0 decodes as group 1.
    if (present) DecodeFuseGroup(model, static_cast<int>(byte) + 1, value, taken);
  }

  if (contents.lock) {
    const uint8_t value = *contents.lock;
    unsigned known = 0;
    for (int k = 0; k < 2; ++k) {
      if (model.lockRead.bits[static_cast<size_t>(k)] >= 0) known |= 1u << model.lockRead.bits[static_cast<size_t>(k)];
    }
    for (int k = 0; k < model.bootLockCount; ++k) known |= 1u << model.bootLockBit[static_cast<size_t>(k)];
    const unsigned stray = ~value & 0xFFu & ~known;
    if (stray != 0) return FormatMessage(msg::kLockByteUnknownBits, path, static_cast<unsigned>(value), part.name, stray);
    // A byte whose programmed bits are all known can still be refused when DecodeLockByte finds no
    // lock mode for it.
    if (!DecodeLockByte(model, value, taken)) return FormatMessage(msg::kLockByteNoMode, path, static_cast<unsigned>(value));
  }
  settings = taken;
  return std::nullopt;
}

}  // namespace torvu

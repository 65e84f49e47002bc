/*
 * Lists the part catalogue for the devices command, or describes one part's fuse model with
 * --fuses NAME. Without --fuses each part is printed as its name, as one tab-separated row of
 * catalogue fields with --verbose, or as a JSON "device" event under --json. The fuse description
 * is always printed as text by one printer; under --json that text goes to a temporary file first
 * and comes back one JSON "line" event per line. Malformed arguments and unknown parts return 2.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"
#include "cli/json_lines.h"
#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "link/parts/wire_kind.h"
#include "operations/part_driver.h"

namespace torvu {

namespace {

// Sizes are shown as the catalogue writes them: 0, or hexadecimal with 0x.
std::string Size(int32_t value) {
  // Zero is written as a bare "0", not "0x0"; 8192 gives "0x2000".
  if (value == 0) return "0";
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// Two uppercase hex digits per byte, separated by single spaces: {0x0A, 0xFF} gives "0A FF". Each
// hex buffer holds two digits and the terminator.
std::string Bytes(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    if (i != 0) text += ' ';
    text += hex;
  }
  return text;
}

std::string SignatureText(const Signature& signature) { return Bytes(signature.data(), signature.size()); }

// An alternative signature equal to a default Signature{} is shown as "--".
std::string AltSignatureText(const Signature& signature) {
  return signature == Signature{} ? "--" : SignatureText(signature);
}

// The fifth column holds pageAddressShift when it is nonzero and eepromSize otherwise, so that
// column's meaning can differ from row to row.
void PrintVerbose(const DeviceRecord& d) {
  std::fprintf(stdout, "%s\t%s\t%d\t%s\t%s\t%s\t%s\t%d\t%02X\t%02X\t%02X\t%02X\t%d\t%d\t%d\t%d\t%d\n", d.name,
              std::string(FamilyLabel(d.family)).c_str(), d.pageSize, Size(d.flashSize).c_str(),
              Size(d.pageAddressShift != 0 ? d.pageAddressShift : d.eepromSize).c_str(), SignatureText(d.signature).c_str(), AltSignatureText(d.altSignature).c_str(),
              WireOf(d).instructionSetCode, d.flashWriteDelay, d.flashReadDelay, d.eepromWriteDelay,
              d.eepromReadDelay, d.pageDelay, d.algorithm, d.fuseModel, d.calibrationCount, d.deviceNo);
}

void PrintFuses(int index, std::FILE* out) {
  const DeviceRecord& device = DeviceAt(index);
  const FuseModel& model = ModelOf(index);
  std::fprintf(out, "%s: fuse model %d, %d fuse bits, %d boot lock bits\n", device.name, device.fuseModel, model.fuseCount,
              model.bootLockCount);
  static constexpr const char* kGroupNames[] = {"low", "high", "extended"};
  // The three groups take their labels from kGroupNames by position, and their numbers are printed
  // from 1.
  for (int g = 0; g < 3; ++g) {
    const FuseGroup& group = model.fuseGroups[g];
    if (!group.present) continue;
    std::fprintf(out, "group %d (%s): write %s, read %s\n", g + 1, kGroupNames[g], Bytes(group.writeInstr.data(), 4).c_str(),
                Bytes(group.readInstr.data(), 3).c_str());
    for (int i = 0; i < model.fuseCount; ++i) {
      // A fuse is listed under a group when that group has either a write position or a read bit
      // (>= 0) for it.
      if (!group.writePos[i].present() && group.readPos[i] < 0) continue;
      std::fprintf(out, "  fuse %2d %-16s write byte %d bit %d, read bit %d\n", i, model.fuseNames[i],
                  group.writePos[i].byte, group.writePos[i].bit, group.readPos[i]);
    }
  }
  // Only read positions count here, so a fuse that a group writes but no group reads also gets the
  // "shown only" line.
  for (int i = 0; i < model.fuseCount; ++i) {
    bool inGroup = false;
    for (const FuseGroup& group : model.fuseGroups) inGroup = inGroup || (group.present && group.readPos[i] >= 0);
    if (!inGroup) std::fprintf(out, "  fuse %2d %-16s shown only: neither written nor read\n", i, model.fuseNames[i]);
  }
  for (int i = 0; i < model.fuseCount; ++i) {
    // The sign of fuseWarning picks the warning: positive means it must stay programmed, negative
    // unprogrammed, zero none.
    if (model.fuseWarning[i] > 0) std::fprintf(out, "warning: %s must stay programmed\n", model.fuseNames[i]);
    if (model.fuseWarning[i] < 0) std::fprintf(out, "warning: %s must stay unprogrammed\n", model.fuseNames[i]);
  }
  for (int i = 0; i < model.bootLockCount; ++i) {
    std::fprintf(out, "boot lock %s: bit %d\n", model.bootLockNames[i], model.bootLockBit[i]);
  }
  std::fprintf(out, "lock write: %s", Bytes(model.lockWrite.data(), 4).c_str());
  // With lockWriteFromLb3 the labels run backwards, so write position 0 is named LB3 and position
  // 2 LB1.
  const bool fromLb3 = DriverOf(device).lockWriteFromLb3;
  static constexpr const char* kLockNames[] = {"LB1", "LB2", "LB3"};
  for (int i = 0; i < 3; ++i) {
    const BitPos pos = model.lockWritePos[i];
    if (!pos.present()) continue;
    std::fprintf(out, ", %s byte %d bit %d", kLockNames[fromLb3 ? 2 - i : i], pos.byte, pos.bit);
  }
  std::fprintf(out, "\n");
  // A part without a lock read instruction ends the description here.
  if (!model.lockRead.present) {
    std::fprintf(out, "lock read: none\n");
    return;
  }
  std::fprintf(out, "lock read: %s", Bytes(model.lockRead.instr.data(), 3).c_str());
  for (int i = 0; i < 3; ++i) {
    // Lock bits with a negative read position are left out of the read line.
    if (model.lockRead.bits[i] >= 0) std::fprintf(out, ", %s bit %d", kLockNames[i], model.lockRead.bits[i]);
  }
  std::fprintf(out, "\n");
}

// A part as the JSON event "device"; `verbose` adds the catalogue's fields.
void WriteJsonDevice(const DeviceRecord& d, bool verbose) {
  JsonObject line("device");
  line.Add("name", d.name);
  if (verbose) {
    line.Add("family", std::string(FamilyLabel(d.family))).Add("page_size", d.pageSize);
    line.Add("flash_size", d.flashSize).Add("eeprom_size", d.eepromSize).Add("page_address_shift", d.pageAddressShift);
    line.Add("signature", SignatureText(d.signature));
    // JSON shows a missing alternative signature as an empty string, where the text row shows
    // "--".
    line.Add("alt_signature", d.altSignature == Signature{} ? std::string() : SignatureText(d.altSignature));
    line.Add("fuse_model", d.fuseModel).Add("calibration_bytes", d.calibrationCount);
  }
  line.Write(stdout);
}

}  // namespace

int RunDevicesCommand(const GlobalOptions& options, const std::vector<std::string>& args) {
  // Only a lone "--verbose" turns on the verbose listing; --json then decides the format of every
  // part.
  if (args.empty() || (args.size() == 1 && args[0] == "--verbose")) {
    const bool verbose = !args.empty();
    for (const DeviceRecord& d : kDevices) {
      if (options.json) {
        WriteJsonDevice(d, verbose);
      } else if (verbose) {
        PrintVerbose(d);
      } else {
        std::fprintf(stdout, "%s\n", d.name);
      }
    }
    return 0;
  }
  if (args.size() == 2 && args[0] == "--fuses") {
    const int index = FindByName(args[1]);
    if (index < 0) {
      std::fprintf(stderr, "torvu-cli: unknown device '%s' (see 'torvu-cli devices')\n", args[1].c_str());
      return 2;
    }
    if (!options.json) {
      PrintFuses(index, stdout);
      return 0;
    }
    // The model's description, a line an event.
    std::FILE* buffer = std::tmpfile();
    if (buffer == nullptr) return 1;
    PrintFuses(index, buffer);
    std::string all;
    std::rewind(buffer);
    char piece[4096];
    // The whole temporary file is read back in 4096-byte pieces before it is split.
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, buffer)) > 0;) all.append(piece, n);
    std::fclose(buffer);
    // Splits at each '\n'; a final piece without a newline runs to the end through npos, and a
    // trailing newline adds no empty event: "a\nb\n" gives the events "a" and "b".
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find('\n', at);
      JsonObject("line").Add("text", all.substr(at, end - at)).Write(stdout);
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return 0;
  }
  std::fprintf(stderr, "torvu-cli: usage: torvu-cli devices [--verbose | --fuses NAME]\n");
  return 2;
}

}  // namespace torvu

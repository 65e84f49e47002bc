// verify-unit: reads a chip and says whether it holds exactly what its production log record
// says it got. The record keeps the SHA-256 of the bytes sent to each memory and the bytes put
// into the images beyond their files (serial numbers, unit data): the project's image files
// with those bytes in them must give the record's digest (else the files changed since, and the
// chip cannot be judged), and the chip must then hold that image byte for byte.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/sha256.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "operations/workbench.h"
#include "production/store.h"

namespace torvu {

namespace {

struct Expected {
  bool isFlash = true;
  std::vector<uint8_t> bytes;
};

// What the record says `isFlash`'s memory got, rebuilt from the project's image; the reason when
// it cannot be rebuilt.
std::optional<Expected> Rebuild(Workbench& bench, const production::LogRecord& record, bool isFlash, std::string& why) {
  const std::string& sha = isFlash ? record.flashSha256 : record.eepromSha256;
  if (sha.empty()) return std::nullopt;
  const MemoryImage& image = isFlash ? bench.flashImage() : bench.eepromImage();
  const int partSize = isFlash ? bench.device().flashSize : bench.device().eepromSize;
  const std::span<const uint8_t> data = image.data();
  Expected expected{isFlash, std::vector<uint8_t>(data.begin(), data.begin() + std::min<size_t>(data.size(), static_cast<size_t>(std::max(0, partSize))))};
  const std::optional<std::vector<production::UnitField>> fields = production::ParseUnitFields(record.bytesWritten);
  for (const production::UnitField& field : fields.value_or(std::vector<production::UnitField>{})) {
    if ((field.memory == production::Memory::Flash) != isFlash) continue;
    if (field.address < 0 || field.address + static_cast<int64_t>(field.bytes.size()) > static_cast<int64_t>(expected.bytes.size())) {
      why = "the record's bytes at 0x" + std::to_string(field.address) + " lie outside the project's image";
      return std::nullopt;
    }
    std::copy(field.bytes.begin(), field.bytes.end(), expected.bytes.begin() + field.address);
  }
  if (Sha256Hex(expected.bytes) != sha) {
    why = std::string("the project's ") + (isFlash ? "Flash" : "EEPROM") +
          " image with the record's bytes in it is not what the part was sent (its SHA-256 differs): the "
          "image file changed since, or another project made the part";
    return std::nullopt;
  }
  return expected;
}

}  // namespace

int RunVerifyUnitCommand(const BoardSink& sink, const GlobalOptions& options, const std::vector<std::string>& args) {
  std::optional<int64_t> serial;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--serial" && i + 1 < args.size() && !serial) {
      const std::string& value = args[++i];
      char* end = nullptr;
      errno = 0;
      const long long n = std::strtoll(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 0 || errno == ERANGE) return UsageError(sink, "--serial takes a number from 0 on");
      serial = n;
    } else {
      return UsageError(sink, "unknown argument '" + args[i] + "' for 'verify-unit'");
    }
  }
  if (!serial) return UsageError(sink, "'verify-unit' needs --serial N");
  if (!options.store) return UsageError(sink, "'verify-unit' needs --store URL");
  if (!options.project) return UsageError(sink, "'verify-unit' needs --project FILE (the images the part was made from)");

  std::vector<production::LogRecord> records;
  try {
    InstallInterruptHandlers();
    records = production::OpenStore(*options.store, production::Access::Read, [] { return Interrupted(); })
                  ->Records({.since = std::nullopt, .serial = serial, .counter = options.serialCounter, .newest = std::nullopt});
  } catch (const production::StoreError& e) {
    std::fprintf(sink.err, "error: verify-unit: %s\n", e.what());
    return 1;
  }
  // The part that was made with the number: the last record that ended with DONE.
  const production::LogRecord* record = nullptr;
  for (const production::LogRecord& r : records) {
    if (r.result == production::PartResult::Done) record = &r;
  }
  if (record == nullptr) {
    std::fprintf(sink.err, "error: verify-unit: the log holds no finished part with the serial number %lld\n",
                 static_cast<long long>(*serial));
    return 1;
  }
  return WithBench(sink, options, [&](Workbench& bench) {
    std::vector<Expected> memories;
    for (const bool isFlash : {true, false}) {
      std::string why;
      std::optional<Expected> expected = Rebuild(bench, *record, isFlash, why);
      if (!why.empty()) {
        std::fprintf(sink.err, "error: verify-unit: %s; the chip was not read\n", why.c_str());
        return 1;
      }
      if (expected) memories.push_back(std::move(*expected));
    }
    if (memories.empty()) {
      std::fprintf(sink.err, "error: verify-unit: the record of serial number %lld keeps no digest of what the part got\n",
                   static_cast<long long>(*serial));
      return 1;
    }
    bool same = true;
    for (const Expected& memory : memories) {
      const char* name = memory.isFlash ? "Flash" : "EEPROM";
      if (!(memory.isFlash ? bench.ReadFlash() : bench.ReadEeprom())) {
        std::fprintf(sink.err, "error: verify-unit: the %s could not be read\n", name);
        return 1;
      }
      const std::span<const uint8_t> chip = (memory.isFlash ? bench.flashImage() : bench.eepromImage()).data();
      size_t at = 0;
      while (at < memory.bytes.size() && at < chip.size() && chip[at] == memory.bytes[at]) ++at;
      if (at == memory.bytes.size()) {
        std::fprintf(sink.out, "verify-unit: %s: the chip holds what the record of serial number %lld says (%zu bytes)\n",
                     name, static_cast<long long>(*serial), memory.bytes.size());
        continue;
      }
      same = false;
      if (at < chip.size()) {
        std::fprintf(sink.out, "verify-unit: %s: DIFFERS at 0x%zX: the chip holds %02X, the record says %02X\n", name, at,
                     chip[at], memory.bytes[at]);
      } else {
        std::fprintf(sink.out, "verify-unit: %s: DIFFERS: the chip holds %zu bytes, the record says %zu\n", name,
                     chip.size(), memory.bytes.size());
      }
    }
    return same ? 0 : 1;
  });
}

}  // namespace torvu

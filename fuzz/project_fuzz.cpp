// The INI engine and the project loader fed any file text. Every number must come out in the
// range the Project Settings dialog accepts, and a project, once written, must read back as
// it was written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/ini_file.h"
#include "devices/device_catalogue.h"
#include "fuzz_ui.h"
#include "images/project.h"

namespace {

void CheckRanges(const torvu::ProjectOptions& o) {
  using namespace torvu;
  FUZZ_CHECK(o.resetStrobeLength >= 0 && o.resetStrobeLength <= kResetStrobeLengths.back());
  FUZZ_CHECK(o.spiPeriod >= 0 && o.spiPeriod < kSpiPeriodCount);
  FUZZ_CHECK(o.delayByteValue >= 0 && o.delayByteValue <= kMaxDelayByteValue);
  FUZZ_CHECK(o.delayByteValue2 >= 0 && o.delayByteValue2 <= kMaxDelayByteValue);
  FUZZ_CHECK(o.delayPageValue >= 0 && o.delayPageValue <= kMaxDelayPageValue);
  FUZZ_CHECK(o.delayPageValue2 >= 0 && o.delayPageValue2 <= 1000);
  FUZZ_CHECK(o.lockFuse.lockMode >= 0 && o.lockFuse.lockMode <= 3);
  FUZZ_CHECK(o.deviceIndex >= 0 && o.deviceIndex < kDeviceCount);
}

// A fresh project loaded from an INI text; empty when refused.
std::optional<torvu::ProjectOptions> Load(std::string_view text) {
  torvu::IniFile ini;
  ini.Parse(text);
  torvu::ProjectSettings project;
  if (!project.LoadProjectFrom("fuzz.qx2", ini)) return std::nullopt;
  return project.options();
}

// The text a project with these options writes over `old`.
std::string Written(const torvu::ProjectOptions& options, std::string_view old) {
  torvu::IniFile ini;
  ini.Parse(old);
  torvu::ProjectSettings project;
  project.SetOptions(options);
  project.WriteKeys(ini);
  return ini.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // No images are bound: the file names a project holds are not opened here.
  const std::optional<torvu::ProjectOptions> loaded = Load(text);
  if (!loaded) return 0;
  CheckRanges(*loaded);
  // Saved over the file it came from (its other lines stay), it reads back as saved.
  const std::string first = Written(*loaded, text);
  const std::optional<torvu::ProjectOptions> reread = Load(first);
  FUZZ_CHECK(reread.has_value());
  CheckRanges(*reread);
  const std::string second = Written(*reread, first);
  FUZZ_CHECK(Load(second) == reread);
  return 0;
}

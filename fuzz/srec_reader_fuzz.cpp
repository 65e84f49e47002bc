// The S-record reader fed any text. Whatever parses must come back unchanged through the
// writer and the reader; what is refused must say why.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_ui.h"
#include "images/srec_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const std::optional<torvu::ImageBytes> parsed = torvu::ParseSRecords(text, problem);
  if (!parsed) {
    FUZZ_CHECK(!problem.empty());
    return 0;
  }
  FUZZ_CHECK(parsed->size() <= torvu::kMaxImageSize);
  // The writer's text of a large image is big; the small ones cover every record kind.
  if (parsed->size() > 0x20000) return 0;
  const std::string written = torvu::WriteSRecords(*parsed);
  const std::optional<torvu::ImageBytes> again = torvu::ParseSRecords(written, problem);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *parsed);
  return 0;
}

// The Intel HEX reader fed any text. The first byte answers the checksum question; the rest is
// the file. Whatever parses must come back unchanged through the writer and the reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_ui.h"
#include "images/hex_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  torvu::fuzz::FuzzUserInterface ui((data[0] & 1) != 0);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::optional<torvu::ImageBytes> parsed = torvu::ParseIntelHex(text, ui);
  if (!parsed) return 0;
  FUZZ_CHECK(parsed->size() <= torvu::kMaxImageSize);
  // The writer's text of a large image is big; the small ones cover every record kind.
  if (parsed->size() > 0x20000) return 0;
  const std::string written = torvu::WriteIntelHex(*parsed);
  torvu::fuzz::FuzzUserInterface strict(false);
  const std::optional<torvu::ImageBytes> again = torvu::ParseIntelHex(written, strict);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *parsed);
  return 0;
}

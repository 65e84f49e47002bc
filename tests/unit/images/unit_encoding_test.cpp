/*
 * Checks the unit cell encodings. ParseUnitEncoding turns a name into an encoding or a problem,
 * and EncodeUnitCell turns one cell of text into bytes or a problem. The first test pins the exact
 * bytes of each encoding and the cells it refuses. The second checks that valid names read back
 * unchanged through UnitEncodingName and that bad names or widths are refused with a reason.
 */
#include "images/unit_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace torvu {
namespace {

struct CellCase {
  const char* encoding;
  const char* cell;
  std::vector<uint8_t> bytes;  // empty: the cell is refused
};

// Each encoding's exact bytes for a cell, its limits, and cells it refuses.
TEST(UnitEncoding, EachEncodingGivesTheseBytes) {
  // hex takes digit pairs in either case, with spaces only between pairs. hexN and textN fix the
  // byte count, and textN pads short text with zero bytes. mac needs six pairs with one kind of
  // separator throughout. numN takes plain decimal digits, no sign, written big-endian in N bytes,
  // with num8 stopping at INT64_MAX. bcdN holds 2N digits, zero-padded on the left.
  const CellCase cases[] = {
      {"hex", "53 4E 2d", {0x53, 0x4E, 0x2D}},
      {"hex", "534e2D00ff", {0x53, 0x4E, 0x2D, 0x00, 0xFF}},
      {"hex", "5 34E", {}},
      {"hex", "534", {}},
      {"hex", "53G4", {}},
      {"hex", "", {}},
      {"hex2", "1234", {0x12, 0x34}},
      {"hex2", "123456", {}},
      {"text", "SN-1", {'S', 'N', '-', '1'}},
      {"text6", "SN-1", {'S', 'N', '-', '1', 0x00, 0x00}},
      {"text4", "SN-1", {'S', 'N', '-', '1'}},
      {"text3", "SN-1", {}},
      {"text", "a\tb", {}},
      {"mac", "00:1a:2B:3c:4D:5e", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"mac", "00-1A-2B-3C-4D-5E", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"mac", "00:1A-2B:3C:4D:5E", {}},
      {"mac", "00:1A:2B:3C:4D", {}},
      {"mac", "00:1A:2B:3C:4D:5G", {}},
      {"mac", "001A2B3C4D5E", {}},
      {"num1", "255", {0xFF}},
      {"num1", "256", {}},
      {"num2", "4660", {0x12, 0x34}},
      {"num4", "0", {0, 0, 0, 0}},
      {"num8", "9223372036854775807", {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"num8", "9223372036854775808", {}},
      {"num2", "-1", {}},
      {"num2", "12a", {}},
      {"num2", "+5", {}},
      {"bcd2", "1234", {0x12, 0x34}},
      {"bcd3", "123", {0x00, 0x01, 0x23}},
      {"bcd1", "99", {0x99}},
      {"bcd1", "100", {}},
      {"bcd9", "999999999999999999", {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}},
  };
  for (const CellCase& c : cases) {
    const UnitEncodingOrProblem encoding = ParseUnitEncoding(c.encoding);
    ASSERT_TRUE(encoding.encoding) << c.encoding << ": " << encoding.problem;
    const UnitBytesOrProblem got = EncodeUnitCell(*encoding.encoding, c.cell);
    // A refused cell must carry a problem text, not just an empty result.
    if (c.bytes.empty()) {
      EXPECT_FALSE(got.bytes) << c.encoding << " '" << c.cell << "' is refused";
      EXPECT_FALSE(got.problem.empty()) << c.encoding << " '" << c.cell << "' says why";
    } else {
      ASSERT_TRUE(got.bytes) << c.encoding << " '" << c.cell << "': " << got.problem;
      EXPECT_EQ(*got.bytes, c.bytes) << c.encoding << " '" << c.cell << "'";
    }
  }
}

TEST(UnitEncoding, NamesReadBackAndWidthsHaveLimits) {
  for (const char* name : {"hex", "hex16", "text", "text32", "mac", "num1", "num8", "bcd1", "bcd9"}) {
    const UnitEncodingOrProblem encoding = ParseUnitEncoding(name);
    ASSERT_TRUE(encoding.encoding) << name << ": " << encoding.problem;
    EXPECT_EQ(UnitEncodingName(*encoding.encoding), name);
  }
  // Without a width, num and bcd are refused while hex and text are accepted. num allows 1 to 8
  // bytes, bcd 1 to 9 and hex at least 1, text4097 is past the text limit, and mac takes no width.
  for (const char* name : {"num", "num0", "num9", "bcd", "bcd10", "mac6", "hex0", "text4097", "base64", "", "hexx", "num-1"}) {
    const UnitEncodingOrProblem encoding = ParseUnitEncoding(name);
    EXPECT_FALSE(encoding.encoding) << name;
    EXPECT_FALSE(encoding.problem.empty()) << name;
  }
}

}  // namespace
}  // namespace torvu

/*
 * Checks the serial number formats. ParseSerialFormat turns a name such as be4, bcd3, dec6 or
 * hex4, plus an optional prefix and suffix for text formats, into a SerialFormat or a problem
 * text. The encode, decode, length and maximum functions then work from that format. Encoding is
 * tested as a round trip, so each expected byte sequence must also decode to its number, and a
 * number that does not fit must lie above SerialMaximum. SerialHeld sorts bytes read from a part
 * into blank, a number or no number, and the legacy helpers and width texts are checked last.
 */
#include "images/serial_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/messages.h"

namespace torvu {
namespace {

// Lets the expected bytes of text formats be written as strings; no terminating zero is added.
std::vector<uint8_t> Text(std::string_view s) { return {s.begin(), s.end()}; }

// One encode case: the name and affixes handed to ParseSerialFormat, the number to write, and the
// exact bytes expected from it.
struct EncodeCase {
  const char* name;
  const char* prefix;
  const char* suffix;
  int64_t number;
  std::vector<uint8_t> bytes;  // empty: does not fit
};

// Each format's bytes for a number, its limits, and one past them.
TEST(SerialFormat, EachFormatGivesTheseBytesAndReadsThemBack) {
  // A beN or leN format has N bytes, so be1 stops at 0xFF and le4 at 0xFFFFFFFF. A bcdN format
  // packs two decimal digits a byte, so bcd1 tops at 99 and bcd3 writes 123 as 00 01 23. A decN or
  // hexN format writes N zero-padded digits between prefix and suffix, so dec6 with SN- is nine
  // bytes.
  const EncodeCase cases[] = {
      {"be1", "", "", 0xFF, {0xFF}},
      {"be1", "", "", 0x100, {}},
      {"be2", "", "", 0x1234, {0x12, 0x34}},
      {"be3", "", "", 0xABCDEF, {0xAB, 0xCD, 0xEF}},
      {"le2", "", "", 0x1234, {0x34, 0x12}},
      {"le4", "", "", 0x01020304, {0x04, 0x03, 0x02, 0x01}},
      {"le4", "", "", 0x100000000, {}},
      {"be8", "", "", INT64_MAX, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"le8", "", "", 1, {0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"bcd1", "", "", 99, {0x99}},
      {"bcd1", "", "", 100, {}},
      {"bcd3", "", "", 123, {0x00, 0x01, 0x23}},
      {"bcd4", "", "", 20261217, {0x20, 0x26, 0x12, 0x17}},
      {"dec6", "SN-", "", 123, Text("SN-000123")},
      {"dec6", "SN-", "", 999999, Text("SN-999999")},
      {"dec6", "SN-", "", 1000000, {}},
      {"dec3", "", "/A", 7, Text("007/A")},
      {"dec1", "", "", 0, Text("0")},
      {"hex4", "", "", 0xBEEF, Text("BEEF")},
      {"hex4", "ID", "", 0x10000, {}},
      {"hex8", "", "", 0x1A2B, Text("00001A2B")},
  };
  for (const auto& c : cases) {
    // All cases run in one test body, so this names the failing one.
    SCOPED_TRACE(std::string(c.name) + " " + c.prefix + " " + c.suffix + " " + std::to_string(c.number));
    const auto parsed = ParseSerialFormat(c.name, c.prefix, c.suffix);
    ASSERT_TRUE(parsed.format) << parsed.problem;
    const SerialFormat& format = *parsed.format;
    // The name comes back without the affixes: dec6 with prefix SN- is still named 'dec6'.
    EXPECT_EQ(SerialFormatName(format), c.name);
    const auto bytes = EncodeSerial(format, c.number);
    // A number that does not fit gives no bytes, and the maximum must lie below it; bcd1 refuses
    // 100, so its maximum is under 100.
    if (c.bytes.empty()) {
      EXPECT_FALSE(bytes);
      EXPECT_LT(SerialMaximum(format), c.number);
      continue;
    }
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, c.bytes);
    // The length counts prefix and suffix too: dec3 with suffix /A is 3 + 2 = 5 bytes.
    EXPECT_EQ(SerialLength(format), static_cast<int>(c.bytes.size()));
    // Decoding the written bytes must give the number back.
    EXPECT_EQ(DecodeSerial(format, *bytes), c.number);
  }
}

TEST(SerialFormat, BytesThatHoldNoNumberAreNotRead) {
  const SerialFormat dec = *ParseSerialFormat("dec6", "SN-").format;
  const SerialFormat bcd = *ParseSerialFormat("bcd2").format;
  EXPECT_FALSE(DecodeSerial(dec, std::vector<uint8_t>(9, 0xFF)));  // an erased image
  EXPECT_FALSE(DecodeSerial(dec, Text("XN-000123")));              // another prefix
  EXPECT_FALSE(DecodeSerial(dec, Text("SN-00012")));               // too short
  // 0x3A holds the nibble A, which is no decimal digit, so bcd2 reads nothing.
  EXPECT_FALSE(DecodeSerial(bcd, std::vector<uint8_t>{0x12, 0x3A}));
  // All-FF be8 would be 2^64 - 1, above what int64_t holds, so it reads as no number.
  EXPECT_FALSE(DecodeSerial(*ParseSerialFormat("be8").format, std::vector<uint8_t>(8, 0xFF)));
  // DecodeSerial accepts lower-case hex digits, while SerialHeld below also re-encodes and
  // compares the bytes.
  EXPECT_EQ(DecodeSerial(*ParseSerialFormat("hex2").format, Text("ff")), 255);
  // Erased bytes of a binary counter are its largest number, as they always were.
  EXPECT_EQ(DecodeSerial(*ParseSerialFormat("be4").format, std::vector<uint8_t>(4, 0xFF)), 0xFFFFFFFF);
}

// What a part read before its erase holds: blank only when every byte is 0xFF (an erased binary
// counter is no number there), a number only when writing it again gives exactly these bytes.
TEST(SerialFormat, APartHoldsANumberOnlyWhenItsBytesAreExactlyThatNumbers) {
  struct Case {
    const char* name;
    const char* prefix;
    std::vector<uint8_t> bytes;
    HeldSerialKind kind;
    int64_t number;
  };
  // be4 00 00 00 00 is the number 0, not blank. bcd3 FF FF 00 is neither blank, since one byte is
  // not FF, nor a number, since FF holds no decimal digit.
  const Case cases[] = {
      {"be4", "", {0xFF, 0xFF, 0xFF, 0xFF}, HeldSerialKind::Blank, 0},
      {"be4", "", {0x00, 0x00, 0x01, 0x2C}, HeldSerialKind::Number, 300},
      {"be4", "", {0x00, 0x00, 0x00, 0x00}, HeldSerialKind::Number, 0},
      {"le2", "", {0x2C, 0x01}, HeldSerialKind::Number, 300},
      {"be8", "", {0x80, 0, 0, 0, 0, 0, 0, 0}, HeldSerialKind::NoNumber, 0},  // above 2^63 - 1
      {"bcd3", "", {0x12, 0x34, 0x56}, HeldSerialKind::Number, 123456},
      {"bcd3", "", {0x12, 0x3A, 0x56}, HeldSerialKind::NoNumber, 0},
      {"bcd3", "", {0xFF, 0xFF, 0xFF}, HeldSerialKind::Blank, 0},
      {"bcd3", "", {0xFF, 0xFF, 0x00}, HeldSerialKind::NoNumber, 0},
      {"dec6", "SN-", Text("SN-000123"), HeldSerialKind::Number, 123},
      {"dec6", "SN-", Text("XN-000123"), HeldSerialKind::NoNumber, 0},
      {"dec6", "SN-", Text("SN-00012 "), HeldSerialKind::NoNumber, 0},
      {"dec6", "SN-", std::vector<uint8_t>(9, 0xFF), HeldSerialKind::Blank, 0},
      {"hex4", "", Text("00FF"), HeldSerialKind::Number, 255},
      {"hex4", "", Text("00ff"), HeldSerialKind::NoNumber, 0},  // written back as 00FF
  };
  for (const Case& c : cases) {
    const SerialFormat format = *ParseSerialFormat(c.name, c.prefix).format;
    const HeldSerial held = SerialHeld(format, c.bytes);
    EXPECT_EQ(held.kind, c.kind) << c.name << " " << SerialBytesText(c.bytes);
    // The number is compared only for Number cases; the others give 0 as a placeholder.
    if (c.kind == HeldSerialKind::Number) {
      EXPECT_EQ(held.number, c.number) << c.name << " " << SerialBytesText(c.bytes);
    }
  }
}

TEST(SerialFormat, NamesAndAffixesThatMakeNoFormatSayWhy) {
  struct Bad {
    const char* name;
    const char* prefix;
    const char* problem;
  };
  // Each limit keeps the value within int64_t: 18 decimal digits, 15 hex digits, and 9 BCD bytes
  // holding 18 digits. A prefix is allowed only on text formats, and the 34-character prefix is
  // just past the limit of 32. Each problem is matched as a substring, so the message may say
  // more.
  const Bad cases[] = {
      {"be0", "", "1 to 8 bytes"},
      {"le9", "", "1 to 8 bytes"},
      {"bcd10", "", "1 to 9 bytes"},
      {"dec19", "", "1 to 18 digits"},
      {"hex16", "", "1 to 15 digits"},
      {"be4", "SN", "only a serial number written as text"},
      {"dec6", "SN\n", "printable ASCII"},
      {"dec6", "0123456789012345678901234567890123", "at most 32"},
      {"dec", "", "unknown serial number format 'dec'"},
      {"dec6x", "", "unknown serial number format"},
      {"ascii6", "", "unknown serial number format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseSerialFormat(c.name, c.prefix);
    EXPECT_FALSE(parsed.format);
    // A failed parse gives no format, and its problem must contain the expected words.
    EXPECT_NE(parsed.problem.find(c.problem), std::string::npos) << parsed.problem;
  }
}

TEST(SerialFormat, LegacyCounterEndsAtItsAddressWithUpToFourBytes) {
  // The counter is big-endian and ends at the given address, so its width is address + 1 capped at
  // four bytes. Address 0 gives one byte, 2 gives three, and 0x3FF gives four starting at 0x3FC,
  // while address 1 starts at 0.
  EXPECT_EQ(LegacySerialFormat(0), (SerialFormat{SerialEncoding::BigEndian, 1, {}, {}}));
  EXPECT_EQ(LegacySerialFormat(2).width, 3);
  EXPECT_EQ(LegacySerialFormat(0x3FF).width, 4);
  EXPECT_EQ(LegacySerialStart(0x3FF), 0x3FC);
  EXPECT_EQ(LegacySerialStart(1), 0);
}

TEST(SerialFormat, WidthsAreSaidInEitherLanguage) {
  const SerialFormat bytes5{SerialEncoding::BigEndian, 5, {}, {}};
  const SerialFormat digits2 = *ParseSerialFormat("dec2").format;
  // The language is set explicitly on both sides so the result does not depend on earlier tests,
  // and it is set back to English at the end.
  SetRussian(false);
  EXPECT_EQ(SerialWidthText(LegacySerialFormat(0)), "1 byte");
  EXPECT_EQ(SerialWidthText(digits2), "2 decimal digits");
  SetRussian(true);
  EXPECT_EQ(SerialWidthText(LegacySerialFormat(0)), "1 байт");
  // The Russian word agrees with the count: 1 takes байт, 2 to 4 take байта, and 5 and up take
  // байт again.
  EXPECT_EQ(SerialWidthText(LegacySerialFormat(3)), "4 байта");
  EXPECT_EQ(SerialWidthText(bytes5), "5 байт");
  EXPECT_EQ(SerialWidthText(digits2), "2 десятичные цифры");
  SetRussian(false);
  // Bytes are shown as space-separated upper-case hex pairs, so 'S' is 53.
  EXPECT_EQ(SerialBytesText(Text("SN-1")), "53 4E 2D 31");
}

}  // namespace
}  // namespace torvu

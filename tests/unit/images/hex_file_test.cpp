/*
 * Tests the Intel HEX reader and writer and the image-file layer above them. ParseIntelHex turns
 * text into bytes, fills gaps with 0xFF, asks once about wrong checksums and shows a stop box only
 * for malformed records. Text that is no HEX file is refused silently, so ReadImageFile can take
 * its bytes as binary. WriteIntelHex writes 16-byte data records ended by CR LF, adding segment
 * and then linear address records as the image grows. ReadImageFile and WriteImageFile pick a
 * format from extension and contents, read pipes and stretched reads like whole files, and refuse
 * contents larger than an image instead of cutting them.
 */
#include "images/hex_file.h"
#include "images/image_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/messages.h"
#include "devices/device_catalogue.h"
#include "image_test_files.h"
#include "scripted_ui.h"

namespace torvu {
namespace {

using testing::FixturePath;
using testing::ImageOfPieces;
using testing::RandomBytes;
using testing::ReadBytes;
using testing::ReadText;
using testing::ScriptedUserInterface;
using testing::TempFolder;
using testing::WriteFile;

// One record line with a correct checksum (unless `checksumDelta` spoils it), LF ended.
std::string Record(int type, unsigned address, std::vector<uint8_t> data, int checksumDelta = 0) {
  // The line is ':' then count, address and type as hex digits, then the data digits.
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
  std::string line = head;
  // The checksum covers the count, both address bytes, the type and every data byte.
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + static_cast<unsigned>(type);
  for (uint8_t b : data) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
    sum += b;
  }
  char check[3];
  // Two's complement of the low byte of the sum. E.g. one byte 0x05 at address 0, type 0: sum 6,
  // checksum 0xFA; a delta of 1 gives 0xFB.
  std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF) + checksumDelta) & 0xFF);
  return line + check + "\n";
}

std::string Data(unsigned address, std::vector<uint8_t> data) { return Record(0, address, std::move(data)); }
// The end-of-file record, which every accepted HEX text must contain.
const std::string kEnd = ":00000001FF\n";

// An image of `size` bytes of 0xFF with `bytes` at `address`.
std::vector<uint8_t> Filled(size_t size, size_t address, std::vector<uint8_t> bytes) {
  // The caller keeps address + bytes.size() within `size`, since std::copy does no bounds check.
  std::vector<uint8_t> image(size, 0xFF);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(address));
  return image;
}

TEST(ParseIntelHex, PlacesRecordsAndFillsGaps) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint8_t> image;
  };
  // The image ends at the highest byte written, e.g. 0x100 + 16 = 0x110. A segment record 0x1000
  // sets the base to 0x1000 * 16 = 0x10000, and a linear record 0x0001 sets it to 0x10000 as well.
  // In "latest of 04 and 02", the later segment record overrides the linear base 0x20000.
  const Case cases[] = {
      {"gap between records", Data(0x0000, std::vector<uint8_t>(16, 0x11)) + Data(0x0100, std::vector<uint8_t>(16, 0x22)) + kEnd,
       [] {
         auto image = Filled(0x110, 0, std::vector<uint8_t>(16, 0x11));
         std::fill(image.begin() + 0x100, image.end(), 0x22);
         return image;
       }()},
      {"segment record", ":020000021000EC\n" + Data(0, {1, 2}) + kEnd, Filled(0x10002, 0x10000, {1, 2})},
      {"linear record", Record(4, 0, {0x00, 0x01}) + Data(0x0010, {7}) + kEnd, Filled(0x10011, 0x10010, {7})},
      {"latest of 04 and 02 sets the base", Record(4, 0, {0x00, 0x02}) + ":020000021000EC\n" + Data(0, {9}) + kEnd,
       Filled(0x10001, 0x10000, {9})},
      {"a later record overwrites", Data(0, {1, 2, 3}) + Data(1, {9}) + kEnd, {1, 9, 3}},
      {"lower case, CR LF", ":0300000001aBcD84\r\n:00000001ff\r\n", {0x01, 0xAB, 0xCD}},
      {"last line without a line feed", Data(0, {5}) + ":00000001FF", {5}},
      {"only an end record", kEnd, {}},
      {"text after the end record is ignored", Data(0, {5}) + kEnd + "garbage\n", {5}},
      {"start address records are skipped", Record(3, 0, {0, 0, 0, 0}) + Record(5, 0, {0, 0, 1, 0}) + Data(0, {4}) + kEnd, {4}},
      {"79 characters with the CR", [] {
         // 34 data bytes make 78 characters after the colon; the inserted CR brings the line to
         // 79, which is accepted.
         std::string line = Data(0, std::vector<uint8_t>(34, 0xAA));
         return line.insert(line.size() - 1, "\r") + kEnd;
       }(),
       std::vector<uint8_t>(34, 0xAA)},
      {"empty data record counts for the length", Data(0x20, {}) + kEnd, std::vector<uint8_t>(0x20, 0xFF)},
  };
  for (const Case& c : cases) {
    ScriptedUserInterface ui;
    const auto image = ParseIntelHex(c.text, ui);
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(*image, c.image) << c.name;
    EXPECT_TRUE(ui.texts().empty()) << c.name;
  }
}

TEST(ParseIntelHex, RefusesWhatIsNoHexFile) {
  struct Case {
    const char* name;
    std::string text;
    const char* box;  // nullptr: refused without a message
  };
  // 80 characters after the colon with no CR, one more than a line the reader accepts.
  const std::string line80 = ":" + std::string(79, '0') + "0\n";
  // Text that never looks like a HEX file is refused silently. Once records are under way, faults
  // show a box: a linear base of 0xFF0000 puts 17 bytes at 0xFFF0 ending at 0x1000001, one past 16
  // MiB; ":10..." announces 16 data bytes but carries one.
  const Case cases[] = {
      {"no end record", Data(0, {1}), nullptr},
      {"blank line", Data(0, {1}) + "\n" + kEnd, nullptr},
      {"leading blank", " " + Data(0, {1}) + kEnd, nullptr},
      {"binary", std::string("\x0C\x94\x34\x00", 4), nullptr},
      {"empty", "", nullptr},
      {"80 characters in a record", line80 + kEnd, nullptr},
      {"last line too long without a line feed", Data(0, {1}) + ":" + std::string(80, '0'), nullptr},
      {"record ends beyond 16 MiB", Record(4, 0, {0x00, 0xFF}) + Data(0xFFF0, std::vector<uint8_t>(17, 0)) + kEnd, "Error in HEX file"},
      {"count longer than the line", ":10000000AA56\n" + kEnd, "Error in HEX file"},
      {"no digit in the address", ":0100G00001FE\n" + kEnd, "Error in HEX file"},
      {"no digit in the data", ":01000000ZZFF\n" + kEnd, "Error in HEX file"},
      {"record shorter than its fields", ":0100\n" + kEnd, "Error in HEX file"},
      {"line feed among the data digits, the count's line end after them", ":0300000001\n203F7\n" + kEnd, "Error in HEX file"},
  };
  for (const Case& c : cases) {
    ScriptedUserInterface ui;
    EXPECT_FALSE(ParseIntelHex(c.text, ui).has_value()) << c.name;
    // Silent refusals leave the caller free to take the text as binary bytes.
    if (c.box == nullptr) {
      EXPECT_TRUE(ui.texts().empty()) << c.name;
    } else {
      ASSERT_EQ(ui.boxes().size(), 1u) << c.name;
      EXPECT_EQ(ui.boxes()[0].text, c.box) << c.name;
      // Malformed records show one stop box captioned with message 1016.
      EXPECT_EQ(ui.boxes()[0].caption, LookupMessage(1016)) << c.name;
      EXPECT_EQ(ui.boxes()[0].icon, BoxIcon::Stop) << c.name;
    }
  }
}

TEST(ParseIntelHex, EveryDigitOfALongRecordIsChecked) {
  // 32 data bytes: every digit in both cases, then the characters next to the digit ranges.
  const std::string digits = "0123456789abcdefABCDEF0123456789fedcbaFEDCBA9876543210aAbBcCdDeE";
  std::vector<uint8_t> bytes;
  // Each pair of digits becomes one byte; Record itself writes upper-case digits.
  for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  const std::string good = Record(0, 0, bytes);
  // Position 9 is the first data digit and 73 the checksum, so only the checksum and LF of `good`
  // are reused after the mixed-case digits.
  ASSERT_EQ(good.substr(9, 64), "0123456789ABCDEFABCDEF0123456789FEDCBAFEDCBA9876543210AABBCCDDEE");
  const std::string line = ":20000000" + digits + good.substr(73);
  ScriptedUserInterface ui;
  const auto image = ParseIntelHex(line + kEnd, ui);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(*image, bytes);
  // '/', ':', '@', 'G', '`' and 'g' sit just outside the ASCII ranges 0-9, A-F and a-f. The space
  // and the two bytes with the high bit set are also not digits.
  for (char wrong : {'/', ':', '@', 'G', '`', 'g', ' ', '\x80', '\xC6'}) {
    // The first data digit, two digits inside the data and the last data digit.
    for (size_t at : {size_t{9}, size_t{30}, size_t{40}, size_t{72}}) {
      std::string spoilt = line;
      spoilt[at] = wrong;
      ScriptedUserInterface refused;
      EXPECT_FALSE(ParseIntelHex(spoilt + kEnd, refused).has_value()) << int(wrong) << " at " << at;
      EXPECT_EQ(refused.boxTexts(), std::vector<std::string>{"Error in HEX file"}) << int(wrong) << " at " << at;
    }
  }
}

TEST(ParseIntelHex, RecordEndingAtTheLimitFitsAndFillsSixteenMiB) {
  ScriptedUserInterface ui;
  // Base 0xFF0000 plus 0xFFF0 plus 16 bytes ends at exactly 0x1000000, which must equal
  // kMaxImageSize.
  const auto image = ParseIntelHex(Record(4, 0, {0x00, 0xFF}) + Data(0xFFF0, std::vector<uint8_t>(16, 0)) + kEnd, ui);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), kMaxImageSize);
  // The byte just before the record is gap fill; the last byte is the record's own data.
  EXPECT_EQ((*image)[kMaxImageSize - 17], 0xFF);
  EXPECT_EQ((*image)[kMaxImageSize - 1], 0x00);
}

TEST(ParseIntelHex, WrongChecksumIsAskedOnce) {
  // Both data records and the segment record carry wrong checksums, each spoilt by a different
  // delta.
  const std::string text = Record(0, 0, {1}, 1) + Record(0, 1, {2}, 5) + Record(2, 0, {0, 0}, 3) + kEnd;
  {
    ScriptedUserInterface ui;
    // Yes keeps the image and stops the checksum test for every later record.
    ui.Answer(BoxAnswer::Yes);
    const auto image = ParseIntelHex(text, ui);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, (std::vector<uint8_t>{1, 2}));
    ASSERT_EQ(ui.boxes().size(), 1u) << "after Yes no later record is tested";
    EXPECT_EQ(ui.boxes()[0].text, LookupMessage(1021));
    EXPECT_EQ(ui.boxes()[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(ui.boxes()[0].defaultAnswer, BoxAnswer::Cancel);
    EXPECT_EQ(ui.boxes()[0].icon, BoxIcon::Question);
  }
  {
    ScriptedUserInterface ui;
    ui.Answer(BoxAnswer::No);
    // No refuses the whole text after that single question.
    EXPECT_FALSE(ParseIntelHex(text, ui).has_value());
    EXPECT_EQ(ui.boxes().size(), 1u);
  }
  {
    // Address records are not tested.
    ScriptedUserInterface ui;
    EXPECT_TRUE(ParseIntelHex(Record(2, 0, {0, 0}, 7) + Record(4, 0, {0, 0}, 7) + Data(0, {1}) + kEnd, ui));
    EXPECT_TRUE(ui.texts().empty());
  }
}

TEST(WriteIntelHex, SmallImages) {
  EXPECT_EQ(WriteIntelHex({}), ":00000001FF\r\n");
  const std::vector<uint8_t> three = {0x01, 0x02, 0x03};
  // 3 + 0x01 + 0x02 + 0x03 = 9, so the checksum is 0xF7.
  EXPECT_EQ(WriteIntelHex(three), ":03000000010203F7\r\n:00000001FF\r\n");
  const std::vector<uint8_t> seventeen(17, 0xFF);
  // Sixteen 0xFF bytes sum with the count to 4096, so the checksum is 00. The seventeenth byte
  // goes at 0x0010: 1 + 0x10 + 0xFF = 0x110, so the checksum is 0xF0. Small images get no address
  // record.
  EXPECT_EQ(WriteIntelHex(seventeen),
            ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n"
            ":01001000FFF0\r\n"
            ":00000001FF\r\n");
  // Every digit, upper case, in a full record and in a short one.
  const std::vector<uint8_t> digits = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                       0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0x9A};
  std::string expected = Record(0, 0, std::vector<uint8_t>(digits.begin(), digits.begin() + 16)) +
                         Record(0, 16, std::vector<uint8_t>(digits.begin() + 16, digits.end()));
  // Inserts CR before each LF, stepping past the pair just made.
  for (size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2)) expected.insert(at, "\r");
  EXPECT_EQ(WriteIntelHex(digits), expected + ":00000001FF\r\n");
}

// Splits text in which every line ends in CR LF, as WriteIntelHex writes it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(WriteIntelHex, SixtyFourKiBPlusSixteenBytes) {
  const std::vector<uint8_t> image = RandomBytes(0x10010, 1);
  const std::vector<std::string> lines = Lines(WriteIntelHex(image));
  // A segment record 0000 opens images above 64 KiB. Then come 4096 records of 16 bytes for the
  // first 64 KiB, a segment record 1000 for the next 64 KiB, one record for the last 16 bytes, and
  // the end record.
  ASSERT_EQ(lines.size(), 1u + 4096 + 1 + 1 + 1);
  EXPECT_EQ(lines[0], ":020000020000FC");
  EXPECT_EQ(lines[1].substr(0, 9), ":10000000");
  EXPECT_EQ(lines[4096].substr(0, 9), ":10FFF000");
  EXPECT_EQ(lines[4097], ":020000021000EC");
  EXPECT_EQ(lines[4098].substr(0, 9), ":10000000");
  EXPECT_EQ(lines[4099], ":00000001FF");
}

TEST(WriteIntelHex, SegmentRecordsUpToOneMiBThenLinearRecords) {
  auto addressRecords = [](size_t size) {
    std::vector<std::string> records;
    for (const std::string& line : Lines(WriteIntelHex(std::vector<uint8_t>(size, 0)))) {
      // Characters 7 and 8 hold the record type; "00" is a data record.
      if (line.compare(7, 2, "00") != 0 && line != ":00000001FF") records.push_back(line);
    }
    return records;
  };
  const std::vector<std::string> oneMiB = addressRecords(0x100000);
  // Sixteen segment records, 0000 to F000; F000 * 16 = 0xF0000 starts the last 64 KiB below 1 MiB.
  ASSERT_EQ(oneMiB.size(), 16u);
  EXPECT_EQ(oneMiB[15], ":02000002F0000C");
  // Beyond 1 MiB: the segment goes back to 0 (some readers add it to the linear base), then
  // linear records follow.
  const std::vector<std::string> beyond = addressRecords(0x100001);
  ASSERT_EQ(beyond.size(), 18u);
  EXPECT_EQ(beyond[15], ":02000002F0000C");
  EXPECT_EQ(beyond[16], ":020000020000FC");
  EXPECT_EQ(beyond[17], ":020000040010EA");
  // 16 segment records, one segment reset, then linear records 0x0010 to 0x007F (112 of them) make
  // 129.
  const std::vector<std::string> full = addressRecords(0x800000);
  ASSERT_EQ(full.size(), 129u);
  EXPECT_EQ(full[18], ":020000040011E9");
  EXPECT_EQ(full[128], ":02000004007F7B");
}

TEST(ImageFiles, RoundTripsHexAndBinary) {
  TempFolder folder;
  // Sizes sit on both sides of one record (16 bytes), one segment (64 KiB) and 1 MiB, the point
  // where linear records begin, up to the largest image.
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{65535}, size_t{65536},
                      size_t{65552}, size_t{0x40000}, size_t{0x40011}, size_t{0x100001}, kMaxImageSize}) {
    const std::vector<uint8_t> image = RandomBytes(size, static_cast<unsigned>(size));
    for (const char* name : {"image.hex", "image.bin"}) {
      ScriptedUserInterface ui;
      ASSERT_TRUE(WriteImageFile(folder / name, image, ui)) << size << name;
      const ImageFileData back = ReadImageFile(folder / name, ui);
      ASSERT_EQ(back.outcome, ReadOutcome::Read) << size << name;
      EXPECT_TRUE(back.bytes == image) << size << ' ' << name;
      EXPECT_TRUE(ui.texts().empty()) << size << name;
    }
    // The file is written a part at a time; its text is the text of the whole image.
    EXPECT_TRUE(ReadText(folder / "image.hex") == WriteIntelHex(image)) << size;
  }
}

TEST(ImageFiles, ReadFromPipes) {
  // A pipe has no size to take room for: the reader grows its buffer as the bytes come.
  TempFolder folder;
  // The length is no multiple of a 16-byte record, so the last record of the HEX text is short.
  const std::vector<uint8_t> bytes = RandomBytes(300001, 4);
  const std::string hexText = WriteIntelHex(bytes);
  struct Case {
    const char* name;
    std::string content;
    ImageFileFormat format;
  };
  const Case cases[] = {
      {"pipe.bin", std::string(bytes.begin(), bytes.end()), ImageFileFormat::Binary},
      {"pipe.hex", hexText, ImageFileFormat::IntelHex},
  };
  for (const Case& c : cases) {
    const std::string path = folder / c.name;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.name;
    // Opening a FIFO blocks until both ends are open, so the writer must run on its own thread
    // during the read; it is joined only after the read returns.
    std::thread writer([&] { WriteFile(path, c.content); });
    ScriptedUserInterface ui;
    const ImageFileData data = ReadImageFile(path, ui);
    writer.join();
    ASSERT_EQ(data.outcome, ReadOutcome::Read) << c.name;
    EXPECT_EQ(data.format, c.format) << c.name;
    EXPECT_TRUE(data.bytes == bytes) << c.name;
    EXPECT_TRUE(ui.texts().empty()) << c.name;
  }
}

TEST(ImageFiles, HexTextReadInStretchesGivesWhatTheWholeTextGives) {
  // A HEX file is parsed while it is read: wherever the stretches end (inside a record, between
  // CR and LF, inside a last line without a line feed), the image, the format and every box
  // are those of the whole text, and a file that is no HEX file comes back as its bytes.
  std::string many;
  // 32 records of 16 bytes cover addresses 0 to 0x1FF, giving every stretch length many record
  // boundaries to fall on.
  for (unsigned a = 0; a < 0x200; a += 16) many += Data(a, RandomBytes(16, a));
  const std::string line80 = ":" + std::string(79, '0') + "0\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<BoxAnswer> answers;
  };
  const Case cases[] = {
      {"records, LF", many + kEnd, {}},
      {"records, CR LF", [&] {
         std::string text = many + kEnd;
         for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
         return text;
       }(), {}},
      {"last line without a line feed", many + ":00000001FF", {}},
      {"text after the end record", many + kEnd + "garbage\n", {}},
      {"79 characters with the CR", [&] {
         std::string line = Data(0x300, std::vector<uint8_t>(34, 0xAA));
         return many + line.insert(line.size() - 1, "\r") + kEnd;
       }(), {}},
      {"wrong checksums, Yes", many + Record(0, 0x400, {1}, 1) + many + Record(0, 0x401, {2}, 3) + kEnd, {BoxAnswer::Yes}},
      {"wrong checksum, No", many + Record(0, 0x400, {1}, 1) + many + kEnd, {BoxAnswer::No}},
      {"malformed record late", many + ":10000000AA56\n" + kEnd, {}},
      {"80 characters in a record late", many + line80 + kEnd, {}},
      {"blank line late", many + "\n" + kEnd, {}},
      {"no end record", many, {}},
      {"last line too long without a line feed", many + ":" + std::string(80, '0'), {}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder / "stretches.hex";
    WriteFile(path, c.text);
    ScriptedUserInterface whole;
    for (BoxAnswer answer : c.answers) whole.Answer(answer);
    // The whole text parsed at once is the reference. When it is refused, the expected bytes are
    // the text itself, read as binary.
    const std::optional<ImageBytes> parsed = ParseIntelHex(c.text, whole);
    const std::vector<uint8_t> expected =
        parsed ? std::vector<uint8_t>(parsed->begin(), parsed->end()) : std::vector<uint8_t>(c.text.begin(), c.text.end());
    // A 16-byte record line is 1 + 2 + 4 + 2 + 32 + 2 characters plus LF = 44, so 44 to 46 end
    // stretches on and around line ends. 80 and 81 fall at the line-length limit.
    for (size_t stretch : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{13}, size_t{44}, size_t{45}, size_t{46},
                           size_t{80}, size_t{81}, size_t{100}, size_t{1000}, size_t{1 << 20}}) {
      ScriptedUserInterface ui;
      for (BoxAnswer answer : c.answers) ui.Answer(answer);
      const ImageFileData data = detail::ReadImageFileInStretches(path, ui, stretch);
      ASSERT_EQ(data.outcome, ReadOutcome::Read) << c.name << ", stretch " << stretch;
      EXPECT_EQ(data.format, parsed ? ImageFileFormat::IntelHex : ImageFileFormat::Binary) << c.name << ", stretch " << stretch;
      EXPECT_TRUE(data.bytes == expected) << c.name << ", stretch " << stretch;
      EXPECT_EQ(ui.boxTexts(), whole.boxTexts()) << c.name << ", stretch " << stretch;
      // Every scripted answer is used, so the stretched read asked exactly the questions of the
      // whole-text parse.
      EXPECT_TRUE(ui.scriptUsedUp()) << c.name << ", stretch " << stretch;
    }
  }
}

TEST(ImageFiles, FilesOfCommonConverters) {
  struct Case {
    const char* file;
    std::vector<uint8_t> image;
  };
  // Each converter's output is compared with an image built from piece files at given offsets. The
  // linear and segment variants of the same pieces must give identical bytes, and objcopy_linear
  // places its piece above 1 MiB.
  const Case cases[] = {
      {"srec_linear.hex", ImageOfPieces(0x30016, {{"piece40.bin", 0}, {"piece24.bin", 0x1FFF4}, {"piece17.bin", 0x30005}})},
      {"srec_segment.hex", ImageOfPieces(0x30016, {{"piece40.bin", 0}, {"piece24.bin", 0x1FFF4}, {"piece17.bin", 0x30005}})},
      {"objcopy_segment.hex", ImageOfPieces(0x1F000 + 5000, {{"piece5000.bin", 0x1F000}})},
      {"objcopy_linear.hex", ImageOfPieces(0x123456 + 17, {{"piece17.bin", 0x123456}})},
  };
  for (const Case& c : cases) {
    ScriptedUserInterface ui;
    const ImageFileData data = ReadImageFile(FixturePath(c.file), ui);
    ASSERT_EQ(data.outcome, ReadOutcome::Read) << c.file;
    EXPECT_TRUE(data.bytes == c.image) << c.file;
    EXPECT_TRUE(ui.texts().empty()) << c.file;
  }
}

TEST(ImageFiles, ExtensionAndContentsDecideTheFormat) {
  TempFolder folder;
  const std::string hexText = Data(0, {0xAB, 0xCD}) + kEnd;
  const std::vector<uint8_t> asBytes(hexText.begin(), hexText.end());
  struct Case {
    const char* name;
    std::string content;
    std::vector<uint8_t> image;
  };
  // An upper-case .BIN is still binary, so HEX text stays bytes. An unknown extension lets
  // contents decide. A .hex file that is no HEX text, or that lacks the end record, comes back as
  // its bytes.
  const Case cases[] = {
      {"x.BIN", hexText, asBytes},
      {"x.dat", hexText, {0xAB, 0xCD}},
      {"x.hex", std::string("\x0C\x94\x00\xFF", 4), {0x0C, 0x94, 0x00, 0xFF}},
      {"noend.hex", Data(0, {1}), [] {
         const std::string t = Data(0, {1});
         return std::vector<uint8_t>(t.begin(), t.end());
       }()},
  };
  for (const Case& c : cases) {
    WriteFile(folder / c.name, c.content);
    ScriptedUserInterface ui;
    const ImageFileData data = ReadImageFile(folder / c.name, ui);
    EXPECT_EQ(data.outcome, ReadOutcome::Read) << c.name;
    EXPECT_EQ(data.bytes, c.image) << c.name;
    EXPECT_TRUE(ui.texts().empty()) << c.name;
  }
}

// Every part's whole memory fits an image: a full image of the largest DataFlash is read, not
// refused or cut.
TEST(ImageFiles, EveryPartsMemoryFitsAnImage) {
  for (const DeviceRecord& part : kDevices) {
    EXPECT_LE(static_cast<size_t>(part.flashSize), kMaxImageSize) << part.name;
    EXPECT_LE(static_cast<size_t>(part.eepromSize), kMaxImageSize) << part.name;
  }
}

TEST(ImageFiles, ContentsLongerThanAnImageAreRefusedNotCutAndMissingFilesAreReported) {
  TempFolder folder;
  std::vector<uint8_t> big = RandomBytes(kMaxImageSize + 1, 9);
  // 0x0C cannot start a HEX text, so each file is judged only on its length.
  big[0] = 0x0C;
  WriteFile(folder / "big.bin", big);
  WriteFile(folder / "big.dat", big);
  // A leading ':' makes the reader start on HEX, so the size limit must also hold once it falls
  // back to binary.
  big[0] = ':';  // looks like HEX until the second character
  WriteFile(folder / "colon.dat", big);
  for (const char* name : {"big.bin", "big.dat", "colon.dat"}) {
    ScriptedUserInterface ui;
    const ImageFileData data = ReadImageFile(folder / name, ui);
    EXPECT_EQ(data.outcome, ReadOutcome::Refused) << name;
    EXPECT_TRUE(data.bytes.empty()) << name;
    ASSERT_EQ(ui.boxTexts().size(), 1u) << name;
    EXPECT_EQ(ui.boxTexts()[0], FormatMessage(2020, folder / name, FormatMessage(2100, 16u))) << name;
  }

  // A missing file and the folder itself both report CannotOpen with one box naming the path.
  for (const std::string& path : {folder / "missing.hex", folder / ""}) {
    ScriptedUserInterface missing;
    EXPECT_EQ(ReadImageFile(path, missing).outcome, ReadOutcome::CannotOpen);
    ASSERT_EQ(missing.boxTexts().size(), 1u);
    EXPECT_EQ(missing.boxTexts()[0], FormatMessage(1144, path));
  }
}

TEST(ImageFiles, OtherNamesAskForTheFormat) {
  TempFolder folder;
  const std::vector<uint8_t> image = {1, 2, 3};
  {
    ScriptedUserInterface ui;
    // A name with no known extension makes WriteImageFile ask: No writes binary, Yes writes HEX.
    ui.Answer(BoxAnswer::No);
    ASSERT_TRUE(WriteImageFile(folder / "a.txt", image, ui));
    EXPECT_EQ(ReadBytes(folder / "a.txt"), image);
    ASSERT_EQ(ui.boxTexts().size(), 1u);
    EXPECT_EQ(ui.boxTexts()[0], FormatMessage(1017, folder / "a.txt"));
  }
  {
    ScriptedUserInterface ui;
    ui.Answer(BoxAnswer::Yes);
    ASSERT_TRUE(WriteImageFile(folder / "a.txt", image, ui));
    EXPECT_EQ(ReadText(folder / "a.txt"), WriteIntelHex(image));
  }
  // .HEX in any case and .eep are written as HEX without a question.
  for (const char* name : {"b.HEX", "b.eep"}) {
    ScriptedUserInterface ui;
    ASSERT_TRUE(WriteImageFile(folder / name, image, ui));
    EXPECT_EQ(ReadText(folder / name), WriteIntelHex(image)) << name;
    EXPECT_TRUE(ui.texts().empty());
  }
}

TEST(ImageFiles, FailedWriteIsReportedAndLeavesNoTrace) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "dir.bin");
  // One path has no parent folder and the other is a directory; each write fails with one box.
  for (const std::string& path : {folder / "no/such/folder.hex", folder / "dir.bin"}) {
    ScriptedUserInterface ui;
    EXPECT_FALSE(WriteImageFile(path, std::vector<uint8_t>{1}, ui)) << path;
    ASSERT_EQ(ui.boxTexts().size(), 1u);
    EXPECT_EQ(ui.boxTexts()[0], LookupMessage(1015));
  }
  // The directory survives the failed write, and the folder then holds only that entry.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.bin"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "")) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST(LoadAddress, ReadAsTheDialogReadsIt) {
  struct Case {
    const char* text;
    bool hexadecimal;
    long long address;
  };
  // Digits are read until the first character that is not one, e.g. "12zz" gives 0x12. No digits
  // give 0, a leading space is skipped, decimal takes a minus sign, and a leading 0 does not make
  // "0100" octal.
  const Case cases[] = {{"0100", true, 0x100}, {"0100", false, 100},  {"ffffff", true, 0xFFFFFF},
                        {"x12", true, 0},      {"", false, 0},        {"-16", false, -16},
                        {"12zz", true, 0x12},  {" 7", false, 7},      {"999999", false, 999999}};
  for (const Case& c : cases) EXPECT_EQ(ParseLoadAddress(c.text, c.hexadecimal), c.address) << c.text;
}

}  // namespace
}  // namespace torvu

/*
 * Tests the S-record reader and writer and their use through the image file functions. Record
 * builds a line with a correct count and checksum, or one spoiled on purpose, so each case is
 * stated as records rather than raw hex. ParseSRecords turns text into image bytes, filling gaps
 * with 0xFF, or fills in a problem that names the line. WriteSRecords picks the record types from
 * the image size, and its output is parsed back. The file tests go through WriteImageFile and
 * ReadImageFile, which choose the format by file name and refuse a broken file with a message box.
 */
#include "images/srec_file.h"
#include "images/image_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "image_test_files.h"
#include "scripted_ui.h"

namespace torvu {
namespace {

using testing::RandomBytes;
using testing::ReadText;
using testing::ScriptedUserInterface;
using testing::TempFolder;
using testing::WriteFile;

// One S-record line: type, address in `addressBytes` bytes, data; the count and checksum are
// right unless `countDelta` or `checksumDelta` spoil them. LF ended.
std::string Record(int type, int addressBytes, unsigned address, const std::vector<uint8_t>& data,
                   int checksumDelta = 0, int countDelta = 0) {
  // The address comes first, most significant byte first, in exactly addressBytes bytes.
  std::vector<uint8_t> bytes;
  for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(address >> shift));
  bytes.insert(bytes.end(), data.begin(), data.end());
  // The count covers address, data and checksum: two address bytes and one data byte give 4.
  const unsigned count = static_cast<unsigned>(bytes.size() + 1);
  // The checksum is the one's complement of the low byte of count + address + data. The deltas are
  // added only when writing, so a case spoils exactly one field.
  unsigned sum = count;
  for (uint8_t b : bytes) sum += b;
  char text[8];
  // text needs at most 'S', one type digit, two hex digits and the terminator, so 8 bytes suffice
  // for every snprintf here.
  std::snprintf(text, sizeof text, "S%d%02X", type, (count + static_cast<unsigned>(countDelta)) & 0xFF);
  std::string line = text;
  for (uint8_t b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
  }
  // For kEnd9 the sum is the count 3, so ~3 & 0xFF gives FC: S9030000FC, the same end record
  // WriteSRecords writes.
  std::snprintf(text, sizeof text, "%02X", (~sum + static_cast<unsigned>(checksumDelta)) & 0xFF);
  return line + text + "\n";
}

// Shared by many cases: a header holding HDR and an S9 end record, both with 16-bit addresses.
const std::string kHeader = Record(0, 2, 0, {'H', 'D', 'R'});
const std::string kEnd9 = Record(9, 2, 0, {});

TEST(ParseSRecords, PlacesEveryRecordTypeAndFillsGaps) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint8_t> image;
  };
  // Every byte that is not written, up to the highest written address, reads 0xFF: S1 data at
  // address 2 gives FF FF AA BB. An S5 or S6 record must equal the number of data records before
  // it, and an end record is optional.
  const Case cases[] = {
      {"S1 with header, count and end", kHeader + Record(1, 2, 2, {0xAA, 0xBB}) + Record(5, 2, 1, {}) + kEnd9,
       {0xFF, 0xFF, 0xAA, 0xBB}},
      {"S2 and S8, CR LF", Record(2, 3, 0x000001, {0x11}) + Record(8, 3, 0, {}),
       {0xFF, 0x11}},
      {"S3, S6 and S7, records out of order",
       Record(3, 4, 3, {0x33}) + Record(3, 4, 0, {0x00}) + Record(6, 3, 2, {}) + Record(7, 4, 0, {}),
       {0x00, 0xFF, 0xFF, 0x33}},
      {"empty lines and trailing blanks", "\n" + Record(1, 2, 0, {0x5A}) + "  \n\n" + kEnd9, {0x5A}},
      {"lower-case digits", "S1040000ab50\nS9030000FC\n", {0xAB}},
      {"empty lines after the end record", Record(1, 2, 0, {1}) + kEnd9 + "\n \r\n", {1}},
      {"no data", kHeader + Record(5, 2, 0, {}) + kEnd9, {}},
      {"no end record, as srec_cat writes it", kHeader + Record(1, 2, 1, {7}) + Record(5, 2, 1, {}), {0xFF, 7}},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // Only the case named CR LF gets a CR before each LF. The search restarts two past the insert
    // point, so each LF is converted once.
    if (std::string(c.name).find("CR LF") != std::string::npos) {
      for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
    }
    std::string problem;
    const std::optional<ImageBytes> image = ParseSRecords(text, problem);
    ASSERT_TRUE(image.has_value()) << c.name << ": " << problem;
    EXPECT_EQ(*image, c.image) << c.name;
  }
}

TEST(ParseSRecords, RefusesAWrongRecordNamingItsLine) {
  const std::string data = Record(1, 2, 0, {1, 2, 3});
  struct Case {
    std::string text;
    const char* problem;
  };
  const Case cases[] = {
      {kHeader + Record(1, 2, 0, {1, 2, 3}, 1) + kEnd9, "line 2: wrong checksum"},
      {Record(0, 2, 0, {'H'}, -1) + data + kEnd9, "line 1: wrong checksum"},
      {data + kEnd9.substr(0, kEnd9.size() - 3) + "FD\n", "line 2: wrong checksum"},
      {data + Record(5, 2, 2, {}) + kEnd9, "line 2: the count record says 2 data records, 1 came before it"},
      {data + data + Record(6, 3, 1, {}) + kEnd9, "line 3: the count record says 1 data records, 2 came before it"},
      {data + Record(1, 2, 0, {1, 2}, 0, 1) + kEnd9, "line 2: malformed record"},
      {data + Record(1, 2, 0, {1, 2}, 0, -1) + kEnd9, "line 2: malformed record"},
      {data + "S1050000XX0000\n" + kEnd9, "line 2: malformed record"},
      {data + "S10300\n" + kEnd9, "line 2: malformed record"},
      {data + Record(4, 2, 0, {}) + kEnd9, "line 2: unknown record type S4"},
      {data + ":0100000001FE\n" + kEnd9, "line 2: not a record"},
      {data + "SX030000FC\n" + kEnd9, "line 2: not a record"},
      {data + "S1\n", "line 2: not a record"},
      {data + data.substr(0, 9), "line 2: malformed record"},
      {Record(2, 3, 0xFFFFFF, {1, 2}) + Record(8, 3, 0, {}), "line 1: data at or beyond 16 MiB"},
      {Record(3, 4, 0xFFFFFFFF, {1}) + Record(7, 4, 0, {}), "line 1: data at or beyond 16 MiB"},
      {data + kEnd9 + data, "line 3: a record after the end record"},
      {data + kEnd9 + "\n" + kEnd9, "line 4: a record after the end record"},
      {data + kEnd9 + "garbage\n", "line 3: a record after the end record"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseSRecords(c.text, problem).has_value()) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

TEST(ParseSRecords, EveryDigitOfALongRecordIsChecked) {
  // 32 data bytes go through the reader's sixteen-at-a-time path: a bad digit anywhere counts.
  const std::vector<uint8_t> data = RandomBytes(32, 7);
  // The count byte is 0x23 = 35: two address bytes, 32 data bytes and the checksum.
  const std::string line = Record(1, 2, 0, data);
  // Positions from 4 up to the last one before the LF cover the address, data and checksum digits,
  // and each one in turn becomes 'G'.
  for (size_t at = 4; at + 1 < line.size(); ++at) {
    std::string text = line;
    text[at] = 'G';
    std::string problem;
    EXPECT_FALSE(ParseSRecords(text + kEnd9, problem).has_value()) << "digit " << at;
    EXPECT_EQ(problem, "line 1: malformed record") << "digit " << at;
  }
}

TEST(WriteSRecords, SmallestTypeWithCountAndMatchingEnd) {
  struct Case {
    size_t length;
    const char* dataType;
    const char* countRecord;  // the start of the count line
    const char* endRecord;
  };
  // Up to 64 KiB the data goes in S1 records ending with S9, and above that in S2 ending with S8.
  // The count is S5 while it fits 16 bits and S6 beyond. At 16 data bytes a record, 0x10000 bytes
  // make 0x1000 records and 0x100010 bytes make 0x10001.
  const Case cases[] = {
      {0, "", "S5030000FC", "S9030000FC"},
      {1, "S1040000", "S5030001FB", "S9030000FC"},
      {0x10000, "S1130000", "S5031000EC", "S9030000FC"},
      {0x10001, "S214000000", "S5031001EB", "S804000000FB"},
      {0x100010, "S214000000", "S604010001F9", "S804000000FB"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = RandomBytes(c.length, 3);
    const std::string text = WriteSRecords(bytes);
    // Each written file opens with an empty S0 header, and lines end in CR LF.
    EXPECT_EQ(text.substr(0, 12), "S0030000FC\r\n") << c.length;
    if (c.length > 0) {
      EXPECT_EQ(text.substr(12, std::string(c.dataType).size()), c.dataType) << c.length;
    }
    // The end record is the last line and the count record the one before it; searching from size
    // - 3 skips the final CR LF.
    const size_t endLine = text.rfind("\r\n", text.size() - 3) + 2;
    const size_t countLine = text.rfind("\r\n", endLine - 3) + 2;
    EXPECT_EQ(text.substr(countLine, endLine - countLine - 2), c.countRecord) << c.length;
    EXPECT_EQ(text.substr(endLine, text.size() - endLine - 2), c.endRecord) << c.length;
    std::string problem;
    const std::optional<ImageBytes> back = ParseSRecords(text, problem);
    ASSERT_TRUE(back.has_value()) << c.length << ": " << problem;
    EXPECT_EQ(*back, bytes) << c.length;
  }
}

TEST(SRecordFiles, ReadAndWrittenByName) {
  TempFolder folder;
  const std::vector<uint8_t> bytes = RandomBytes(0x12345, 11);
  // Upper-case and lower-case extensions alike select S-records, both for writing and for reading.
  for (const char* name : {"a.srec", "b.S19", "c.s28", "d.s37", "e.MOT"}) {
    ScriptedUserInterface ui;
    ASSERT_TRUE(WriteImageFile(folder / name, bytes, ui)) << name;
    EXPECT_EQ(ReadText(folder / name).substr(0, 2), "S0") << name;
    const ImageFileData data = ReadImageFile(folder / name, ui);
    EXPECT_EQ(data.outcome, ReadOutcome::Read) << name;
    EXPECT_EQ(data.format, ImageFileFormat::SRecord) << name;
    EXPECT_EQ(data.bytes, bytes) << name;
    // A clean read shows the user nothing.
    EXPECT_TRUE(ui.texts().empty()) << name;
  }
}

TEST(SRecordFiles, AFileReadAStretchAtATimeGivesWhatTheWholeTextGives) {
  // Some 1.2 MB of text: the reader's first stretch ends inside a line.
  TempFolder folder;
  const std::vector<uint8_t> bytes = RandomBytes(0x60000, 12);
  std::string text = WriteSRecords(bytes);
  WriteFile(folder / "big.s28", text);
  ScriptedUserInterface ui;
  const ImageFileData data = ReadImageFile(folder / "big.s28", ui);
  ASSERT_EQ(data.outcome, ReadOutcome::Read);
  EXPECT_EQ(data.bytes, bytes);
  // A wrong checksum far into the file is named by its own line.
  const size_t at = text.find('\n', 1100000) + 1;
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  const size_t sumAt = text.find('\r', at) - 1;
  text[sumAt] = text[sumAt] == '0' ? '1' : '0';
  WriteFile(folder / "bad.s28", text);
  const ImageFileData bad = ReadImageFile(folder / "bad.s28", ui);
  // The broken file is refused rather than read, and the box names both the path and the line.
  EXPECT_EQ(bad.outcome, ReadOutcome::Refused);
  ASSERT_FALSE(ui.boxTexts().empty());
  EXPECT_EQ(ui.boxTexts().back(),
            "Cannot load '" + folder / "bad.s28" + "': line " + std::to_string(line) + ": wrong checksum");
}

TEST(SRecordFiles, AWrongRecordRefusesTheFileWithABox) {
  // Unlike a file that is no Intel HEX file, a broken S-record file is never taken as binary.
  TempFolder folder;
  // A checksum one too high on the only data line.
  WriteFile(folder / "bad.s19", Record(1, 2, 0, {1, 2}, 1) + kEnd9);
  ScriptedUserInterface ui;
  const ImageFileData data = ReadImageFile(folder / "bad.s19", ui);
  EXPECT_EQ(data.outcome, ReadOutcome::Refused);
  EXPECT_TRUE(data.bytes.empty());
  ASSERT_EQ(ui.boxTexts().size(), 1u);
  EXPECT_EQ(ui.boxTexts()[0], "Cannot load '" + folder / "bad.s19" + "': line 1: wrong checksum");
}

}  // namespace
}  // namespace torvu

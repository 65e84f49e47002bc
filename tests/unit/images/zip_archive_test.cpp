/*
 * Tests the ZIP writer and reader and the part backup file built on them. WriteZip packs named
 * entries with a given time, and ReadZip returns them in order or fills in a problem. Crc32 is
 * checked against known values. Two tests hand archives to the system unzip and zip commands, so
 * the format is checked against those tools in both directions. The backup tests round-trip a
 * BackupContents through WriteBackupFile and ReadBackupFile, check its manifest.ini lines, and
 * refuse tampered, newer or manifest-less archives.
 */
#include "images/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "images/backup_file.h"
#include "image_test_files.h"

namespace torvu {
namespace {

using testing::RandomBytes;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteFile;

// ZipEntry data is a string, so random bytes are copied into one.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// 2026-12-17 18:30:51 UTC.
constexpr std::time_t kTime = 1797532251;

// An empty entry and a 70000-byte entry, larger than 64 KiB, sit alongside a small text.
std::vector<ZipEntry> SomeEntries() {
  return {{"manifest.ini", "[Backup]\r\nPart=ATmega8/8A\r\n"},
          {"empty.bin", ""},
          {"flash.bin", Text(RandomBytes(70000, 3))}};
}

// Returns std::system's status; 0 means the command ran and exited successfully.
int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32(std::string_view("")), 0u);
  // 0xCBF43926 for '123456789' is the standard check value of the CRC-32 that ZIP uses.
  EXPECT_EQ(Crc32(std::string_view("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32(std::string_view("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Zip, RoundTripKeepsNamesOrderAndBytes) {
  const std::vector<ZipEntry> entries = SomeEntries();
  std::string problem;
  // Names, order and bytes must all survive one write and read.
  const auto read = ReadZip(WriteZip(entries, kTime), problem);
  ASSERT_TRUE(read) << problem;
  ASSERT_EQ(read->size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((*read)[i].name, entries[i].name);
    EXPECT_EQ((*read)[i].data, entries[i].data) << entries[i].name;
  }
}

// The ordinary unzip tests every entry's CRC-32, lists the time we gave and gives the bytes back.
TEST(Zip, UnzipTakesTheArchive) {
  TempFolder folder;
  const std::string path = (folder.path() / "a.zip").string();
  WriteFile(path, WriteZip(SomeEntries(), kTime));
  // unzip -t exits with 0 only when it finds no errors.
  ASSERT_EQ(Shell("unzip -tq '" + path + "' >/dev/null"), 0);
  // TZ=UTC makes the listing print the stored time as written, whatever the machine's time zone.
  ASSERT_EQ(Shell("cd '" + folder.path().string() + "' && TZ=UTC unzip -l a.zip > list.txt && unzip -q a.zip -d out"), 0);
  EXPECT_NE(ReadText((folder.path() / "list.txt").string()).find("2026-12-17 18:30"), std::string::npos)
      << ReadText((folder.path() / "list.txt").string());
  for (const ZipEntry& entry : SomeEntries()) {
    EXPECT_EQ(ReadText((folder.path() / "out" / entry.name).string()), entry.data) << entry.name;
  }
}

// An archive a person packed again with zip (deflated, with a comment at the end) still reads.
TEST(Zip, ReadsWhatZipDeflated) {
  TempFolder folder;
  const std::string dir = folder.path().string();
  const std::string text = "0123456789abcdef repeated text compresses well; " + std::string(5000, 'x');
  const std::string random = Text(RandomBytes(3000, 9));
  WriteFile(dir + "/text.txt", text);
  WriteFile(dir + "/random.bin", random);
  // -9 deflates at the highest level, and -z takes the archive comment from standard input. The
  // reader must therefore handle deflated entries and a comment after the central directory.
  ASSERT_EQ(Shell("cd '" + dir + "' && echo 'a comment' | zip -q -9 -z packed.zip text.txt random.bin"), 0);
  std::string problem;
  const auto read = ReadZip(ReadText(dir + "/packed.zip"), problem);
  ASSERT_TRUE(read) << problem;
  ASSERT_EQ(read->size(), 2u);
  // zip stores the files in the order given on its command line.
  EXPECT_EQ((*read)[0].data, text);
  EXPECT_EQ((*read)[1].data, random);
}

TEST(Zip, RefusesDamagedArchives) {
  const std::string good = WriteZip(SomeEntries(), kTime);
  struct Case {
    const char* what;
    std::string archive;
    const char* problem;
  };
  std::string flipped = good;
  // A local header is 30 fixed bytes followed by the name, so 30 + 12 + 2 is the third data byte,
  // as long as the writer adds no extra field.
  flipped[30 + std::string("manifest.ini").size() + 2] ^= 0x01;  // a byte of the first entry's data
  // Cutting the first 10 bytes moves every entry away from the offsets the central directory
  // records. Keeping only the first half drops the end record, which sits at the end.
  const std::vector<Case> cases = {
      {"empty", "", "too short"},
      {"not a zip", std::string(100, 'A'), "no end of central directory"},
      {"cut in the middle", good.substr(0, good.size() / 2), "no end of central directory"},
      {"a byte changed", flipped, "manifest.ini: CRC-32 does not match"},
      {"without its start", good.substr(10), "lies outside"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(ReadZip(c.archive, problem)) << c.what;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

BackupContents SomeBackup() {
  BackupContents contents;
  contents.part = "ATmega8/8A";
  contents.signature = std::array<int, 3>{0x1E, 0x93, 0x07};
  contents.time = kTime;
  contents.boardSerial = "12 34 56 78 9A";
  contents.memories = {{"flash", RandomBytes(8192, 1)}, {"eeprom", std::vector<uint8_t>(512, 0xFF)}};
  // One byte of the all-FF eeprom is changed, so a mix-up of bytes would show.
  contents.memories[1].bytes[3] = 0x42;
  contents.lockFuse = BackupContents::LockFuse{
      .lockMode = 1, .fuseBytes = {0xE1, 0xD9}, .fuses = {{"CKSEL0", true}, {"EESAVE", false}}, .bootLock = {{"BLB01", true}}};
  contents.calibration = {0xA1, 0xB2, 0xC3, 0xD4};
  return contents;
}

TEST(BackupFile, RoundTripAndAReadableManifest) {
  const BackupContents contents = SomeBackup();
  const std::string archive = WriteBackupFile(contents);
  std::string problem;
  const auto back = ReadBackupFile(archive, problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->part, contents.part);
  EXPECT_EQ(back->signature, contents.signature);
  EXPECT_EQ(back->boardSerial, contents.boardSerial);
  EXPECT_EQ(back->calibration, contents.calibration);
  ASSERT_EQ(back->memories.size(), 2u);
  EXPECT_EQ(back->memories[0].name, "flash");
  EXPECT_EQ(back->memories[0].bytes, contents.memories[0].bytes);
  EXPECT_EQ(back->memories[1].bytes, contents.memories[1].bytes);
  ASSERT_TRUE(back->lockFuse);
  EXPECT_EQ(back->lockFuse->lockMode, 1);
  ASSERT_EQ(back->lockFuse->fuses.size(), 2u);
  EXPECT_EQ(back->lockFuse->fuses[1].name, "EESAVE");
  EXPECT_FALSE(back->lockFuse->fuses[1].programmed);
  EXPECT_TRUE(back->lockFuse->bootLock[0].programmed);

  // The manifest is the archive's first entry.
  const std::string manifest = ReadZip(archive, problem)->front().data;
  // A fuse shows 0 when programmed and 1 when not, so CKSEL0 true is CKSEL0=0 and EESAVE false is
  // EESAVE=1. Memories are stored as HEX files along with their size in bytes.
  for (const char* line : {"Format=TORVU part backup", "Version=1", "Part=ATmega8/8A", "Signature=1E 93 07",
                           "Time=2026-12-17T18:30:51Z", "Calibration=A1 B2 C3 D4", "File=flash.hex", "Size=8192",
                           "CKSEL0=0", "EESAVE=1", "FuseBytes=E1 D9"}) {
    EXPECT_NE(manifest.find(line), std::string::npos) << line << " in\n" << manifest;
  }
}

// A memory whose HEX was changed (with a CRC-32 to match) is caught by its SHA-256; a newer
// format and an archive without a manifest are refused by name.
TEST(BackupFile, RefusesWhatIsNoBackupOfThisFormat) {
  const std::string archive = WriteBackupFile(SomeBackup());
  std::string problem;
  std::vector<ZipEntry> entries = *ReadZip(archive, problem);
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    const char* problem;
  };
  std::vector<ZipEntry> changedHex = entries;
  std::vector<ZipEntry> newer = entries;
  for (ZipEntry& entry : changedHex) {
    // The first data byte of eeprom.hex is FF; a record of 00 in its place with a right checksum.
    if (entry.name == "eeprom.hex") {
      // 43 characters are one whole 16-byte record: 9 for ':10000000', 32 data digits and 2
      // checksum digits. All-zero data sums to 0x10, so the checksum is 0x100 - 0x10 = F0.
      entry.data.replace(entry.data.find(":10000000"), 43, ":10000000" + std::string(32, '0') + "F0");
    }
  }
  // Only the version changes; the rest of the manifest stays valid.
  newer.front().data.replace(newer.front().data.find("Version=1"), 9, "Version=2");
  const std::vector<Case> cases = {
      {"changed memory", changedHex, "eeprom.hex: its bytes do not match the SHA-256"},
      {"newer version", newer, "format version 2"},
      {"no manifest", {entries.begin() + 1, entries.end()}, "no manifest.ini"},
  };
  for (const Case& c : cases) {
    // WriteZip repacks each case, so every CRC-32 is right and only the backup's own checks can
    // refuse it.
    EXPECT_FALSE(ReadBackupFile(WriteZip(c.entries, kTime), problem)) << c.what;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

}  // namespace
}  // namespace torvu

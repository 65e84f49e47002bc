// Whole torvu-cli convert runs.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../unit/images/image_test_files.h"
#include "images/hex_file.h"

namespace torvu {
namespace {

using testing::FixturePath;
using testing::ImageOfPieces;
using testing::RandomBytes;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteFile;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun Convert(const TempFolder& folder, const std::string& arguments) {
  const std::string command = std::string("'" TORVU_CLI "' convert ") + arguments + " >'" + folder / "out.txt" +
                              "' 2>'" + folder / "err.txt" + "' </dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(folder / "out.txt"), ReadText(folder / "err.txt")};
}

TEST(CliConvert, HexToBinaryAndBack) {
  TempFolder folder;
  const std::vector<uint8_t> expected =
      ImageOfPieces(0x30016, {{"piece40.bin", 0}, {"piece24.bin", 0x1FFF4}, {"piece17.bin", 0x30005}});
  CliRun run = Convert(folder, "'" + FixturePath("srec_linear.hex") + "' '" + folder / "a.bin" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadBytes(folder / "a.bin") == expected);
  EXPECT_EQ(run.out, "Flash length: 196630 (0x30016) bytes, Checksum = 0x" + [&] {
    unsigned sum = 0;
    for (uint8_t b : expected) sum += b;
    char text[8];
    std::snprintf(text, sizeof text, "%04X", sum & 0xFFFF);
    return std::string(text);
  }() + "\n");

  // Back to HEX: our own records, 16 bytes a line, readable by the converters again.
  run = Convert(folder, "'" + folder / "a.bin" + "' '" + folder / "a.EEP" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadText(folder / "a.EEP"), WriteIntelHex(expected));
}

TEST(CliConvert, OddBinaryIsPaddedAndOtherNamesAreBinary) {
  TempFolder folder;
  const std::vector<uint8_t> bytes = RandomBytes(17, 3);
  WriteFile(folder / "odd.hex", bytes);  // binary contents under a .hex name
  const CliRun run = Convert(folder, "'" + folder / "odd.hex" + "' '" + folder / "odd.txt" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<uint8_t> padded = bytes;
  padded.push_back(0xFF);
  EXPECT_EQ(ReadBytes(folder / "odd.txt"), padded);
  EXPECT_TRUE(run.err.empty()) << "no question about the format";
}

TEST(CliConvert, FailuresEndWithStatusOneAndTheMessage) {
  TempFolder folder;
  CliRun run = Convert(folder, "'" + folder / "missing.hex" + "' '" + folder / "x.bin" + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Cannot read file '" + folder / "missing.hex" + "'\n");

  WriteFile(folder / "in.bin", std::vector<uint8_t>{1, 2});
  run = Convert(folder, "'" + folder / "in.bin" + "' '" + folder / "no/such/x.hex" + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Cannot save file '" + folder / "no/such/x.hex" + "': No such file or directory\n");

  run = Convert(folder, "'" + folder / "in.bin" + "'");
  EXPECT_EQ(run.status, 2);
}

TEST(CliConvert, WrongChecksumIsAnsweredByTheOption) {
  TempFolder folder;
  WriteFile(folder / "bad.hex", std::string(":0100000001FF\n:00000001FF\n"));
  CliRun run = Convert(folder, "--yes '" + folder / "bad.hex" + "' '" + folder / "yes.bin" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(folder / "yes.bin"), (std::vector<uint8_t>{0x01, 0xFF}));
  run = Convert(folder, "'" + folder / "bad.hex" + "' '" + folder / "no.bin" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadText(folder / "no.bin"), ":0100000001FF\n:00000001FF\n") << "No: the file is taken as binary";
}

}  // namespace
}  // namespace torvu

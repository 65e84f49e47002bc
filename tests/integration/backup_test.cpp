// Backup and restore of a whole part, and the backup before a chip erase, against the virtual
// board; the files are read back with our reader and checked with the ordinary unzip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "board_fixture.h"
#include "images/backup_file.h"
#include "link/board_protocol.h"
#include "operations/backup.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"

namespace torvu::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

BackupContents ReadBackup(const fs::path& path) {
  std::string problem;
  std::optional<BackupContents> contents = ReadBackupFile(ReadFile(path), problem);
  EXPECT_TRUE(contents) << path << ": " << problem;
  return contents.value_or(BackupContents{});
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<uint8_t> kAvrChipErase = {board::kInstr4, 0xAC, 0x80, 0x04, 0x00};

class Backup : public BoardTest {
 protected:
  std::array<uint8_t, 3> BoardFuses() {
    return board->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).fuses(); });
  }
  // An ATmega8 holding some Flash and EEPROM.
  void StartFilledAtmega8(const std::array<uint8_t, 3>& fuses = {0xE4, 0xD1, 0xFF}) {
    StartBoard({.fuses = fuses});
    LoadImage(bench().flashImage(), RandomBytes(1000, 5));
    LoadImage(bench().eepromImage(), RandomBytes(100, 6));
    ASSERT_TRUE(bench().ProgramFlash());
    ASSERT_TRUE(bench().ProgramEeprom());
    ui.Clear();
  }
};

// Every kind: the file holds each memory as the board holds it, the identification, the
// calibration bytes, the lock and fuse bits, a DataFlash's page size; unzip takes it.
TEST_F(Backup, EveryKindOfPart) {
  struct Case {
    sim::BoardOptions board;
    std::vector<std::string> memories;
    bool lockFuse;
    size_t calibration;
    int pageSize;
  };
  const std::vector<Case> cases = {
      {{.part = "ATmega8/8A", .fuses = std::array<uint8_t, 3>{0xE4, 0xD1, 0xFF}}, {"flash", "eeprom"}, true, 4, 0},
      {{.part = "AT89S2051"}, {"flash"}, false, 0, 0},
      {{.part = "AT89S8253"}, {"flash", "eeprom"}, true, 0, 0},
      {{.part = "AT25DF021"}, {"array"}, false, 0, 0},
      {{.part = "AT26F021"}, {"array"}, false, 0, 0},
      {{.part = "AT45DB011D"}, {"array"}, false, 0, 264},
      {{.part = "AT45DB011D", .binaryPages = true}, {"array"}, false, 0, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board.part + (c.board.binaryPages ? " (binary pages)" : ""));
    StartBoard(c.board, c.board.part);
    const fs::path file = dir / "part backup.zip";
    ASSERT_TRUE(bench().Backup(file.string())) << (ui.statusTexts().empty() ? "" : ui.statusTexts().back());
    const BackupContents contents = ReadBackup(file);
    EXPECT_EQ(contents.part, c.board.part);
    EXPECT_EQ(contents.boardSerial, "12 34 56 78 9A");
    ASSERT_EQ(contents.memories.size(), c.memories.size());
    for (size_t i = 0; i < c.memories.size(); ++i) EXPECT_EQ(contents.memories[i].name, c.memories[i]);
    if (c.memories[0] == "array") {
      std::vector<uint8_t> chip = ChipMemory();
      chip.resize(contents.memories[0].bytes.size());
      EXPECT_EQ(contents.memories[0].bytes, chip);
    } else {
      EXPECT_EQ(contents.memories[0].bytes, BoardFlash());
    }
    if (c.memories.size() > 1) {
      EXPECT_EQ(contents.memories[1].bytes, BoardEeprom());
    }
    EXPECT_EQ(contents.lockFuse.has_value(), c.lockFuse);
    EXPECT_EQ(contents.calibration.size(), c.calibration);
    EXPECT_EQ(contents.pageSize, c.pageSize);
    if (c.pageSize != 0) {
      EXPECT_EQ(contents.memories[0].bytes.size(), static_cast<size_t>(512 * c.pageSize)) << "the array in its pages";
    }
    EXPECT_EQ(std::system(("unzip -tq '" + file.string() + "' >/dev/null").c_str()), 0);
    TearDown();
    ui.Clear();
  }
}

TEST_F(Backup, AvrFusesAndCalibrationInTheManifest) {
  StartFilledAtmega8();
  const fs::path file = dir / "m8.zip";
  ASSERT_TRUE(bench().Backup(file.string()));
  const BackupContents contents = ReadBackup(file);
  ASSERT_TRUE(contents.signature);
  EXPECT_EQ(*contents.signature, (std::array<int, 3>{0x1E, 0x93, 0x07}));
  EXPECT_EQ(contents.calibration, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
  ASSERT_TRUE(contents.lockFuse);
  EXPECT_EQ(contents.lockFuse->fuseBytes, (std::vector<uint8_t>{0xE4, 0xD1}));
  EXPECT_EQ(ui.statusTexts().back(), "Backup of ATmega8/8A saved: " + file.string());
}

// Erased, then written again from the backup: the memories and the fuses are as they were.
TEST_F(Backup, RestoreOntoABlankPart) {
  StartFilledAtmega8();
  const std::vector<uint8_t> flash = BoardFlash();
  const std::vector<uint8_t> eeprom = BoardEeprom();
  const fs::path file = dir / "m8.zip";
  ASSERT_TRUE(bench().Backup(file.string()));
  TearDown();
  StartBoard({});  // a fresh part: erased memories, the default fuses
  ASSERT_NE(BoardFlash(), flash);
  ui.Clear();
  ASSERT_TRUE(bench().Restore(file.string())) << ::testing::PrintToString(ui.statusTexts());
  EXPECT_EQ(BoardFlash(), flash);
  EXPECT_EQ(BoardEeprom(), eeprom);
  EXPECT_EQ(BoardFuses()[0], 0xE4);
  EXPECT_EQ(BoardFuses()[1], 0xD1);
  EXPECT_EQ(ui.statusTexts().back(), "Restore done: ATmega8/8A programmed and verified from " + file.string());
  // The lock and fuse bits go out after the last memory was verified.
  const auto host = HostBytes();
  const std::vector<uint8_t> eepromRead = {board::kReadEepromBlock, 64};
  const auto lastBlock = std::find_end(host.begin(), host.end(), eepromRead.begin(), eepromRead.end());
  ASSERT_NE(lastBlock, host.end());
  const std::vector<uint8_t> fuseWrite = {board::kInstr4, 0xAC, 0xA0};
  const auto fuse = std::search(host.begin(), host.end(), fuseWrite.begin(), fuseWrite.end());
  ASSERT_NE(fuse, host.end());
  EXPECT_LT(lastBlock - host.begin(), fuse - host.begin());
}

// Another part in the socket: refused after its identification, nothing erased or written.
TEST_F(Backup, RestoreOntoAnotherPartIsRefused) {
  StartFilledAtmega8();
  const fs::path file = dir / "m8.zip";
  ASSERT_TRUE(bench().Backup(file.string()));
  TearDown();
  StartBoard({.part = "ATmega16/16A", .fuses = std::array<uint8_t, 3>{0xE1, 0x99, 0xFF}}, "ATmega16/16A");
  LoadImage(bench().flashImage(), RandomBytes(300, 8));
  ASSERT_TRUE(bench().ProgramFlash());
  const std::vector<uint8_t> flash = BoardFlash();
  ClearTrace();
  ui.Clear();
  EXPECT_FALSE(bench().Restore(file.string()));
  EXPECT_EQ(ui.statusTexts().back(),
            "Restore refused: the part in the socket answers 1E 94 03 (ATmega16/16A), not ATmega8/8A (1E 93 07); nothing "
            "was written to the part");
  EXPECT_EQ(BoardFlash(), flash);
  EXPECT_EQ(BoardFuses()[0], 0xE1);
  const auto host = HostBytes();
  EXPECT_FALSE(Contains(host, kAvrChipErase));
  EXPECT_EQ(Count(host, {board::kWriteFlashBlock}), 0);
  EXPECT_EQ(Count(host, {board::kWriteEepromBlock}), 0);
}

// With a backup folder, every read of the backup is on the wire before the erase instruction,
// the backup is named by part, board and time, and only the newest two of ours stay.
TEST_F(Backup, EraseBacksUpFirst) {
  StartFilledAtmega8();
  const fs::path folder = dir / "before erase";
  fs::create_directories(folder);
  std::ofstream(folder / "notes.zip") << "a file of the person's";
  bench().SetBackupBeforeErase(folder.string(), 2);
  ClearTrace();
  ASSERT_TRUE(bench().ChipErase());
  const auto host = HostBytes();
  const auto erase = std::search(host.begin(), host.end(), kAvrChipErase.begin(), kAvrChipErase.end());
  ASSERT_NE(erase, host.end());
  const std::vector<uint8_t> before(host.begin(), erase);
  EXPECT_EQ(Count(before, {board::kReadFlashBlock, 64}), 8192 / 64) << "the whole Flash read before the erase";
  EXPECT_EQ(Count(before, {board::kReadEepromBlock, 64}), 512 / 64) << "the whole EEPROM read before the erase";
  EXPECT_EQ(Count({erase, host.end()}, {board::kReadFlashBlock, 64}), 0);

  std::vector<std::string> files = FilesIn(folder);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1], "notes.zip");
  EXPECT_TRUE(IsBeforeEraseName(files[0])) << files[0];
  EXPECT_EQ(files[0].rfind("ATmega8-8A_123456789A_", 0), 0u) << files[0];
  const BackupContents contents = ReadBackup(folder / files[0]);
  ASSERT_EQ(contents.memories.size(), 2u);
  EXPECT_NE(contents.memories[0].bytes, BoardFlash()) << "the backup holds the Flash as it was before the erase";

  ASSERT_TRUE(bench().ChipErase());
  ASSERT_TRUE(bench().ChipErase());
  files = FilesIn(folder);
  EXPECT_EQ(files.size(), 3u) << "notes.zip and the newest two backups";
  EXPECT_EQ(files.back(), "notes.zip");
}

// Auto-program's erase takes the same way: the backup's reads come before its erase.
TEST_F(Backup, AutoProgramEraseBacksUpFirst) {
  StartFilledAtmega8();
  SetOptions([](ProjectOptions& o) {
    o.resetStrobeLength = 20;
    o.autoErase = true;
  });
  const fs::path folder = dir / "auto";
  bench().SetBackupBeforeErase(folder.string(), 10);
  ClearTrace();
  bench().AutoProgram(false);
  const auto host = HostBytes();
  const auto erase = std::search(host.begin(), host.end(), kAvrChipErase.begin(), kAvrChipErase.end());
  ASSERT_NE(erase, host.end());
  EXPECT_EQ(Count({host.begin(), erase}, {board::kReadFlashBlock, 64}), 8192 / 64);
  EXPECT_EQ(FilesIn(folder).size(), 1u);
}

// A backup that cannot be completed stops the erase before its instruction goes out.
TEST_F(Backup, NoEraseWithoutACompleteBackup) {
  sim::BoardOptions options;
  options.locked = true;  // the memories of a locked part cannot be read
  StartBoard(options);
  bench().SetBackupBeforeErase((dir / "backups").string(), 10);
  ClearTrace();
  EXPECT_FALSE(bench().ChipErase());
  EXPECT_FALSE(Contains(HostBytes(), kAvrChipErase));
  EXPECT_EQ(ui.statusTexts().back(), "The backup before the erase could not be completed; the part was not erased");
  EXPECT_TRUE(FilesIn(dir / "backups").empty());
}

// The window's commands: the file through the port's dialog; Restore asks first, and No leaves
// the board untouched.
TEST_F(Backup, WindowCommandsAskThroughThePort) {
  StartFilledAtmega8();
  const fs::path file = dir / "window.zip";
  ui.AnswerFileName(std::nullopt);
  EXPECT_FALSE(bench().BackupCommand());
  EXPECT_FALSE(fs::exists(file));
  ui.AnswerFileName(file.string());
  ASSERT_TRUE(bench().BackupCommand());
  EXPECT_TRUE(fs::exists(file));

  ClearTrace();
  ui.AnswerFileName(file.string());
  ui.Answer(BoxAnswer::No);
  EXPECT_FALSE(bench().RestoreCommand());
  EXPECT_TRUE(HostBytes().empty()) << "the board is not touched";
  ui.AnswerFileName(file.string());
  ui.Answer(BoxAnswer::Yes);
  EXPECT_TRUE(bench().RestoreCommand());
}

TEST(BackupNames, OursAndOnlyOurs) {
  const std::string name = BeforeEraseName("ATmega8/8A", "12 34 56 78 9A", 1797532251123);
  EXPECT_EQ(name, "ATmega8-8A_123456789A_20261217-183051-123.zip");
  EXPECT_TRUE(IsBeforeEraseName(name));
  EXPECT_TRUE(IsBeforeEraseName(BeforeEraseName("AT45DB011D", "", 0)));
  for (const char* other : {"notes.zip", "ATmega8-8A_123456789A_20261217-183051-123.zip.tmp",
                            ".ATmega8-8A_123456789A_20261217-183051-123.zip.torvu-abc123", "x_12_20261217-183051-123.zip"}) {
    EXPECT_FALSE(IsBeforeEraseName(other)) << other;
  }
}

}  // namespace
}  // namespace torvu::testing

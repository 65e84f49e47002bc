/*
 * Exercises MemoryImage through a flash image and an EEPROM image that share a ProjectSettings and
 * a ScriptedUserInterface, wired the way the main window wires them. Before a command runs, the
 * scripted interface is queued with answers: file names, load addresses and box answers.
 * Afterwards it reports the boxes, status lines and file dialogs it saw, so the tests check both
 * the image's bytes and marks and what the user was shown. Each Images value writes its files into
 * its own temporary folder. Loading, saving, closing, reloading, Load At and the checksum question
 * of text records are covered, with the project's modified flag following the images.
 */
#include "images/memory_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/messages.h"
#include "images/hex_file.h"
#include "images/project.h"
#include "image_test_files.h"
#include "scripted_ui.h"

namespace torvu {
namespace {

using testing::RandomBytes;
using testing::ReadBytes;
using testing::ScriptedUserInterface;
using testing::TempFolder;
using testing::WriteFile;

// The main window's two images bound to a project, as the window starts them.
struct Images {
  // Holds the queued answers and records the boxes, status texts and dialog requests, which the
  // tests read back.
  ScriptedUserInterface ui;
  ProjectSettings project;
  // The constructor flag tells the two apart: false gives the image that pads odd lengths to whole
  // words, true the one that does not.
  MemoryImage flash{false};
  MemoryImage eeprom{true};
  TempFolder folder;

  // The project is bound to the interface and both images before each image is initialised with
  // the interface and the project.
  Images() {
    project.Bind(ui, flash, eeprom);
    flash.InitImage(ui, &project);
    eeprom.InitImage(ui, &project);
  }

  // Writes the bytes under this test's folder and returns the full path as the string the load
  // calls take.
  std::string File(const char* name, const std::vector<uint8_t>& bytes) {
    WriteFile(folder / name, bytes);
    return folder / name;
  }
};

// Copies into vectors so EXPECT_EQ can compare against a vector literal and print both sides on
// failure.
std::vector<ImageMark> Marks(const MemoryImage& image) { return {image.marks().begin(), image.marks().end()}; }
std::vector<uint8_t> Bytes(const MemoryImage& image) { return {image.data().begin(), image.data().end()}; }

TEST(MemoryImage, OddFlashIsPaddedToWholeWords) {
  Images t;
  const std::string path = t.File("three.bin", {1, 2, 3});
  ASSERT_TRUE(t.flash.LoadImage(path));
  // Three bytes are padded to four with 0xFF, and the pad byte is marked Loaded like the rest.
  EXPECT_EQ(Bytes(t.flash), (std::vector<uint8_t>{1, 2, 3, 0xFF}));
  EXPECT_EQ(Marks(t.flash), std::vector<ImageMark>(4, ImageMark::Loaded));
  // The same file loaded into the EEPROM image keeps its three bytes.
  ASSERT_TRUE(t.eeprom.LoadImage(path));
  EXPECT_EQ(Bytes(t.eeprom), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(t.flash.fileName(), path);
  // An unmodified image's label is the bare path, without a trailing asterisk.
  EXPECT_EQ(t.flash.LabelText(), path);
  EXPECT_FALSE(t.flash.modified());
}

TEST(MemoryImage, ChecksumAndStatusLine) {
  struct Case {
    int32_t count;  // bytes of 0xFF
    const char* status;
  };
  // The checksum is the byte sum kept to 16 bits: 256 × 0xFF = 0xFF00, 257 × 0xFF = 0xFFFF, and
  // 65536 × 0xFF wraps to 0x0000. The length is shown in decimal and in hexadecimal.
  const Case cases[] = {{256, "Flash length: 256 (0x100) bytes, Checksum = 0xFF00"},
                        {257, "Flash length: 257 (0x101) bytes, Checksum = 0xFFFF"},
                        {65536, "Flash length: 65536 (0x10000) bytes, Checksum = 0x0000"},
                        {0, "Flash length: 0 (0x0) bytes, Checksum = 0x0000"}};
  for (const Case& c : cases) {
    // A fresh Images on each pass gives each case a status list of its own.
    Images t;
    // PrepareForRead(n) fills n bytes with 0xFF, so the count alone fixes the checksum.
    t.flash.PrepareForRead(c.count);
    t.flash.ShowImageStatus();
    EXPECT_EQ(t.ui.statusTexts(), std::vector<std::string>{c.status});
  }
  Images t;
  ASSERT_TRUE(t.eeprom.LoadImage(t.File("e.bin", {1, 2, 0xFF})));
  t.eeprom.ShowImageStatus();
  // 1 + 2 + 0xFF = 0x102, printed as four hex digits, and the line starts with "Eeprom" for this
  // image.
  EXPECT_EQ(t.ui.statusTexts(), std::vector<std::string>{"Eeprom length: 3 (0x3) bytes, Checksum = 0x0102"});
}

TEST(MemoryImage, PrepareForReadKeepsTheFileName) {
  Images t;
  const std::string path = t.File("old.hex", {1, 2});
  ASSERT_TRUE(t.flash.LoadImage(path));
  // Replaces the two loaded bytes with 8192 bytes of 0xFF whose marks are all Invalid.
  t.flash.PrepareForRead(8192);
  EXPECT_EQ(Bytes(t.flash), std::vector<uint8_t>(8192, 0xFF));
  EXPECT_EQ(Marks(t.flash), std::vector<ImageMark>(8192, ImageMark::Invalid));
  // The file name stays, but the label gains "*" and the project becomes modified along with the
  // image.
  EXPECT_EQ(t.flash.LabelText(), path + "*");
  EXPECT_TRUE(t.project.modified());
}

TEST(MemoryImage, SaveWithoutDataWritesNothingButShowsTheStatus) {
  Images t;
  // With no data the command asks for no file name and only shows the zero-length status.
  t.flash.SaveCommand();
  EXPECT_TRUE(t.ui.fileRequests().empty());
  EXPECT_EQ(t.ui.statusTexts(), std::vector<std::string>{"Flash length: 0 (0x0) bytes, Checksum = 0x0000"});
}

TEST(MemoryImage, CloseKeepsTheProjectModified) {
  Images t;
  ASSERT_TRUE(t.flash.LoadImage(t.File("a.bin", {1, 2})));
  // Writing one byte marks it Changed and makes both image and project modified.
  t.flash.SetByte(0, 7);
  EXPECT_EQ(Marks(t.flash)[0], ImageMark::Changed);
  ASSERT_TRUE(t.project.modified());
  // Close empties the data and resets the label, but the image stays modified, so the project
  // still counts unsaved work.
  t.flash.CloseCommand();
  EXPECT_EQ(t.flash.length(), 0);
  EXPECT_EQ(t.flash.LabelText(), "[Unspecified]");
  EXPECT_TRUE(t.flash.modified());
  EXPECT_TRUE(t.project.modified());
}

TEST(MemoryImage, ReloadOfADeletedFile) {
  Images t;
  const std::string path = t.File("gone.bin", {1, 2});
  ASSERT_TRUE(t.flash.LoadImage(path));
  std::filesystem::remove(path);
  // The vanished file shows message 1144 formatted with its path. The image is then empty but
  // still names that path, and the status line shows the empty image.
  t.flash.ReloadCommand();
  EXPECT_EQ(t.ui.boxTexts(), std::vector<std::string>{FormatMessage(1144, path)});
  EXPECT_EQ(t.flash.length(), 0);
  EXPECT_EQ(t.flash.fileName(), path);
  EXPECT_EQ(t.ui.statusTexts(), std::vector<std::string>{"Flash length: 0 (0x0) bytes, Checksum = 0x0000"});
}

TEST(MemoryImage, ProjectIsSavedWhenBothImagesAreStored) {
  Images t;
  ASSERT_TRUE(t.flash.LoadImage(t.File("f.bin", {1, 2})));
  ASSERT_TRUE(t.eeprom.LoadImage(t.File("e.bin", {3})));
  t.flash.SetByte(1, 9);
  t.eeprom.SetByte(0, 9);
  ASSERT_TRUE(t.project.modified());
  // Saving flash writes {1, 9} to f.bin and marks both bytes Saved. The project stays modified
  // because the EEPROM image still is.
  ASSERT_TRUE(t.flash.SaveImage());
  EXPECT_TRUE(t.project.modified()) << "the EEPROM image is still modified";
  EXPECT_EQ(Marks(t.flash), std::vector<ImageMark>(2, ImageMark::Saved));
  EXPECT_EQ(ReadBytes(t.folder / "f.bin"), (std::vector<uint8_t>{1, 9}));
  // Reloading drops the EEPROM change; with neither image modified, the project is no longer
  // modified.
  ASSERT_TRUE(t.eeprom.ReloadImage());
  EXPECT_FALSE(t.project.modified());
}

TEST(MemoryImage, FailedSaveChangesNothing) {
  Images t;
  ASSERT_TRUE(t.flash.LoadImage(t.File("f.bin", {1, 2})));
  t.flash.SetByte(0, 5);
  // The Save As dialog is answered with a path whose folder does not exist, so the write fails.
  t.ui.AnswerFileName(t.folder / "no/such/folder/x.hex");
  t.flash.SaveAsCommand();
  // A failed write shows message 1015 and leaves the marks, the modified flag and the old file
  // name as they were.
  EXPECT_EQ(t.ui.boxTexts(), std::vector<std::string>{LookupMessage(1015)});
  EXPECT_EQ(Marks(t.flash)[0], ImageMark::Changed);
  EXPECT_EQ(Marks(t.flash)[1], ImageMark::Loaded);
  EXPECT_TRUE(t.flash.modified());
  EXPECT_EQ(t.flash.fileName(), t.folder / "f.bin");
}

TEST(MemoryImage, FileDialogsOfEachImage) {
  Images t;
  ASSERT_TRUE(t.flash.LoadImage(t.File("f.bin", {1, 2})));
  ASSERT_TRUE(t.eeprom.LoadImage(t.File("e.bin", {1})));
  // Answers are used in call order: both Save As dialogs are cancelled, the first Load picks
  // picked.bin and the second Load is cancelled.
  t.ui.AnswerFileName(std::nullopt);
  t.ui.AnswerFileName(std::nullopt);
  t.ui.AnswerFileName(t.folder / "picked.bin");
  t.ui.AnswerFileName(std::nullopt);
  EXPECT_FALSE(t.flash.SaveImageAs());
  EXPECT_FALSE(t.eeprom.SaveImageAs());
  t.flash.LoadCommand();
  t.flash.LoadCommand();
  const std::vector<FileDialogRequest>& r = t.ui.fileRequests();
  ASSERT_EQ(r.size(), 4u);
  // The flash Save dialog offers four filters with HEX as the default extension and starts at
  // "Untitled", although the image already has a file.
  EXPECT_EQ(r[0].kind, FileDialogKind::Save);
  EXPECT_EQ(r[0].filters.size(), 4u);
  EXPECT_EQ(r[0].filters[1].name, "EEP Files");
  EXPECT_EQ(r[0].defaultExtension, "HEX");
  EXPECT_EQ(r[0].initialName, "Untitled");
  // The EEPROM Save dialog lists *.eep first and defaults to EEP.
  EXPECT_EQ(r[1].filters[0].pattern, "*.eep");
  EXPECT_EQ(r[1].defaultExtension, "EEP");
  EXPECT_EQ(r[2].kind, FileDialogKind::Open);
  EXPECT_EQ(r[2].filters.size(), 5u);  // HEX, BIN, ELF, S-records, all files
  // The second Open dialog starts at the name picked in the first.
  EXPECT_EQ(r[3].initialName, t.folder / "picked.bin") << "the open dialog remembers the last file";
}

TEST(MemoryImage, ListenersHearEveryChange) {
  Images t;
  std::vector<unsigned> heard;
  // Each notification carries a bit set of kImage...Changed flags.
  t.flash.AddListener([&heard](unsigned changes) { heard.push_back(changes); });
  ASSERT_TRUE(t.flash.LoadImage(t.File("f.bin", {1, 2})));
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard.back() & kImageDataChanged);
  EXPECT_TRUE(heard.back() & kImageLabelChanged);
  heard.clear();
  t.flash.SetByte(0, 3);
  // One SetByte may notify several times with different bits, so the bits are ORed together before
  // the check.
  unsigned all = 0;
  for (unsigned h : heard) all |= h;
  EXPECT_EQ(all & (kImageDataChanged | kImageMarksChanged | kImageLabelChanged),
            kImageDataChanged | kImageMarksChanged | kImageLabelChanged);
  // The label gains "*" once a byte changes.
  EXPECT_EQ(t.flash.LabelText(), t.folder / "f.bin" + "*");
}

// Load At: the image's own bytes, a file, the answer to the Load Address question.
TEST(MemoryImage, LoadAtGrowsAndMerges) {
  Images t;
  // A 0x100-byte image of 0x11 is the base that the block is loaded beyond.
  ASSERT_TRUE(t.flash.LoadImage(t.File("base.bin", std::vector<uint8_t>(0x100, 0x11))));
  const std::string block = t.File("block.bin", {0xA0, 0xA1, 0xA2, 0xA3});
  // "200" with the flag set is read as 0x200, as the length 0x204 below shows.
  t.ui.AnswerLoadAddress(LoadAddressAnswer{"200", true});
  ASSERT_TRUE(t.flash.LoadImageAt(block));
  // The proposed address "0100" is the end of the 0x100-byte image, written as four hex digits.
  EXPECT_EQ(t.ui.proposedAddresses(), std::vector<std::string>{"0100"});
  // The block at 0x200..0x203 gives length 0x204, and the gap 0x100..0x1FF is filled with 0xFF.
  ASSERT_EQ(t.flash.length(), 0x204);
  EXPECT_EQ(Bytes(t.flash)[0xFF], 0x11);
  EXPECT_EQ(Bytes(t.flash)[0x100], 0xFF);
  EXPECT_EQ(Bytes(t.flash)[0x1FF], 0xFF);
  EXPECT_EQ(Bytes(t.flash)[0x200], 0xA0);
  EXPECT_EQ(Bytes(t.flash)[0x203], 0xA3);
  // Load At makes the block's file the image's file name.
  EXPECT_EQ(t.flash.fileName(), block);
  // The gap bytes are marked Loaded as well.
  EXPECT_EQ(Marks(t.flash), std::vector<ImageMark>(0x204, ImageMark::Loaded));
  EXPECT_TRUE(t.ui.boxes().empty());

  // Overlap asks first; Yes merges, and an odd end gets the Flash pad byte.
  t.ui.AnswerLoadAddress(LoadAddressAnswer{"513", false});
  t.ui.Answer(BoxAnswer::Yes);
  // "513" without the flag is decimal 513 = 0x201, which falls inside the block at 0x200..0x203,
  // so the overlap question comes first.
  ASSERT_TRUE(t.flash.LoadImageAt(block));
  EXPECT_EQ(t.ui.boxTexts(), std::vector<std::string>{LookupMessage(1155)});
  // Yes writes A0..A3 at 0x201..0x204 over the old bytes, 0x200 keeps its A0, and the odd end
  // 0x205 is padded out to 0x206.
  ASSERT_EQ(t.flash.length(), 0x206);
  EXPECT_EQ(Bytes(t.flash)[0x200], 0xA0);
  EXPECT_EQ(Bytes(t.flash)[0x201], 0xA0);
  EXPECT_EQ(Bytes(t.flash)[0x204], 0xA3);
  EXPECT_EQ(Bytes(t.flash)[0x205], 0xFF);
}

TEST(MemoryImage, LoadAtRefusals) {
  struct Case {
    const char* name;
    std::optional<LoadAddressAnswer> address;
    std::optional<BoxAnswer> overlap;  // the answer to message 1155, when it is asked
    bool declined = false;             // a No to the overlap: a cancel, no "Cannot load file"
  };
  // "FFFFFE" plus four bytes ends at 0x1000002 and "FFFFFF" at 0x1000003, both past 0x1000000.
  // Both are refused like the negative and the cancelled address.
  const Case cases[] = {
      {"cancelled", std::nullopt, std::nullopt},
      {"overlap refused", LoadAddressAnswer{"2", true}, BoxAnswer::No, true},
      {"negative", LoadAddressAnswer{"-16", false}, std::nullopt},
      {"beyond 16 MiB", LoadAddressAnswer{"FFFFFE", true}, std::nullopt},
      {"at the end of 16 MiB", LoadAddressAnswer{"FFFFFF", true}, std::nullopt},
  };
  for (const Case& c : cases) {
    Images t;
    ASSERT_TRUE(t.eeprom.LoadImage(t.File("base.bin", {1, 2, 3, 4})));
    const std::vector<uint8_t> before = Bytes(t.eeprom);
    t.ui.AnswerLoadAddress(c.address);
    if (c.overlap) t.ui.Answer(*c.overlap);
    // In these cases LoadImageAt returns false only for the declined overlap; a cancelled or
    // refused address still returns true after its box.
    EXPECT_EQ(t.eeprom.LoadImageAt(t.File("block.bin", {9, 9, 9, 9})), !c.declined) << c.name;
    EXPECT_EQ(Bytes(t.eeprom), before) << c.name;
    EXPECT_EQ(t.eeprom.fileName(), t.folder / "base.bin") << c.name;
    // Each case ends with a box: 1155 for the declined overlap, 1023 for the others.
    ASSERT_FALSE(t.ui.boxTexts().empty()) << c.name;
    EXPECT_EQ(t.ui.boxTexts().back(), LookupMessage(c.declined ? 1155 : 1023)) << c.name;
    if (c.declined) {
      // Its default is No: Enter alone overwrites nothing.
      EXPECT_EQ(t.ui.boxes().back().defaultAnswer, BoxAnswer::No);
    }
    // Shows that each queued answer, including any overlap answer, was consumed.
    EXPECT_TRUE(t.ui.scriptUsedUp()) << c.name;
  }
}

TEST(MemoryImage, LoadAtNeedsAnImageAndAFile) {
  Images t;
  // With an empty image, Load At returns false without asking for an address.
  EXPECT_FALSE(t.flash.LoadImageAt(t.File("block.bin", {1, 2})));
  EXPECT_TRUE(t.ui.proposedAddresses().empty());
  ASSERT_TRUE(t.flash.LoadImage(t.folder / "block.bin"));
  // A missing block file shows 1144 with its path, returns true and leaves the two bytes.
  EXPECT_TRUE(t.flash.LoadImageAt(t.folder / "missing.bin"));
  EXPECT_EQ(t.ui.boxTexts(), std::vector<std::string>{FormatMessage(1144, t.folder / "missing.bin")});
  EXPECT_EQ(t.flash.length(), 2);
  // The name "[Unspecified]" empties the image instead of loading a file.
  EXPECT_TRUE(t.flash.LoadImageAt("[Unspecified]"));
  EXPECT_EQ(t.flash.length(), 0);
}

TEST(MemoryImage, ChecksumQuestionIsAskedOnceWhileLoading) {
  Images t;
  // Loading these text records raises the checksum question.
  WriteFile(t.folder / "bad.hex", std::string(":0100000001FF\n:0100010002FF\n:00000001FF\n"));
  t.ui.Answer(BoxAnswer::Yes);
  // Yes loads the records as bytes {1, 2}; the question appears once although the file holds more
  // than one data record.
  ASSERT_TRUE(t.eeprom.LoadImage(t.folder / "bad.hex"));
  EXPECT_EQ(Bytes(t.eeprom), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(t.ui.boxTexts(), std::vector<std::string>{LookupMessage(1021)});
}

// The three ways out of the checksum question: Yes loads the records, No the text as binary,
// Cancel (the default) nothing at all: the image keeps what it held.
TEST(MemoryImage, ChecksumQuestionCancelLoadsNothing) {
  // No reads these two lines as raw bytes, newlines included.
  const std::string text = ":0100000001FF\n:00000001FF\n";
  struct Case {
    BoxAnswer answer;
    std::vector<uint8_t> bytes;
    bool renamed;
  };
  const Case cases[] = {
      {BoxAnswer::Yes, {1}, true},
      {BoxAnswer::No, std::vector<uint8_t>(text.begin(), text.end()), true},
      {BoxAnswer::Cancel, {7, 7}, false},
  };
  for (const Case& c : cases) {
    // The trace prints the answer's numeric value so a failure names its case.
    SCOPED_TRACE(static_cast<int>(c.answer));
    Images t;
    ASSERT_TRUE(t.eeprom.LoadImage(t.File("before.bin", {7, 7})));
    WriteFile(t.folder / "bad.hex", text);
    t.ui.Answer(c.answer);
    // LoadImage returns true for all three answers, Cancel included.
    EXPECT_TRUE(t.eeprom.LoadImage(t.folder / "bad.hex"));
    EXPECT_EQ(Bytes(t.eeprom), c.bytes);
    // Yes and No adopt bad.hex as the file name; Cancel keeps before.bin.
    EXPECT_EQ(t.eeprom.fileName() == t.folder / "bad.hex", c.renamed);
    // Each load shows one box, with Yes, No and Cancel buttons and Cancel as the default.
    ASSERT_EQ(t.ui.boxes().size(), 1u);
    EXPECT_EQ(t.ui.boxes()[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(t.ui.boxes()[0].defaultAnswer, BoxAnswer::Cancel);
  }
}

TEST(MemoryImage, UnreadableFileLeavesTheImageAsItWas) {
  Images t;
  ASSERT_TRUE(t.flash.LoadImage(t.File("a.bin", {1, 2})));
  // A missing file still returns true and leaves the bytes and name. It shows one box whose
  // caption is message 1016, with a Stop icon.
  EXPECT_TRUE(t.flash.LoadImage(t.folder / "missing.hex"));
  EXPECT_EQ(Bytes(t.flash), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(t.flash.fileName(), t.folder / "a.bin");
  ASSERT_EQ(t.ui.boxes().size(), 1u);
  EXPECT_EQ(t.ui.boxes()[0].caption, LookupMessage(1016));
  EXPECT_EQ(t.ui.boxes()[0].icon, BoxIcon::Stop);
}

}  // namespace
}  // namespace torvu

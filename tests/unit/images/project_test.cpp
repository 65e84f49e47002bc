/*
 * Tests ProjectSettings, ProjectMenu and RecentList against project files written into a temporary
 * folder. A project file is sectioned key=value text. The tests pin how it is read: leading
 * numbers, case-insensitive names, clamping to the settings dialog's ranges, and a required Flash
 * key. They pin how it is written: key order, LF line ends, later options only once set, and
 * foreign lines kept. Saving a project also saves its images, or asks names for them. ProjectMenu
 * ties opening, New and Close to the recent list and to the LoadMostRecent value of a
 * SettingsStore, where RecentList keeps its normalised paths.
 */
#include "images/project.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/messages.h"
#include "app/system_files.h"
#include "devices/device_catalogue.h"
#include "image_test_files.h"
#include "images/elf_file.h"
#include "images/memory_image.h"
#include "scripted_ui.h"

namespace torvu {
namespace {

using testing::ReadText;
using testing::ScriptedUserInterface;
using testing::TempFolder;
using testing::WriteFile;

// Bound the same way as the main window: the project gets the interface and both images, then each
// image is initialised.
struct Workbench {
  ScriptedUserInterface ui;
  ProjectSettings project;
  MemoryImage flash{false};
  MemoryImage eeprom{true};
  TempFolder folder;

  Workbench() {
    project.Bind(ui, flash, eeprom);
    flash.InitImage(ui, &project);
    eeprom.InitImage(ui, &project);
  }
};

// Options that differ from the defaults everywhere.
ProjectOptions Unusual() {
  // Setting these before a load shows which fields the load replaces.
  ProjectOptions o;
  o.flashInvert = o.polling = o.checkSign = o.noSynchronization = true;
  o.resetStrobeLength = 123;
  o.spiPeriod = 7;
  o.autoErase = o.autoEmptyCheck = o.autoFlashReload = o.autoFlashProgram = o.autoFlashVerify = true;
  o.autoEepromReload = o.autoEepromProgram = o.autoEepromVerify = true;
  o.autoIncrementFlash = o.autoIncrement = o.programFuse = o.programFuseBeforeAll = true;
  o.lockFuse.lockMode = 3;
  // Indexes 0 and 31 are the ends of the 32 fuse flags, and 0 and 15 the ends of the 16 boot-lock
  // flags, matching the Fuse0..Fuse31 and BootLock0..BootLock15 keys that a save writes.
  o.lockFuse.fuse[0] = o.lockFuse.fuse[13] = o.lockFuse.fuse[31] = true;
  o.lockFuse.bootLock[0] = o.lockFuse.bootLock[15] = true;
  o.autoIncAddressFlash = 0x1234;
  o.autoIncAddress = 77;
  o.serialFormatFlash = {.name = "dec6", .prefix = "SN ", .suffix = "/A"};  // the blank at the end is kept
  o.serialFormat = {.name = "le2", .prefix = {}, .suffix = {}};
  // FindByName gives a catalogue index, not the device number stored in the file.
  o.deviceIndex = FindByName("ATmega128/128A");
  o.delayByte = o.delayPage = o.delayByte2 = o.delayPage2 = true;
  o.delayByteValue = 3;
  o.delayPageValue = 40;
  o.delayByteValue2 = 5;
  o.delayPageValue2 = 60;
  o.keepEeprom = o.onlyIfDifferent = true;
  o.keepRanges = "eeprom:0x00-0x0F, flash:0x1F00-0x1FFF";
  o.keepSerialFlash = o.keepSerial = o.keepUnit = true;
  return o;
}

TEST(Project, FileWithOnlyTheFlashKey) {
  Workbench t;
  t.project.SetOptions(Unusual());
  // CRLF line ends are accepted; the file names no EEPROM image and sets no other key.
  WriteFile(t.folder / "p.qx2", std::string("[Files]\r\nFlash=[Unspecified]\r\n"));
  ASSERT_TRUE(t.project.LoadProject(t.folder / "p.qx2"));
  // Options the file leaves out take fallback values over Unusual(). These differ from a new
  // project's, whose file writes ResetStrobeLength=20 and delay values 15, 15, 10 and 10.
  const ProjectOptions& o = t.project.options();
  EXPECT_EQ(t.flash.length(), 0);
  EXPECT_EQ(t.eeprom.length(), 0);
  EXPECT_STREQ(DeviceAt(o.deviceIndex).name, "ATmega8/8A");
  EXPECT_EQ(o.resetStrobeLength, 400);
  EXPECT_EQ(o.spiPeriod, 4);
  EXPECT_EQ(o.delayByteValue, 0);
  EXPECT_EQ(o.delayPageValue, 0);
  EXPECT_EQ(o.delayByteValue2, 0);
  EXPECT_EQ(o.delayPageValue2, 0);
  EXPECT_FALSE(o.checkSign);
  EXPECT_EQ(o.lockFuse, LockFuseSettings{});
  // A successful load is unmodified, takes the file's name and shows no message.
  EXPECT_FALSE(t.project.modified());
  EXPECT_EQ(t.project.fileName(), t.folder / "p.qx2");
  EXPECT_TRUE(t.ui.texts().empty());
}

TEST(Project, FileWithoutFlashKeyIsRefused) {
  Workbench t;
  t.project.SetOptions(Unusual());
  // Other sections are present, but without the Flash key the file is refused.
  WriteFile(t.folder / "p.qx2", std::string("[Files]\nEeprom=a.eep\n[Settings]\nPolling=0\n[Device]\nDeviceNo=1\n"));
  // A file lacking the key and a file that does not exist are refused the same way.
  for (const std::string& path : {t.folder / "p.qx2", t.folder / "none.qx2"}) {
    t.ui.Clear();
    EXPECT_FALSE(t.project.LoadProject(path));
    // Each shows message 1024 with its path, keeps the options set before and leaves the project
    // unnamed.
    EXPECT_EQ(t.ui.boxTexts(), std::vector<std::string>{FormatMessage(1024, path)});
    EXPECT_EQ(t.project.options(), Unusual()) << "nothing has changed";
    EXPECT_EQ(t.project.fileName(), "[Unspecified]");
  }
}

TEST(Project, ValuesAreReadAsTheirLeadingNumbers) {
  Workbench t;
  // Section and key names match regardless of case.
  WriteFile(t.folder / "p.qx2", std::string("[files]\nFLASH=[Unspecified]\n[AutoProgram]\nLockMode=2x\nFuse13=7\n"
                                            "Fuse14=x\nBootLock3= 1\nAutoErase=-1\n[Device]\nDeviceNo=\n"));
  ASSERT_TRUE(t.project.LoadProject(t.folder / "p.qx2"));
  const ProjectOptions& o = t.project.options();
  // Each value is its leading integer: "2x" gives 2, "x" gives 0 and so false, " 1" skips the
  // blank, and a nonzero number such as 7 or -1 is true.
  EXPECT_EQ(o.lockFuse.lockMode, 2);
  EXPECT_TRUE(o.lockFuse.fuse[13]);
  EXPECT_FALSE(o.lockFuse.fuse[14]);
  EXPECT_TRUE(o.lockFuse.bootLock[3]);
  EXPECT_TRUE(o.autoErase);
  EXPECT_EQ(o.deviceIndex, FindByDeviceNo(0)) << "an empty number reads 0";
}

// An edited file can hold any number; a project takes only what the Project Settings dialog
// would accept, so no command waits for days and no delay code overflows.
TEST(Project, AbsurdNumbersAreBroughtIntoTheDialogsRanges) {
  struct Case {
    const char* key;
    const char* value;
    int32_t ProjectOptions::*field;
    int32_t expected;
  };
  // Out-of-range values, digits that overflow included, end at the nearest bound rather than
  // wrapping. "99999999999999999999" gives 1000 and "-5" gives 20 for ResetStrobeLength, "-3"
  // gives 0 and 2147483647 gives 7 for SPIPeriod, and "0" gives 3 for DelayPageValue.
  const Case cases[] = {
      {"ResetStrobeLength", "100000000", &ProjectOptions::resetStrobeLength, 1000},
      {"ResetStrobeLength", "-5", &ProjectOptions::resetStrobeLength, 20},
      {"ResetStrobeLength", "99999999999999999999", &ProjectOptions::resetStrobeLength, 1000},
      {"ResetStrobeLength", "120", &ProjectOptions::resetStrobeLength, 120},
      {"SPIPeriod", "-3", &ProjectOptions::spiPeriod, 0},
      {"SPIPeriod", "2147483647", &ProjectOptions::spiPeriod, 7},
      {"DelayByteValue", "99999999999", &ProjectOptions::delayByteValue, 36},
      {"DelayByteValue", "-2147483648", &ProjectOptions::delayByteValue, 0},
      {"DelayPageValue", "2000000000", &ProjectOptions::delayPageValue, 50},
      {"DelayPageValue", "0", &ProjectOptions::delayPageValue, 3},
      {"DelayByteValue2", "37", &ProjectOptions::delayByteValue2, 36},
      {"DelayPageValue2", "2000000000", &ProjectOptions::delayPageValue2, 1000},
      {"DelayPageValue2", "500", &ProjectOptions::delayPageValue2, 500},
      {"DelayPageValue2", "-1", &ProjectOptions::delayPageValue2, 0},
  };
  for (const Case& c : cases) {
    Workbench t;
    // Keys starting with "Delay" belong to [Delays] and the rest to [Settings]; rfind at position
    // 0 is a prefix test.
    const std::string section = std::string(c.key).rfind("Delay", 0) == 0 ? "Delays" : "Settings";
    WriteFile(t.folder / "p.qx2", "[Files]\nFlash=[Unspecified]\n[" + section + "]\n" + c.key + "=" + c.value + "\n");
    ASSERT_TRUE(t.project.LoadProject(t.folder / "p.qx2"));
    EXPECT_EQ(t.project.options().*c.field, c.expected) << c.key << "=" << c.value;
  }

  Workbench t;
  WriteFile(t.folder / "p.qx2", std::string("[Files]\nFlash=[Unspecified]\n[AutoProgram]\nLockMode=99\n"
                                            "AutoIncAddress=-7\n[Device]\nDeviceNo=-2147483648\n"));
  ASSERT_TRUE(t.project.LoadProject(t.folder / "p.qx2"));
  // LockMode 99 is cut to 3, and a device number matching no part gives index 0.
  EXPECT_EQ(t.project.options().lockFuse.lockMode, 3);
  EXPECT_EQ(t.project.options().deviceIndex, 0) << "an unknown part number gives the first part";
}

TEST(Project, SavedAndLoadedAgainGivesTheSameProject) {
  Workbench t;
  t.project.SetOptions(Unusual());
  // The extension is not checked: .torvu loads like .qx2, and saving clears the modified flag.
  ASSERT_TRUE(t.project.SaveProject(t.folder / "p.torvu"));
  EXPECT_FALSE(t.project.modified());
  // Resetting to a new project's options leaves only the load to bring back Unusual().
  t.project.SetOptions(NewProjectOptions());
  ASSERT_TRUE(t.project.LoadProject(t.folder / "p.torvu"));
  EXPECT_TRUE(t.project.options() == Unusual());
}

TEST(Project, PartsSharingANumberReopenAsTheFirst) {
  Workbench t;
  ProjectOptions o = t.project.options();
  o.deviceIndex = FindByName("ATmega324PA");
  t.project.SetOptions(o);
  ASSERT_TRUE(t.project.SaveProject(t.folder / "p.qx2"));
  ASSERT_TRUE(t.project.LoadProject(t.folder / "p.qx2"));
  // Only the device number is stored, and ATmega324PA shares it with ATmega324A, so loading picks
  // the catalogue's first part with that number.
  EXPECT_STREQ(DeviceAt(t.project.options().deviceIndex).name, "ATmega324A");
}

TEST(Project, NewFileHasEveryKeyInOrderAndImagesAreSaved) {
  Workbench t;
  const std::string hex = t.folder / "a.hex";
  WriteFile(hex, std::string(":0100000001FE\n:00000001FF\n"));
  ASSERT_TRUE(t.flash.LoadImage(hex));
  // Saving the project first saves the loaded flash image, rewriting a.hex with CRLF ends and
  // marking its byte Saved.
  ASSERT_TRUE(t.project.SaveProject(t.folder / "new.qx2"));
  EXPECT_EQ(ReadText(hex), ":0200000001FFFE\r\n:00000001FF\r\n") << "a.hex is written again (padded to a word)";
  EXPECT_EQ(t.flash.marks()[0], ImageMark::Saved);

  // The new file uses LF ends and writes its keys in this fixed order. The Keep and
  // OnlyIfDifferent keys are left out because none of them is set.
  std::string expected = "[Files]\nFlash=" + hex + "\nEeprom=[Unspecified]\nFlashInvert=0\n";
  expected += "[Settings]\nPolling=0\nCheckSign=0\nNoSynchronization=0\nResetStrobeLength=20\nSPIPeriod=4\n";
  expected += "[AutoProgram]\n";
  for (const char* key : {"AutoErase", "AutoEmptyCheck", "AutoFlashReload", "AutoFlashProgram", "AutoFlashVerify",
                          "AutoEepromReload", "AutoEepromProgram", "AutoEepromVerify", "AutoIncrementFlash",
                          "AutoIncrement", "ProgramFuse", "ProgramFuseBeforeAll", "LockMode"}) {
    expected += std::string(key) + "=0\n";
  }
  for (int i = 0; i < 32; ++i) expected += "Fuse" + std::to_string(i) + "=0\n";
  for (int i = 0; i < 16; ++i) expected += "BootLock" + std::to_string(i) + "=0\n";
  expected += "AutoIncAddressFlash=0\nAutoIncAddress=0\n";
  // DeviceNo holds the default part's number, not its catalogue index.
  expected += "[Device]\nDeviceNo=" + std::to_string(DeviceAt(kDefaultDevice).deviceNo) + "\n";
  expected += "[Delays]\nDelayByte=0\nDelayPage=0\nDelayByteValue=15\nDelayPageValue=15\n";
  expected += "DelayByte2=0\nDelayPage2=0\nDelayByteValue2=10\nDelayPageValue2=10\n";
  EXPECT_EQ(ReadText(t.folder / "new.qx2"), expected);
}

// The options a project gained later are written only when set: a project saved without them
// is the file it always was. Once a file has one, clearing it writes it off.
TEST(Project, LaterOptionsAreWrittenOnlyWhenSet) {
  Workbench t;
  ProjectOptions o = t.project.options();
  o.keepEeprom = o.onlyIfDifferent = true;
  o.keepRanges = "flash:0x1F00-0x1FFF";
  o.keepSerial = o.keepUnit = true;
  t.project.SetOptions(o);
  // The set options are written side by side, in this order.
  ASSERT_TRUE(t.project.SaveProject(t.folder / "p.qx2"));
  std::string text = ReadText(t.folder / "p.qx2");
  EXPECT_NE(text.find("KeepEeprom=1\nKeepRanges=flash:0x1F00-0x1FFF\nOnlyIfDifferent=1\nKeepSerial=1\nKeepUnit=1\n"),
            std::string::npos) << text;
  // KeepSerialFlash stays false, so it is absent from the file.
  EXPECT_EQ(text.find("KeepSerialFlash"), std::string::npos) << "an option not set is not written";

  o.keepEeprom = o.onlyIfDifferent = o.keepSerial = o.keepUnit = false;
  o.keepRanges.clear();
  t.project.SetOptions(o);
  // Saved into the same file again, the cleared options are written as 0 and an empty range,
  // because the file already holds them.
  ASSERT_TRUE(t.project.SaveProject(t.folder / "p.qx2"));
  text = ReadText(t.folder / "p.qx2");
  EXPECT_NE(text.find("KeepEeprom=0\nKeepRanges=\nOnlyIfDifferent=0\nKeepSerial=0\nKeepUnit=0\n"), std::string::npos) << text;
  t.project.SetOptions(Unusual());
  // Loading those zeros and the empty range clears what Unusual() had set.
  ASSERT_TRUE(t.project.LoadProject(t.folder / "p.qx2"));
  EXPECT_FALSE(t.project.options().keepEeprom);
  EXPECT_TRUE(t.project.options().keepRanges.empty());
  EXPECT_FALSE(t.project.options().onlyIfDifferent);
  EXPECT_FALSE(t.project.options().keepSerialFlash || t.project.options().keepSerial || t.project.options().keepUnit);
}

TEST(Project, SavingIntoAnExistingFileKeepsItsOtherLines) {
  Workbench t;
  // The file holds a comment line, a lowercase "flash" key, an unknown key and an unknown section.
  WriteFile(t.folder / "p.qx2", std::string("; my notes\n[Files]\nflash=old.hex\nComment=keep\n[Extra]\nx=1\n"));
  ASSERT_TRUE(t.project.SaveProject(t.folder / "p.qx2"));
  const std::string text = ReadText(t.folder / "p.qx2");
  // The existing key is rewritten in place as "Flash", the unknown key stays after it, and Eeprom
  // follows the section's old lines. rfind at 0 checks the file's start.
  EXPECT_EQ(text.rfind("; my notes\n[Files]\nFlash=[Unspecified]\nComment=keep\nEeprom=[Unspecified]\n", 0), 0u) << text;
  // The unknown section survives the save.
  EXPECT_NE(text.find("[Extra]\nx=1\n"), std::string::npos);
}

TEST(Project, UnnamedImageIsAskedForAndFailedWriteKeepsTheProjectModified) {
  Workbench t;
  // Four bytes with no file name make the project modified.
  t.eeprom.PrepareForRead(4);
  ASSERT_TRUE(t.project.modified());
  // The save asks for the EEPROM file name first, and the image keeps that name even though the
  // project write then fails.
  t.ui.AnswerFileName(t.folder / "read.eep");
  ASSERT_FALSE(t.project.SaveProject(t.folder / "no/folder/p.qx2"));
  EXPECT_EQ(t.eeprom.fileName(), t.folder / "read.eep");
  EXPECT_EQ(t.ui.boxTexts(), std::vector<std::string>{LookupMessage(1015)});
  ASSERT_EQ(t.ui.boxes().size(), 1u);
  // The box detail quotes the path and the system's reason.
  EXPECT_EQ(t.ui.boxes()[0].detail, "'" + (t.folder / "no/folder/p.qx2") + "': No such file or directory");
  // The failed write leaves the project modified.
  EXPECT_TRUE(t.project.modified());
}

TEST(Project, NewKeepsTheImagesAndCloseEmptiesThem) {
  Workbench t;
  // The settings store and the recent list live in torvu.ini inside the test folder.
  SettingsStore store(t.folder / "torvu.ini");
  RecentList recent(&store);
  ProjectMenu menu(t.project, t.flash, t.eeprom, recent, &store);
  WriteFile(t.folder / "f.bin", std::string("\x01\x02", 2));
  WriteFile(t.folder / "p.qx2", "[Files]\nFlash=" + t.folder / "f.bin" + "\n[Settings]\nPolling=1\n");
  // Opening sets LoadMostRecent to 1 and puts the project first in the recent list.
  ASSERT_TRUE(menu.OpenPath(t.folder / "p.qx2"));
  EXPECT_EQ(store.ReadLoadMostRecent(), 1);
  EXPECT_EQ(recent.entries()[0], t.folder / "p.qx2");
  EXPECT_TRUE(t.project.options().polling);

  // New clears the project name and options but keeps both images, and LoadMostRecent becomes 0.
  menu.New();
  EXPECT_EQ(t.project.fileName(), "[Unspecified]");
  EXPECT_FALSE(t.project.options().polling);
  EXPECT_EQ(t.flash.length(), 2);
  EXPECT_EQ(t.flash.fileName(), t.folder / "f.bin");
  EXPECT_EQ(store.ReadLoadMostRecent(), 0);

  // kFirstRecentCommand selects the first recent entry, which reopens p.qx2.
  ASSERT_TRUE(menu.OpenRecent(kFirstRecentCommand));
  EXPECT_TRUE(t.project.options().polling);
  // Close empties the images as well as the project name.
  menu.Close();
  EXPECT_EQ(t.flash.length(), 0);
  EXPECT_EQ(t.project.fileName(), "[Unspecified]");
  EXPECT_EQ(store.ReadLoadMostRecent(), 0);
}

TEST(Project, ReloadReadsTheFileAgain) {
  Workbench t;
  WriteFile(t.folder / "p.qx2", std::string("[Files]\nFlash=[Unspecified]\n[Settings]\nSPIPeriod=2\n"));
  ASSERT_TRUE(t.project.LoadProject(t.folder / "p.qx2"));
  ProjectOptions o = t.project.options();
  o.spiPeriod = 6;
  t.project.SetOptions(o);
  EXPECT_TRUE(t.project.modified());
  // Reload drops the unsaved SPIPeriod of 6, reads 2 from the file again and clears the modified
  // flag.
  ASSERT_TRUE(t.project.ReloadProject());
  EXPECT_EQ(t.project.options().spiPeriod, 2);
  EXPECT_FALSE(t.project.modified());
}

TEST(Project, AnElfFileServesBothImagesAndIsNeverWrittenBack) {
  if (!ElfFilesSupported()) GTEST_SKIP() << "this build reads no ELF files";
  Workbench t;
  const std::string elf = t.folder / "firmware.elf";
  // Works on a copy of the fixture so its bytes can be compared before and after the save.
  WriteFile(elf, testing::ReadBytes(testing::FixturePath("elf_atmega16.elf")));
  const std::string original = ReadText(elf);
  // Both keys name the same ELF file.
  WriteFile(t.folder / "p.qx2", "[Files]\r\nFlash=" + elf + "\r\nEeprom=" + elf + "\r\n");
  ASSERT_TRUE(t.project.LoadProject(t.folder / "p.qx2"));
  EXPECT_EQ(t.flash.fileName(), elf);
  EXPECT_EQ(t.eeprom.fileName(), elf);
  EXPECT_EQ(t.eeprom.data().size(), 5u) << "the avr-gcc fixture's five EEPROM bytes";
  EXPECT_GT(t.flash.data().size(), 100u);
  // Saving the project leaves the file as the compiler wrote it and names it again.
  ASSERT_TRUE(t.project.SaveProject(t.folder / "p.qx2"));
  // The ELF file's bytes are unchanged, and the Eeprom key still names it.
  EXPECT_EQ(ReadText(elf), original);
  EXPECT_NE(ReadText(t.folder / "p.qx2").find("Eeprom=" + elf), std::string::npos);
  // Neither image needed a save dialog.
  EXPECT_TRUE(t.ui.fileRequests().empty()) << "no image had to be given a new file";
}

TEST(RecentList, MovesToTheTopAndDropsTheOldest) {
  TempFolder folder;
  SettingsStore store(folder / "torvu.ini");
  RecentList recent(&store);
  int rebuilt = 0;
  recent.AddListener([&rebuilt] { ++rebuilt; });
  // Loading an empty list notifies once and yields one disabled placeholder item.
  recent.LoadRecentList();
  EXPECT_EQ(rebuilt, 1);
  ASSERT_EQ(recent.MenuItems().size(), 1u);
  EXPECT_EQ(recent.MenuItems()[0].command, kRecentPlaceholderCommand);
  EXPECT_FALSE(recent.MenuItems()[0].enabled);

  // The list keeps absolute paths: "/p/1.qx2" as it is here, "Z:\\p\\1.qx2" under Wine.
  const auto kept = [](const std::string& path) {
    // absolute followed by lexically_normal gives the form in which the list stores a path.
    return Utf8FromPath(std::filesystem::absolute(PathFromUtf8(path)).lexically_normal());
  };
  for (int i = 1; i <= 8; ++i) recent.AddRecent("/p/" + std::to_string(i) + ".qx2");
  // Matching ignores case: /P/3.QX2 replaces /p/3.qx2 and moves to the top with the new spelling.
  recent.AddRecent("/P/3.QX2");  // already there: moves to the top
  std::array<std::string, kRecentCount> expected = {kept("/P/3.QX2"), kept("/p/8.qx2"), kept("/p/7.qx2"),
                                                    kept("/p/6.qx2"), kept("/p/5.qx2"), kept("/p/4.qx2"),
                                                    kept("/p/2.qx2"), kept("/p/1.qx2")};
  EXPECT_EQ(recent.entries(), expected);
  recent.AddRecent("/p/9.qx2");  // a ninth drops the oldest
  // The name "[Unspecified]" is not added.
  recent.AddRecent("[Unspecified]");
  expected = {kept("/p/9.qx2"), kept("/P/3.QX2"), kept("/p/8.qx2"), kept("/p/7.qx2"),
              kept("/p/6.qx2"), kept("/p/5.qx2"), kept("/p/4.qx2"), kept("/p/2.qx2")};
  EXPECT_EQ(recent.entries(), expected);
  // The load gives 1; the eleven AddRecent calls give 10, so one of those calls notifies no
  // listener.
  EXPECT_EQ(rebuilt, 1 + 10);

  // A second list reading the same store sees the same entries.
  RecentList again(&store);
  again.LoadRecentList();
  EXPECT_EQ(again.entries(), expected) << "kept in the settings store";
  const std::vector<RecentMenuItem> items = again.MenuItems();
  // There is one item per entry, with command kFirstRecentCommand + i in list order and the path
  // as its text.
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0].command, kFirstRecentCommand);
  EXPECT_EQ(items[7].command, kFirstRecentCommand + 7);
  EXPECT_EQ(items[1].text, kept("/P/3.QX2"));
}

TEST(RecentList, MenuStopsAtTheFirstEmptyPlace) {
  TempFolder folder;
  // The second place holds "[Unspecified]", an empty place between two paths.
  WriteFile(folder / "torvu.ini", std::string("[Recent]\nProject1=/a.qx2\nProject2=[Unspecified]\nProject3=/c.qx2\n"));
  SettingsStore store(folder / "torvu.ini");
  RecentList recent(&store);
  recent.LoadRecentList();
  // The menu ends at the first empty place, so only /a.qx2 appears.
  ASSERT_EQ(recent.MenuItems().size(), 1u);
  EXPECT_EQ(recent.MenuItems()[0].text, "/a.qx2");
  // PathOf still finds places after the gap, and the empty place yields no value.
  EXPECT_EQ(recent.PathOf(kFirstRecentCommand + 2), "/c.qx2");
  EXPECT_FALSE(recent.PathOf(kFirstRecentCommand + 1).has_value());
}

}  // namespace
}  // namespace torvu

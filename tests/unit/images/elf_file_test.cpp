/*
 * Tests the ELF reader ParseElf and its use through ReadImageFile, WriteImageFile and MemoryImage.
 * The fixture elf_atmega16.elf is compared with the Intel HEX images avr-objcopy made from it,
 * which ParseIntelHex turns back into bytes. WithSegmentField and WithMachine patch one field of
 * the fixture in memory, so each refusal is tested on an otherwise valid file. The tests check
 * that memories are taken by physical address, that cut, foreign or misplaced files are refused
 * with a reason in the problem string, and that a file read as ELF is never written over.
 */
#include "images/elf_file.h"
#include "images/image_files.h"
#include "images/hex_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_test_files.h"
#include "images/memory_image.h"
#include "scripted_ui.h"

namespace torvu {
namespace {

using testing::FixturePath;
using testing::ReadBytes;
using testing::ReadText;
using testing::ScriptedUserInterface;
using testing::TempFolder;
using testing::WriteFile;

// The image avr-objcopy took out of the fixture.
std::vector<uint8_t> ObjcopyImage(const char* hexFile) {
  ScriptedUserInterface ui;
  const std::optional<ImageBytes> image = ParseIntelHex(ReadText(FixturePath(hexFile)), ui);
  EXPECT_TRUE(image.has_value()) << hexFile;
  // A failed parse is already recorded by EXPECT_TRUE; returning an empty vector then makes the
  // caller's comparison fail instead of dereferencing an empty optional.
  return image ? std::vector<uint8_t>(image->begin(), image->end()) : std::vector<uint8_t>{};
}

// The fixture with one field of the program header of the segment at physical address
// `address` changed: `field` is its offset in an ELF32 program header entry.
std::vector<uint8_t> WithSegmentField(uint32_t address, size_t field, uint32_t value) {
  std::vector<uint8_t> file = ReadBytes(FixturePath("elf_atmega16.elf"));
  uint32_t phoff = 0;
  uint16_t entry = 0, count = 0;
  // ELF32 header fields: e_phoff at 28, e_phentsize at 42, e_phnum at 44. memcpy takes the bytes
  // in host order, so the values are right only where host and file byte order agree.
  std::memcpy(&phoff, &file[28], 4);
  std::memcpy(&entry, &file[42], 2);
  std::memcpy(&count, &file[44], 2);
  for (uint16_t i = 0; i < count; ++i) {
    // Entry i starts at phoff + i * entry bytes; its p_paddr is at offset 12 of the ELF32 entry.
    uint8_t* header = &file[phoff + i * entry];
    uint32_t paddr = 0;
    std::memcpy(&paddr, header + 12, 4);
    // Every entry with the matching physical address is patched, not only the first one.
    if (paddr == address) std::memcpy(header + field, &value, 4);
  }
  return file;
}
// Offsets of p_type, p_paddr and p_filesz in an ELF32 program header entry; a p_type of 0 marks an
// unused entry, which is how no-eeprom.elf loses its EEPROM.
constexpr size_t kType = 0, kPaddr = 12, kFilesz = 16;

// The fixture as if built for the processor `machine` (e_machine, at offset 18).
std::vector<uint8_t> WithMachine(uint16_t machine) {
  std::vector<uint8_t> file = ReadBytes(FixturePath("elf_atmega16.elf"));
  std::memcpy(&file[18], &machine, 2);
  return file;
}

TEST(ParseElf, TakesEachMemoryByPhysicalAddress) {
  const std::vector<uint8_t> file = ReadBytes(FixturePath("elf_atmega16.elf"));
  std::string problem;
  // On failure ParseElf leaves its reason in `problem`, which the assertion prints.
  const std::optional<ElfContents> elf = ParseElf(file, problem);
  ASSERT_TRUE(elf.has_value()) << problem;
  EXPECT_TRUE(elf->hasFlash);
  EXPECT_EQ(elf->flash, ObjcopyImage("elf_atmega16_flash.hex")) << "the Flash with the initial data after the code";
  EXPECT_TRUE(elf->hasEeprom);
  EXPECT_EQ(elf->eeprom, ObjcopyImage("elf_atmega16_eeprom.hex"));
  // Fuses, lock and signature come from their own segments alongside Flash and EEPROM.
  EXPECT_EQ(elf->fuses, (std::vector<uint8_t>{0xE4, 0xD9}));
  EXPECT_EQ(elf->lock, 0xCE);
  EXPECT_EQ(elf->signature, (std::array<uint8_t, 3>{0x1E, 0x94, 0x03})) << "as the part answers it";
}

TEST(ParseElf, RefusesWhatNoMemoryCanTake) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* problem;
  };
  const std::vector<uint8_t> text = {'S', '1', '0', '3'};
  // 0x810000 is the physical address of the EEPROM segment, which the messages call segment 2.
  // Moving Flash segment 0 to 0x7FFFF0 leaves 16 bytes below 8 MiB, fewer than it holds, so it is
  // refused.
  const Case cases[] = {
      {"no ELF file", text, "not an ELF file"},
      {"empty", {}, "not an ELF file"},
      {"Flash segment across 8 MiB", WithSegmentField(0, kPaddr, 0x7FFFF0),
       "segment 0 at 0x7FFFF0 runs past the end of its memory"},
      {"EEPROM segment across its window", WithSegmentField(0x810000, kPaddr, 0x81FFFF),
       "segment 2 at 0x81FFFF runs past the end of its memory"},
      {"segment longer than the file", WithSegmentField(0x810000, kFilesz, 0x100000),
       "segment 2 runs past the end of the file"},
      {"built for ARM", WithMachine(40), "it is built for another processor (ELF machine 40), not for AVR"},
      {"built for x86-64", WithMachine(62), "it is built for another processor (ELF machine 62), not for AVR"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseElf(c.file, problem).has_value()) << c.name;
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

TEST(ParseElf, ACutFileIsRefusedOrReadWhole) {
  // Cut anywhere: the reader refuses the file or, once every segment is in, reads what the
  // whole file holds; it never reads past the bytes it was given (the sanitizers watch).
  const std::vector<uint8_t> file = ReadBytes(FixturePath("elf_atmega16.elf"));
  std::string problem;
  const std::optional<ElfContents> whole = ParseElf(file, problem);
  ASSERT_TRUE(whole.has_value());
  // Every prefix from zero bytes up to one short of the whole file is tried, so each header and
  // segment boundary is cut once.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    problem.clear();
    const std::optional<ElfContents> elf = ParseElf(part, problem);
    // A refusal must always come with a reason.
    if (!elf) {
      EXPECT_FALSE(problem.empty()) << "cut at " << cut;
      continue;
    }
    // A prefix that parses must give the same memories as the whole file.
    EXPECT_EQ(elf->flash, whole->flash) << "cut at " << cut;
    EXPECT_EQ(elf->eeprom, whole->eeprom) << "cut at " << cut;
  }
}

// ReadImageFile knows an ELF file by its .elf name or, for "firmware", by its first bytes. It
// returns only the memory asked for, together with the signature the file holds.
TEST(ElfFiles, EachImageTakesItsOwnBytes) {
  TempFolder folder;
  const std::vector<uint8_t> file = ReadBytes(FixturePath("elf_atmega16.elf"));
  WriteFile(folder / "a.elf", file);
  WriteFile(folder / "firmware", file);  // known by its first bytes
  WriteFile(folder / "no-eeprom.elf", WithSegmentField(0x810000, kType, 0));
  struct Case {
    const char* name;
    ImageMemory memory;
    std::vector<uint8_t> image;  // empty: refused
    const char* box;
  };
  const std::vector<uint8_t> flash = ObjcopyImage("elf_atmega16_flash.hex");
  const std::vector<uint8_t> eeprom = ObjcopyImage("elf_atmega16_eeprom.hex");
  const Case cases[] = {
      {"a.elf", ImageMemory::Flash, flash, ""},
      {"a.elf", ImageMemory::Eeprom, eeprom, ""},
      {"firmware", ImageMemory::Eeprom, eeprom, ""},
      {"no-eeprom.elf", ImageMemory::Flash, flash, ""},
      {"no-eeprom.elf", ImageMemory::Eeprom, {}, "it holds no EEPROM bytes"},
  };
  for (const Case& c : cases) {
    ScriptedUserInterface ui;
    const ImageFileData data = ReadImageFile(folder / c.name, ui, c.memory);
    if (c.image.empty()) {
      EXPECT_EQ(data.outcome, ReadOutcome::Refused) << c.name;
      ASSERT_EQ(ui.boxTexts().size(), 1u) << c.name;
      // The refusal box joins a fixed prefix, the quoted path and the reason.
      EXPECT_EQ(ui.boxTexts()[0], "Cannot load '" + folder / c.name + "': " + c.box);
      continue;
    }
    EXPECT_EQ(data.outcome, ReadOutcome::Read) << c.name;
    EXPECT_EQ(data.format, ImageFileFormat::Elf) << c.name;
    EXPECT_EQ(data.bytes, c.image) << c.name;
    EXPECT_EQ(data.signature, (std::array<uint8_t, 3>{0x1E, 0x94, 0x03})) << c.name;
    // A successful ELF read shows the user no text at all.
    EXPECT_TRUE(ui.texts().empty()) << c.name;
  }
}

TEST(ElfFiles, NamedAsHexOrBinaryTheyStayWhatTheNameSays) {
  // The formats that were there before keep their rule: ".bin" is binary, and ".hex" that is
  // no HEX text is taken as binary.
  TempFolder folder;
  const std::vector<uint8_t> file = ReadBytes(FixturePath("elf_atmega16.elf"));
  for (const char* name : {"x.bin", "x.hex"}) {
    WriteFile(folder / name, file);
    ScriptedUserInterface ui;
    const ImageFileData data = ReadImageFile(folder / name, ui);
    // The name wins over the ELF magic: the whole file comes back unchanged as binary bytes.
    EXPECT_EQ(data.format, ImageFileFormat::Binary) << name;
    EXPECT_EQ(data.bytes, file) << name;
  }
}

TEST(ElfFiles, AnImageFromAnElfFileIsNeverSavedOverIt) {
  TempFolder folder;
  const std::vector<uint8_t> file = ReadBytes(FixturePath("elf_atmega16.elf"));
  WriteFile(folder / "a.elf", file);
  ScriptedUserInterface ui;
  MemoryImage image(false);
  image.InitImage(ui, nullptr);
  ASSERT_TRUE(image.LoadImage(folder / "a.elf"));
  // MemoryImage records that its bytes came from an ELF file and keeps the signature the file
  // held.
  EXPECT_TRUE(image.loadedFromElf());
  EXPECT_EQ(image.fileSignature(), (std::array<uint8_t, 3>{0x1E, 0x94, 0x03}));
  // Save asks for a new name instead; cancelled, nothing is written.
  ui.AnswerFileName(std::nullopt);
  image.SaveCommand();
  // Exactly one file-name request shows that Save took the path of asking for a new name.
  EXPECT_EQ(ui.fileRequests().size(), 1u);
  EXPECT_TRUE(ReadBytes(folder / "a.elf") == file);
  // Written by name, an ELF file is refused.
  ScriptedUserInterface writer;
  EXPECT_FALSE(WriteImageFile(folder / "a.elf", image.data(), writer));
  EXPECT_TRUE(ReadBytes(folder / "a.elf") == file);
  ASSERT_EQ(writer.boxes().size(), 1u);
  // The refusal is a single box whose detail names the file.
  EXPECT_EQ(writer.boxes()[0].detail, "'" + folder / "a.elf" + "': ELF files are read, never written");
}

}  // namespace
}  // namespace torvu

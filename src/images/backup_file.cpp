/*
 * Saves a part's memories, identity and lock and fuse bits as a zip archive, and reads them back
 * with checks. WriteBackupFile puts a manifest INI first, holding the part, signature, time and
 * board serial, plus one section per memory with its file, size and SHA-256. Each memory is stored
 * as an Intel HEX entry, and the lock and fuse bits follow as sections written by hand.
 * ReadBackupFile unzips the archive, checks the format and version, rebuilds each listed memory to
 * its full size and compares its hash.
 */
#include "images/backup_file.h"

#include <cstdio>
#include <utility>

#include "app/sha256.h"
#include "images/hex_file.h"
#include "images/zip_archive.h"

namespace torvu {

namespace {

constexpr const char* kMain = "Backup";
constexpr const char* kLockFuse = "Lock and fuse bits";
constexpr const char* kFuseBits = "Fuse bits";
constexpr const char* kBootLockBits = "Boot lock bits";

// Two uppercase digits per byte with one space between bytes: {0x0A, 0xFF} gives "0A FF", and an
// empty vector gives an empty string.
std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X", b);
    if (!text.empty()) text += ' ';
    text += two;
  }
  return text;
}

// "1E 93 07" -> bytes; nothing for anything but whole hexadecimal bytes between blanks.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  size_t i = 0;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // Blanks are skipped wherever they stand, so "1E93" also reads as two bytes; empty text gives an
  // empty vector, not nothing.
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // A lone last digit, as in "1E9", fails the whole text.
    if (i + 1 >= text.size() || digit(text[i]) < 0 || digit(text[i + 1]) < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    i += 2;
  }
  return bytes;
}

// The NAME=VALUE lines of one section, in order (the INI engine finds keys by name; the bits
// are listed, whatever their names).
std::vector<std::pair<std::string, std::string>> SectionLines(std::string_view text, std::string_view section) {
  std::vector<std::pair<std::string, std::string>> lines;
  bool inside = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Every section header switches the state, and only the exact header of the requested section
    // turns it on.
    if (!line.empty() && line.front() == '[') {
      inside = line == "[" + std::string(section) + "]";
      continue;
    }
    const size_t eq = line.find('=');
    // Lines starting with ';' and lines without '=' are skipped; the value is everything after the
    // first '='.
    if (!inside || line.empty() || line.front() == ';' || eq == std::string::npos) continue;
    lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return lines;
}

// A HEX reader that asks nothing: a record with a wrong checksum makes the entry no HEX (the
// archive's CRC-32 and the manifest's SHA-256 have already vouched for every byte).
class SilentUserInterface final : public UserInterface {
 public:
  // Every question is refused: message boxes answer Cancel, and the file and address dialogs give
  // nothing.
  void SetStatus(const std::string&) override {}
  BoxAnswer ShowMessageBox(const MessageBoxRequest&) override { return BoxAnswer::Cancel; }
  std::optional<std::string> AskFileName(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string&) override { return std::nullopt; }
};

}  // namespace

// Formats the time in UTC, so 0 gives 1970-01-01T00:00:00Z; the Windows gmtime_s takes the tm
// first, while gmtime_r takes it last.
std::string IsoTime(std::time_t time) {
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &time);
#else
  gmtime_r(&time, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string WriteBackupFile(const BackupContents& contents) {
  IniFile manifest;
  manifest.SetString(kMain, "Format", kBackupFormatName);
  manifest.SetInt(kMain, "Version", kBackupFormatVersion);
  manifest.SetString(kMain, "Part", contents.part);
  if (contents.signature) {
    const auto& s = *contents.signature;
    // The signature's ints are narrowed to bytes before they are formatted.
    manifest.SetString(kMain, "Signature",
                       HexBytes({static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2])}));
  }
  manifest.SetString(kMain, "Time", IsoTime(contents.time));
  manifest.SetString(kMain, "BoardSerial", contents.boardSerial);
  // PageSize and Calibration are left out when empty; the reader's defaults, 0 and an empty
  // vector, restore them.
  if (contents.pageSize > 0) manifest.SetInt(kMain, "PageSize", contents.pageSize);
  if (!contents.calibration.empty()) manifest.SetString(kMain, "Calibration", HexBytes(contents.calibration));

  std::vector<ZipEntry> entries;
  std::string memories;
  for (const BackupMemory& memory : contents.memories) {
    // Names are joined by single spaces, which is also how the reader splits them again.
    if (!memories.empty()) memories += ' ';
    memories += memory.name;
    const std::string section = "Memory " + memory.name;
    manifest.SetString(section, "File", memory.name + ".hex");
    manifest.SetInt(section, "Size", static_cast<int>(memory.bytes.size()));
    // The hash covers exactly Size bytes, which are the same bytes the reader rebuilds by padding.
    manifest.SetString(section, "SHA256", Sha256Hex(memory.bytes));
    entries.push_back({memory.name + ".hex", WriteIntelHex(memory.bytes)});
  }
  manifest.SetString(kMain, "Memories", memories);
  // The IniFile text is taken before the lock and fuse part. That part is appended as plain text
  // so the bit lists keep their order and names.
  std::string text = manifest.Text();
  if (contents.lockFuse) {
    const BackupContents::LockFuse& bits = *contents.lockFuse;
    IniFile lockFuse;
    lockFuse.SetInt(kLockFuse, "LockMode", bits.lockMode);
    lockFuse.SetString(kLockFuse, "FuseBytes", HexBytes(bits.fuseBytes));
    text += lockFuse.Text();
    // Each bit as it reads in the part: 0 programmed, 1 unprogrammed.
    for (const auto& [section, list] : {std::pair{kFuseBits, &bits.fuses}, std::pair{kBootLockBits, &bits.bootLock}}) {
      text += std::string("[") + section + "]\r\n";
      for (const BackupBit& bit : *list) text += bit.name + "=" + (bit.programmed ? "0" : "1") + "\r\n";
    }
  }
  // The manifest goes first among the entries, ahead of the memory files.
  entries.insert(entries.begin(), ZipEntry{kManifestName, text});
  return WriteZip(entries, contents.time);
}

std::optional<BackupContents> ReadBackupFile(std::string_view archive, std::string& problem) {
  // Every failure after the zip has been read leaves its reason in problem and returns nothing.
  const auto fail = [&problem](std::string why) -> std::optional<BackupContents> {
    problem = std::move(why);
    return std::nullopt;
  };
  const std::optional<std::vector<ZipEntry>> entries = ReadZip(archive, problem);
  if (!entries) return std::nullopt;
  const auto find = [&entries](const std::string& name) -> const ZipEntry* {
    for (const ZipEntry& entry : *entries) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  };
  const ZipEntry* manifestEntry = find(kManifestName);
  if (manifestEntry == nullptr) return fail(std::string("no ") + kManifestName + ": not a backup of a part");
  IniFile manifest;
  manifest.Parse(manifestEntry->data);
  if (manifest.GetString(kMain, "Format", "") != kBackupFormatName) {
    return fail(std::string(kManifestName) + " names no \"" + kBackupFormatName + "\" format");
  }
  const int version = manifest.GetInt(kMain, "Version", 0);
  // A missing Version defaults to 0 and fails here.
  if (version < 1 || version > kBackupFormatVersion) {
    return fail("format version " + std::to_string(version) + " (this program reads version " +
                std::to_string(kBackupFormatVersion) + ")");
  }

  BackupContents contents;
  contents.part = manifest.GetString(kMain, "Part", "");
  if (contents.part.empty()) return fail("the manifest names no part");
  if (const auto signature = manifest.Find(kMain, "Signature")) {
    const auto bytes = ParseHexBytes(*signature);
    // The signature is optional, but when present it must be exactly three bytes; empty text
    // parses to no bytes and fails.
    if (!bytes || bytes->size() != 3) return fail("the manifest's signature is not three bytes");
    contents.signature = std::array<int, 3>{(*bytes)[0], (*bytes)[1], (*bytes)[2]};
  }
  contents.boardSerial = manifest.GetString(kMain, "BoardSerial", "");
  contents.pageSize = manifest.GetInt(kMain, "PageSize", 0);
  // A Calibration that does not parse is dropped without an error instead of failing the read.
  if (const auto calibration = ParseHexBytes(manifest.GetString(kMain, "Calibration", ""))) contents.calibration = *calibration;

  const std::string names = manifest.GetString(kMain, "Memories", "");
  SilentUserInterface silent;
  size_t at = 0;
  // Splits the Memories list on single spaces; a double space gives an empty name, which is
  // skipped.
  while (at < names.size()) {
    size_t end = names.find(' ', at);
    if (end == std::string::npos) end = names.size();
    BackupMemory memory{names.substr(at, end - at), {}};
    at = end + 1;
    if (memory.name.empty()) continue;
    const std::string section = "Memory " + memory.name;
    const std::string file = manifest.GetString(section, "File", memory.name + ".hex");
    // -1 marks a missing Size, which fails below once the file has been found.
    const int size = manifest.GetInt(section, "Size", -1);
    const ZipEntry* entry = find(file);
    if (entry == nullptr) return fail("the archive holds no " + file);
    if (size < 0) return fail(file + ": the manifest gives no size");
    const std::optional<ImageBytes> bytes = ParseIntelHex(entry->data, silent);
    if (!bytes) return fail(file + ": not an Intel HEX file");
    // Shorter data is padded with FF: a Size of 1024 and a HEX covering 1000 bytes gets 24 FF
    // bytes before hashing.
    if (bytes->size() > static_cast<size_t>(size)) return fail(file + ": longer than the size the manifest gives");
    memory.bytes.assign(bytes->begin(), bytes->end());
    // A HEX tool may leave out the erased bytes at the end.
    memory.bytes.resize(static_cast<size_t>(size), 0xFF);
    // A missing SHA256 compares as an empty string and fails.
    if (Sha256Hex(memory.bytes) != manifest.GetString(section, "SHA256", "")) {
      return fail(file + ": its bytes do not match the SHA-256 of the manifest");
    }
    contents.memories.push_back(std::move(memory));
  }

  // The LockMode key alone decides whether the backup has lock and fuse bits.
  if (manifest.Find(kLockFuse, "LockMode")) {
    BackupContents::LockFuse bits;
    bits.lockMode = manifest.GetInt(kLockFuse, "LockMode", 0);
    // FuseBytes that do not parse leave the vector empty.
    if (const auto bytes = ParseHexBytes(manifest.GetString(kLockFuse, "FuseBytes", ""))) bits.fuseBytes = *bytes;
    for (const auto& [section, list] : {std::pair{kFuseBits, &bits.fuses}, std::pair{kBootLockBits, &bits.bootLock}}) {
      // The bit lists are read from the raw manifest text, because the INI lookup needs to know
      // the key names in advance.
      for (const auto& [name, value] : SectionLines(manifestEntry->data, section)) {
        // "0" means programmed, as WriteBackupFile wrote it.
        if (value != "0" && value != "1") return fail("bit " + name + " is neither 0 nor 1");
        list->push_back({name, value == "0"});
      }
    }
    contents.lockFuse = std::move(bits);
  }
  return contents;
}

}  // namespace torvu

/*
 * Reads a whole part into a backup archive, programs a part back from such an archive, and names,
 * takes and prunes the backups made before a chip erase. BackupPart and BackupBeforeErase read the
 * board serial and then call TakeBackup, which reads the identity in one connection, reads each
 * memory into OwnImages, reads the lock and fuse bits, then writes the file atomically and reads
 * it back. RestorePart checks the file, the part and the sizes before touching the board, then
 * erases, programs and verifies each memory, and writes the lock and fuse bits last.
 * BeforeEraseName, IsBeforeEraseName and PruneBackups share one name shape, so pruning removes
 * only files of that shape.
 */
#include "operations/backup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/atomic_file.h"
#include "app/fuse_texts.h"
#include "app/message_ids.h"
#include "app/messages.h"
#include "app/system_files.h"
#include "app/user_interface.h"
#include "link/instructions.h"
#include "link/parts/at45.h"
#include "operations/device_check.h"
#include "operations/lock_fuse_ops.h"
#include "operations/part_driver.h"
#include "operations/program_read_verify.h"

namespace torvu {

namespace {

// The calibration bytes need this long after connecting before the first is read.
constexpr int kCalibrationWait = 40;

// One memory of a backup: its name in the file and the image it is read into.
struct MemoryPlace {
  // The memory's entry name in the backup file; RestorePart looks memories up by this name.
  const char* name;
  bool isFlash;
};

// Flash comes first, then EEPROM: this is the order in which memories are read, stored in the file
// and restored. EEPROM is listed only for parts whose traits give it an EEPROM of its own.
std::vector<MemoryPlace> MemoriesOf(const DeviceRecord& part) {
  const bool array = DriverOf(part).backupWholeArray;
  std::vector<MemoryPlace> places;
  if (part.flashSize > 0) places.push_back({array ? "array" : "flash", true});
  if (part.eepromSize > 0 && PartTraitsOf(part.kind).ownEeprom) places.push_back({array ? "array" : "eeprom", false});
  return places;
}

// A DataFlash's page size in effect, from its status byte.
int PageSizeInEffect(const DeviceRecord& part, int status) {
  // With the binary-pages bit set, the page size is rounded down to a multiple of 256. For
  // example, pageSize 264 gives 264/256*256 = 256; with the bit clear, 264 stays.
  return (status & dataflash::kStatusBinaryPages) != 0 ? part.pageSize / 256 * 256 : part.pageSize;
}

std::string SignatureName(const std::array<int, 3>& signature) {
  // A negative index means no known device has this signature, so the unknown-signature text is
  // used instead of a name.
  const int found = FindSignature(signature);
  return found >= 0 ? DeviceAt(found).name : LookupMessage(msg::kUnknownSignature);
}

std::string OtherPartText(const std::array<int, 3>& answered, const DeviceRecord& expected, const std::array<int, 3>& want) {
  // The message gets the three answered bytes and their part name, then the expected part's name
  // and the three bytes it should have answered.
  return FormatMessage(msg::kSocketAnswersOther, answered[0], answered[1], answered[2], SignatureName(answered),
                       std::string(expected.name), want[0], want[1], want[2]);
}

// The board's serial number, "12 34 56 78 9A"; empty when the board gave none. False when the
// board could not be reached (reported).
bool ReadBoardSerial(OperationContext& context, std::string& serial) {
  std::array<uint8_t, 5> bytes{};
  if (!context.connection.ReadBoardInfo(context.portNumber(), &bytes, nullptr, false)) return false;
  // serialRead says whether the board supplied a serial. The uppercase hex pairs give, once spaces
  // are removed, the ten hex digits that IsBeforeEraseName expects.
  serial = context.connection.serialRead()
               ? FormatText("%02X %02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4])
               : std::string();
  return true;
}

// What a part answered to its identification, with a DataFlash's status and the calibration
// bytes, read in one connection. An empty optional: not read (reported).
struct Identity {
  // Left empty for parts whose traits read no signature.
  std::optional<std::array<int, 3>> signature;
  // The status byte filled in by the driver's identify; PageSizeInEffect reads it. Stays 0 when
  // nothing was identified.
  int dataFlashStatus = 0;
  std::vector<uint8_t> calibration;
};
std::optional<Identity> ReadIdentity(OperationContext& context, bool withCalibration) {
  const DeviceRecord& part = context.device();
  Identity identity;
  // With nothing to read, an empty Identity is returned without connecting. This differs from
  // nullopt, which callers treat as a connection failure.
  if (!PartTraitsOf(part.kind).readsSignature && !(withCalibration && part.calibrationCount > 0)) return identity;
  if (!context.Connect(0)) return std::nullopt;
  if (PartTraitsOf(part.kind).readsSignature) {
    // The context's signature is set to 0xFF bytes before identify. Whatever is left in it
    // afterwards is taken as the part's answer.
    context.signature = {0xFF, 0xFF, 0xFF};
    if (!DriverOf(part).identify(context, identity.dataFlashStatus)) {
      // A failed identify closes the connection here before nullopt is returned.
      context.connection.Disconnect();
      return std::nullopt;
    }
    identity.signature = context.signature;
  }
  if (withCalibration && part.calibrationCount > 0) {
    context.link.Pause(kCalibrationWait);
    // Calibration bytes are read by index 0 to calibrationCount-1, one exchange each, in the same
    // connection as the signature.
    for (int i = 0; i < part.calibrationCount; ++i) {
      const int reply = Exchange(context.link, avr::ReadCalibrationByte(i));
      // A negative reply is a link failure. ConnectionError reports it, and the run ends without
      // DisconnectAndWarn.
      if (reply < 0) {
        context.ConnectionError();
        return std::nullopt;
      }
      identity.calibration.push_back(static_cast<uint8_t>(reply));
    }
  }
  context.DisconnectAndWarn();
  return identity;
}

// The message with `why` in the status line and in a box; false, for the caller to return.
bool Ended(UserInterface& ui, int message, const std::string& why) {
  const std::string text = FormatMessage(message, why);
  ui.SetStatus(text);
  InfoBox(ui, BoxOwner::MainWindow, text);
  return false;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  // Reads in binary mode. Nullopt means the file did not open or the stream went bad while
  // reading; an empty file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// The images a backup reads into or a restore programs from: of their own, so the person's
// images and their file names stay as they are.
struct OwnImages {
  MemoryImage flash{false};
  MemoryImage eeprom{true};
  Job job;
  OperationContext context;

  // A device choice made through the inner context is passed to the outer one; the second callback
  // does nothing. The backup folder and count kept are copied across from the outer context.
  explicit OwnImages(OperationContext& outer)
      : job(outer.project, flash, eeprom),
        context(outer, job, [&outer](int index) { outer.ChooseDevice(index); }, [] {}) {
    context.backupFolder = outer.backupFolder;
    context.backupsKept = outer.backupsKept;
  }
};

// Reads everything into `contents` and writes the file; the status says how it ended.
bool TakeBackup(OperationContext& context, const std::filesystem::path& target, const std::string& boardSerial) {
  UserInterface& ui = context.ui;
  const DeviceRecord& part = context.device();
  const std::string name = Utf8FromPath(target);
  const auto failed = [&ui](const std::string& why) { return Ended(ui, msg::kBackupFailed, why); };
  ui.SetStatus(FormatMessage(msg::kBackingUp, std::string(part.name)));

  BackupContents contents;
  contents.part = part.name;
  contents.time = std::time(nullptr);
  contents.boardSerial = boardSerial;
  // The calibration bytes are read too; a restore later asks for the identity without them.
  const std::optional<Identity> identity = ReadIdentity(context, true);
  if (!identity) return failed(LookupMessage(msg::kConnectionError));
  // The signature is checked only for parts that read one; other parts go straight to their
  // memories.
  if (identity->signature) {
    // Another part's sizes would read the wrong memories; a locked part reads no memory at all.
    if (IsLockedSignature(*identity->signature)) return failed(LookupMessage(msg::kBackupPartLocked));
    const auto& answered = *identity->signature;
    // Compares the first three bytes of a Signature with the answer.
    const auto is = [&answered](const Signature& s) { return answered == std::array<int, 3>{s[0], s[1], s[2]}; };
    // The alternative signature is accepted only when it differs from a default Signature.
    if (!is(part.signature) && !(part.altSignature != Signature{} && is(part.altSignature))) {
      return failed(OtherPartText(answered, part, {part.signature[0], part.signature[1], part.signature[2]}));
    }
  }
  contents.signature = identity->signature;
  contents.calibration = identity->calibration;

  OwnImages own(context);
  for (const MemoryPlace& place : MemoriesOf(part)) {
    MemoryImage& image = own.job.image(place.isFlash);
    // Each memory is read through own.context into its own image, so the project's images are not
    // changed.
    if (!ReadImage(own.context, place.isFlash)) {
      // The failure names the memory and appends how many bytes were read.
      return failed(FormatMessage(msg::kBackupReadFailed, std::string(place.name)) + BytesReadText(image));
    }
    BackupMemory memory{place.name, std::vector<uint8_t>(image.data().begin(), image.data().end())};
    if (DriverOf(part).pageLengthInName) {
      // The array a DataFlash has in its page size: the binary pages drop the spare bytes.
      contents.pageSize = PageSizeInEffect(part, identity->dataFlashStatus);
      // Pages come from the full array size, guarded against a zero page size. For example, a
      // flashSize of 270336 with pageSize 264 gives 1024 pages; binary pages (256) keep 262144
      // bytes.
      const size_t pages = part.pageSize == 0 ? 0 : static_cast<size_t>(part.flashSize / part.pageSize);
      // min only ever shortens the copy: the spare bytes of each page are dropped, and a short
      // read is never padded.
      memory.bytes.resize(std::min(memory.bytes.size(), pages * static_cast<size_t>(contents.pageSize)));
    }
    contents.memories.push_back(std::move(memory));
  }

  const FuseModel& model = ModelOf(context.deviceIndex());
  // Lock and fuse bits are saved only when the part's model can read its lock bits.
  if (model.lockRead.present) {
    LockFuseBench bench = LockFuseBenchOf(context, BoxOwner::MainWindow);
    LockFuseSettings settings;
    if (!ReadLockFuse(bench, settings) || !settings.canRead) return failed(LookupMessage(msg::kConnectionError));
    BackupContents::LockFuse bits;
    bits.lockMode = settings.lockMode;
    // Fuse groups are numbered from 1. One byte per group is kept, in order, stopping at the first
    // group that is not present.
    for (int g = 1; g <= static_cast<int>(model.fuseGroups.size()); ++g) {
      if (!model.fuseGroups[static_cast<size_t>(g - 1)].present) break;
      bits.fuseBytes.push_back(EncodeFuseGroup(model, g, settings)[3]);
    }
    for (int i = 0; i < model.fuseCount; ++i) {
      // Only indices that IsFuseBit accepts are saved by name. SettingsOf applies the same test on
      // restore.
      if (IsFuseBit(model, i)) bits.fuses.push_back({model.fuseNames[i], settings.fuse[static_cast<size_t>(i)]});
    }
    for (int i = 0; i < model.bootLockCount; ++i) {
      bits.bootLock.push_back({model.bootLockNames[i], settings.bootLock[static_cast<size_t>(i)]});
    }
    contents.lockFuse = std::move(bits);
  }

  // Everything was read: only now does a file appear under the target's name.
  const std::string archive = WriteBackupFile(contents);
  // WriteFileAtomically returns an empty string on success, otherwise the reason for the failure.
  if (std::string why = WriteFileAtomically(target, archive); !why.empty()) {
    return failed(FormatMessage(msg::kBackupWriteFailed, name, why));
  }
  // The file on the disk must give back what was read.
  const std::optional<std::string> written = ReadWholeFile(target);
  // If the file cannot be read back, the connection-error text stands as the problem. Otherwise
  // ReadBackupFile fills in the problem when parsing fails.
  std::string problem = written ? std::string() : LookupMessage(msg::kConnectionError);
  const std::optional<BackupContents> back = written ? ReadBackupFile(*written, problem) : std::nullopt;
  // Only the number of memories and each memory's bytes, in order, are compared; the lock and fuse
  // bits and the other fields are not.
  if (!back || back->memories.size() != contents.memories.size() ||
      !std::equal(back->memories.begin(), back->memories.end(), contents.memories.begin(),
                  [](const BackupMemory& a, const BackupMemory& b) { return a.bytes == b.bytes; })) {
    return failed(FormatMessage(msg::kBackupReadBack, problem.empty() ? name : problem));
  }
  ui.SetStatus(FormatMessage(msg::kBackupDone, std::string(part.name), name));
  return true;
}

// The settings a backup's named bits stand for; nothing (with the bit named) for a bit the
// part's model lacks.
std::optional<LockFuseSettings> SettingsOf(const FuseModel& model, const BackupContents::LockFuse& bits,
                                           std::string& unknown) {
  LockFuseSettings settings;
  settings.canRead = true;
  settings.lockMode = bits.lockMode;
  // Finds the first index whose name is not null and equals `name`; returns -1 when there is none.
  const auto place = [](const auto& names, int count, const std::string& name) {
    for (int i = 0; i < count; ++i) {
      if (names[i] != nullptr && name == names[i]) return i;
    }
    return -1;
  };
  for (const BackupBit& bit : bits.fuses) {
    const int at = place(model.fuseNames, model.fuseCount, bit.name);
    // A name that is found but is not a fuse bit is also refused as unknown, matching the filter
    // used when the backup was taken.
    if (at < 0 || !IsFuseBit(model, at)) {
      unknown = bit.name;
      return std::nullopt;
    }
    // Bits that the backup does not name keep the defaults of LockFuseSettings.
    settings.fuse[static_cast<size_t>(at)] = bit.programmed;
  }
  for (const BackupBit& bit : bits.bootLock) {
    const int at = place(model.bootLockNames, model.bootLockCount, bit.name);
    if (at < 0) {
      unknown = bit.name;
      return std::nullopt;
    }
    settings.bootLock[static_cast<size_t>(at)] = bit.programmed;
  }
  return settings;
}

}  // namespace

bool BackupPart(OperationContext& context, const std::filesystem::path& target) {
  // The wait cursor lasts for the whole backup, including the serial read and the file write.
  WaitCursor wait(context.ui);
  if (!context.CheckPort()) return false;
  std::string serial;
  if (!ReadBoardSerial(context, serial)) return false;
  return TakeBackup(context, target, serial);
}

bool RestorePart(OperationContext& context, const std::filesystem::path& source) {
  UserInterface& ui = context.ui;
  const std::string name = Utf8FromPath(source);
  const auto refused = [&ui](const std::string& why) { return Ended(ui, msg::kRestoreRefused, why); };
  const auto failed = [&ui](const std::string& why) { return Ended(ui, msg::kRestoreFailed, why); };

  // The file first: a file that does not read whole is refused before the board is touched.
  const std::optional<std::string> archive = ReadWholeFile(source);
  // errno still holds the reason the open in ReadWholeFile failed.
  if (!archive) return refused(FormatMessage(msg::kBackupUnreadable, name, std::string(std::strerror(errno))));
  std::string problem;
  const std::optional<BackupContents> contents = ReadBackupFile(*archive, problem);
  if (!contents) return refused(FormatMessage(msg::kBackupUnreadable, name, problem));
  // A negative index means the backup's part name is not in the device list.
  const int index = FindByName(contents->part);
  if (index < 0) return refused(FormatMessage(msg::kBackupUnknownPart, contents->part));
  const DeviceRecord& part = DeviceAt(index);
  const FuseModel& model = ModelOf(index);
  const std::vector<MemoryPlace> places = MemoriesOf(part);
  const bool dataFlash = DriverOf(part).pageLengthInName;
  for (const MemoryPlace& place : places) {
    const auto memory = std::find_if(contents->memories.begin(), contents->memories.end(),
                                     [&](const BackupMemory& m) { return m.name == place.name; });
    const size_t size = static_cast<size_t>(place.isFlash ? part.flashSize : part.eepromSize);
    // Every memory the part has must be in the file. A non-DataFlash memory must match its size
    // exactly; a DataFlash memory may be shorter, since binary pages trimmed it. Memories in the
    // file that the part lacks are ignored.
    if (memory == contents->memories.end() || memory->bytes.size() > size || (!dataFlash && memory->bytes.size() != size)) {
      // The refusal names the failing memory as "<name>.hex".
      return refused(FormatMessage(msg::kBackupUnreadable, name, std::string(place.name) + ".hex"));
    }
  }
  std::optional<LockFuseSettings> bits;
  if (contents->lockFuse) {
    std::string unknown;
    bits = SettingsOf(model, *contents->lockFuse, unknown);
    if (!bits) return refused(FormatMessage(msg::kBackupUnreadable, name, unknown));
  }
  // The backup's part is chosen before the port is checked, so it stays chosen even if a later
  // step fails.
  if (index != context.deviceIndex()) context.ChooseDevice(index);

  WaitCursor wait(ui);
  ui.SetStatus(FormatMessage(msg::kRestoring, std::string(part.name), name));
  if (!context.CheckPort()) return false;
  // The part in the socket must be the one the backup was taken of, before anything is written.
  const std::optional<Identity> identity = ReadIdentity(context, false);
  if (!identity) return failed(LookupMessage(msg::kConnectionError));
  // The signatures are compared only when both the part and the file have one.
  if (identity->signature && contents->signature && *identity->signature != *contents->signature) {
    return refused(OtherPartText(*identity->signature, part, *contents->signature));
  }
  // The DataFlash's current page mode must match the one in the backup, for example 256 against
  // 264; otherwise the bytes would land on other addresses.
  if (dataFlash && PageSizeInEffect(part, identity->dataFlashStatus) != contents->pageSize) {
    return refused(FormatMessage(msg::kBackupPageSize, contents->pageSize, PageSizeInEffect(part, identity->dataFlashStatus)));
  }

  OwnImages own(context);
  // Only parts with a chip erase are erased. An erase that could not be confirmed is still
  // accepted.
  if (PartTraitsOf(part.kind).chipErase) {
    const EraseResult erased = ChipErase(own.context);
    if (erased != EraseResult::Erased && erased != EraseResult::ErasedUnconfirmed) {
      return failed(LookupMessage(msg::kEraseTerminated));
    }
  }
  for (const MemoryPlace& place : places) {
    const BackupMemory& memory = *std::find_if(contents->memories.begin(), contents->memories.end(),
                                               [&](const BackupMemory& m) { return m.name == place.name; });
    MemoryImage& image = own.job.image(place.isFlash);
    // The image is sized to the backup's bytes, so a shorter DataFlash backup programs only that
    // many bytes.
    image.PrepareForRead(static_cast<int32_t>(memory.bytes.size()));
    std::copy(memory.bytes.begin(), memory.bytes.end(), image.MutableData().begin());
    // Every byte is marked as loaded, so the program step writes all of them.
    image.SetAllMarks(ImageMark::Loaded);
    // Each memory is verified right after it is programmed. The first failure ends the restore
    // with that memory's name.
    if (ProgramImage(own.context, place.isFlash) != ProgramResult::Done) return failed(std::string(place.name));
    if (VerifyImage(own.context, place.isFlash) != VerifyResult::Equal) return failed(std::string(place.name));
  }

  // The lock and fuse bits last: a lock written before the memories would keep them out.
  if (bits) {
    // CheckFuseWarnings is false when the person declines a warned combination; nothing is written
    // then.
    if (!CheckFuseWarnings(model, *bits, ui, BoxOwner::MainWindow)) return failed(LookupMessage(msg::kRestoreFusesDeclined));
    LockFuseBench bench = LockFuseBenchOf(own.context, BoxOwner::MainWindow);
    if (ProgramLockFuse(bench, *bits, true) != LockFuseWrite::Written) return failed(LookupMessage(msg::kErrorProgrammingLockFuse));
    LockFuseSettings read;
    // The bits are read back and compared with what was asked for; the report's text says what
    // differs.
    if (!ReadLockFuse(bench, read)) return failed(LookupMessage(msg::kConnectionError));
    const LockFuseReport report = CompareLockFuse(part, model, *bits, read);
    if (!report.equal) return failed(report.text);
  }
  ui.SetStatus(FormatMessage(msg::kRestoreDone, std::string(part.name), name));
  return true;
}

std::string BeforeEraseName(const std::string& part, const std::string& boardSerial, int64_t unixMilliseconds) {
  std::string safePart;
  // Letters, digits, '.' and '+' are kept and every other character becomes '-'. For example,
  // "AT45 (x)" becomes "AT45--x-".
  for (const char c : part) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
    safePart += plain ? c : '-';
  }
  std::string serial;
  for (const char c : boardSerial) {
    // "12 34 56 78 9A" becomes "123456789A". A board that gave no serial yields "unknown".
    if (c != ' ') serial += c;
  }
  if (serial.empty()) serial = "unknown";
  const std::time_t seconds = static_cast<std::time_t>(unixMilliseconds / 1000);
  // "2026-12-17T18:30:51Z" -> "20261217-183051"
  std::string time;
  // Only the digits of the ISO time are kept, and 'T' becomes '-'. The milliseconds follow as
  // three digits: 123 gives "-123" and 5 gives "-005".
  for (const char c : IsoTime(seconds)) {
    if (c >= '0' && c <= '9') time += c;
    if (c == 'T') time += '-';
  }
  return safePart + "_" + serial + "_" + time + FormatText("-%03d", static_cast<int>(unixMilliseconds % 1000)) + ".zip";
}

bool IsBeforeEraseName(const std::string& name) {
  // Matches exactly the shape BeforeEraseName builds, with the serial as ten uppercase hex digits
  // or "unknown".
  static const std::regex pattern(R"(^[A-Za-z0-9.+-]+_([0-9A-F]{10}|unknown)_[0-9]{8}-[0-9]{6}-[0-9]{3}\.zip$)");
  return std::regex_match(name, pattern);
}

void PruneBackups(const std::filesystem::path& folder, int keep) {
  // A count of zero or less removes nothing.
  if (keep <= 0) return;
  std::vector<std::pair<std::string, std::filesystem::path>> ours;  // by time, then name
  std::error_code error;
  // The error_code overloads swallow failures: an unreadable folder gives no entries and nothing
  // is removed.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string file = Utf8FromPath(entry.path().filename());
    if (!entry.is_regular_file(error) || !IsBeforeEraseName(file)) continue;
    // The last '_' starts the time part. The sort key is the time part followed by the whole name,
    // so files sort by time across parts and boards, with the name breaking ties.
    const size_t time = file.rfind('_');
    ours.emplace_back(file.substr(time) + file, entry.path());
  }
  if (ours.size() <= static_cast<size_t>(keep)) return;
  std::sort(ours.begin(), ours.end());
  // The oldest size-keep entries are removed; for example, 7 files with 5 kept removes 2. Removal
  // errors are ignored.
  for (size_t i = 0; i + static_cast<size_t>(keep) < ours.size(); ++i) std::filesystem::remove(ours[i].second, error);
}

bool BackupBeforeErase(OperationContext& context) {
  // An empty folder means no backup is wanted, so the erase may go ahead.
  if (context.backupFolder.empty()) return true;
  UserInterface& ui = context.ui;
  const auto refuse = [&ui] {
    ui.SetStatus(LookupMessage(msg::kBackupBeforeEraseFailed));
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kBackupBeforeEraseFailed));
    return false;
  };
  if (!context.CheckPort()) return false;
  std::string serial;
  // On this path, and after a failed TakeBackup, the general before-erase failure is shown as well
  // as what the step itself reported.
  if (!ReadBoardSerial(context, serial)) return refuse();
  const std::filesystem::path folder = PathFromUtf8(context.backupFolder);
  std::error_code error;
  // Errors are ignored here; a folder that could not be made shows up as TakeBackup's write
  // failure.
  std::filesystem::create_directories(folder, error);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  const std::filesystem::path target = folder / PathFromUtf8(BeforeEraseName(context.device().name, serial, now.count()));
  if (!TakeBackup(context, target, serial)) return refuse();
  // Pruning runs only after a successful backup, so the new file counts among those kept.
  PruneBackups(folder, context.backupsKept);
  return true;
}

}  // namespace torvu

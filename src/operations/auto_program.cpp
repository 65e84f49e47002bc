#include "operations/auto_program.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "app/messages.h"
#include "app/sha256.h"
#include "app/user_interface.h"
#include "operations/blank_check.h"
#include "operations/device_check.h"
#include "operations/keep_through_erase.h"
#include "operations/lock_fuse_ops.h"
#include "operations/only_if_different.h"
#include "operations/program_read_verify.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

// The settle time after every step that succeeded.
constexpr int kAfterStepMs = 50;

// Switches one of the serial-number options off for the steps of one memory, so that its
// Program command does not count on its own, and back on whatever way the steps end. The
// project's modified flag is left as each switch found it.
class IncrementSwitch {
 public:
  IncrementSwitch(ProjectSettings& project, bool isFlash) : m_project(project), m_isFlash(isFlash) {
    m_wasOn = isFlash ? project.options().autoIncrementFlash : project.options().autoIncrement;
    if (m_wasOn) Set(false);
  }
  ~IncrementSwitch() {
    if (m_wasOn) Set(true);
  }
  IncrementSwitch(const IncrementSwitch&) = delete;
  IncrementSwitch& operator=(const IncrementSwitch&) = delete;

  bool wasOn() const { return m_wasOn; }

 private:
  void Set(bool on) {
    ProjectOptions options = m_project.options();
    (m_isFlash ? options.autoIncrementFlash : options.autoIncrement) = on;
    m_project.SetOptionsUnmarked(options);
  }

  ProjectSettings& m_project;
  bool m_isFlash;
  bool m_wasOn = false;
};

// Puts a unit's fields into an image for the steps of one memory and the image's own bytes back
// after them, whatever way they end: the next unit's fields may lie elsewhere or be shorter, and
// none of this unit's bytes may reach the next part.
class UnitBytesInImage {
 public:
  UnitBytesInImage(MemoryImage& image, const std::vector<GivenBytes>& fields, bool isFlash) : m_image(image) {
    for (const GivenBytes& field : fields) {
      if (field.isFlash != isFlash) continue;
      const std::span<const uint8_t> data = image.data();
      if (field.address < 0 || field.address + static_cast<int64_t>(field.bytes.size()) > static_cast<int64_t>(data.size())) {
        continue;
      }
      const auto from = data.begin() + field.address;
      m_saved.push_back({field.address, std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(field.bytes.size()))});
      WriteImageBytes(image, field.address, field.bytes);
    }
  }
  ~UnitBytesInImage() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) WriteImageBytes(m_image, it->first, it->second);
  }
  UnitBytesInImage(const UnitBytesInImage&) = delete;
  UnitBytesInImage& operator=(const UnitBytesInImage&) = delete;

 private:
  MemoryImage& m_image;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> m_saved;
};

class Sequence {
 public:
  Sequence(OperationContext& context, bool quiet, const ProgramLockFuseStep& programLockFuse, const GivenSerials& given)
      : m_context(context), m_ui(context.ui), m_quiet(quiet), m_programLockFuse(programLockFuse), m_given(given) {}

  AutoProgramOutcome Run();

 private:
  const ProjectOptions& options() const { return m_context.project.options(); }

  // The reset strobe length before erase, blank check, each program and each verify.
  void Pause() {
    m_ui.SetStatus(LookupMessage(msg::kPausing));
    Wait(std::max(0, options().resetStrobeLength));
  }
  // A wait between steps, slept out at once with the screen kept live (a long reset strobe
  // would otherwise leave the window unpainted for its whole length).
  void Wait(int milliseconds) {
    SerialLink& link = m_context.link;
    link.Pause(milliseconds);
    m_ui.KeepLiveWhile([&link] { link.SleepOutPause(); });
  }
  // Ends the run without success.
  bool Stop(int message) {
    Say(LookupMessage(message));
    return false;
  }
  // A status text the run may end with.
  void Say(const std::string& text) {
    m_outcome.statusText = text;
    m_ui.SetStatus(text);
  }
  // Notes how a step ended, for the production log.
  bool Step(const char* name, bool ok) {
    Note(name, ok ? "ok" : "failed");
    return ok;
  }
  void Note(const char* name, const char* how) {
    if (!m_outcome.steps.empty()) m_outcome.steps += ' ';
    m_outcome.steps += std::string(name) + "=" + how;
  }
  // The run programs this memory: its step is on and its image holds something.
  bool Programs(bool isFlash) const {
    const bool program = isFlash ? options().autoFlashProgram : options().autoEepromProgram;
    return program && m_context.image(isFlash).length() > 0;
  }
  // A serial number goes into this memory: each part gets bytes of its own.
  bool Counts(bool isFlash) const {
    const bool increment = isFlash ? options().autoIncrementFlash : options().autoIncrement;
    const MemoryImage& image = m_context.image(isFlash);
    return (isFlash ? m_given.flash : m_given.eeprom).has_value() || (increment && !IsUnspecified(image.fileName()));
  }
  // "Only if different": the images (reloaded first when the project says so) compared with
  // the part before anything is erased. False when the run stopped.
  bool CompareFirst();
  // The lock and fuse bits read from the part are the project's.
  bool FusesHeld();
  // The part already holds the Flash image and the fuses: nothing is erased, and of the
  // EEPROM only what differs is written.
  void RunWithoutErase();
  void LockFuse(bool quiet);
  // The steps of one memory; false when one of them stopped the run.
  bool Memory(bool isFlash);
  // Why the unit data cannot go into this part as given; nothing when it can.
  std::optional<std::string> UnitDataProblem() const;
  // The Reload command of an image, judged as the sequence judges every step.
  bool Reload(MemoryImage& image);

  OperationContext& m_context;
  UserInterface& m_ui;
  bool m_quiet;
  const ProgramLockFuseStep& m_programLockFuse;
  const GivenSerials& m_given;
  AutoProgramOutcome m_outcome;
  bool m_reloaded = false;  // the images were reloaded for the comparison
  // What the comparison found of each memory it read (`m_flashRead`, `m_eepromRead`).
  MemoryComparison m_flashHeld;
  MemoryComparison m_eepromHeld;
  bool m_flashRead = false;
  bool m_eepromRead = false;
  bool m_didWork = false;
  bool m_lockFuseFailed = false;
};

void Sequence::LockFuse(bool quiet) {
  m_ui.SetStatus(LookupMessage(msg::kLockBitsRunning));
  bool written = false;
  std::vector<uint8_t> sent;
  {
    WaitCursor wait(m_ui);
    written = m_programLockFuse && m_programLockFuse(options().lockFuse, quiet, sent);
  }
  if (!sent.empty()) m_outcome.fusesSha256 = Sha256Hex(sent);
  if (!Step("lock-fuse", written)) {
    // The run goes on with the memories, but it no longer ends as a success: a part whose
    // lock and fuse bits are not what the project asks for is not a finished part.
    m_lockFuseFailed = true;
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorProgrammingLockBits));
    return;
  }
  Wait(kAfterStepMs);
}

std::optional<std::string> Sequence::UnitDataProblem() const {
  for (const GivenBytes& field : m_given.unitData) {
    const char* memory = field.isFlash ? "Flash" : "EEPROM";
    const MemoryImage& image = m_context.image(field.isFlash);
    const bool program = field.isFlash ? options().autoFlashProgram : options().autoEepromProgram;
    const int64_t last = field.address + static_cast<int64_t>(field.bytes.size()) - 1;
    const auto first = static_cast<unsigned>(field.address);
    if (!program || image.length() == 0) return FormatMessage(msg::kUnitDataNotProgrammed, memory);
    // The bytes must lie inside the image that is programmed and inside the part.
    const int partSize = field.isFlash ? m_context.device().flashSize : m_context.device().eepromSize;
    if (field.address < 0 || last >= std::min<int64_t>(image.length(), partSize)) {
      return FormatMessage(msg::kUnitDataOutsideImage, first, static_cast<unsigned>(last), memory,
                           std::min<int>(image.length(), partSize));
    }
    const std::optional<int64_t>& serial = field.isFlash ? m_given.flash : m_given.eeprom;
    if (!serial) continue;
    const std::optional<SerialPlacement> placed = SerialPlacementOf(SerialCounterOf(options(), field.isFlash), *serial);
    if (!placed) continue;
    const int64_t serialLast = placed->first + static_cast<int64_t>(placed->bytes.size()) - 1;
    if (field.address <= serialLast && placed->first <= last) {
      return FormatMessage(msg::kUnitDataOnSerial, first, static_cast<unsigned>(last), memory,
                           static_cast<unsigned>(placed->first), static_cast<unsigned>(serialLast));
    }
  }
  return std::nullopt;
}

bool Sequence::Reload(MemoryImage& image) {
  // A file that can no longer be read leaves the image empty (the load has said why): that
  // is a failed reload, not an image with nothing to program.
  if (!image.ReloadImage() || !image.HasData()) return false;
  image.ShowImageStatus();
  return true;
}

bool Sequence::Memory(bool isFlash) {
  MemoryImage& image = m_context.image(isFlash);
  if (image.length() == 0) return true;
  // The EEPROM the project keeps stays as the part holds it.
  if (!isFlash && options().keepEeprom) {
    Note("eeprom", "kept");
    return true;
  }
  IncrementSwitch increment(m_context.project, isFlash);
  const bool reload = isFlash ? options().autoFlashReload : options().autoEepromReload;
  const bool program = isFlash ? options().autoFlashProgram : options().autoEepromProgram;
  const bool verify = isFlash ? options().autoFlashVerify : options().autoEepromVerify;

  if (reload && !m_reloaded) {
    if (!Step(isFlash ? "reload-flash" : "reload-eeprom", Reload(image))) {
      return Stop(isFlash ? msg::kAutoProgramErrorReloadingFlash : msg::kAutoProgramErrorReloadingEeprom);
    }
    Wait(kAfterStepMs);
  }
  const std::optional<int64_t>& given = isFlash ? m_given.flash : m_given.eeprom;
  if (given) WriteSerial(image, SerialCounterOf(options(), isFlash), *given);
  const UnitBytesInImage unitBytes(image, m_given.unitData, isFlash);
  if (program) {
    (isFlash ? m_outcome.flashBytes : m_outcome.eepromBytes) = image.length();
    // What the Program command sends: the image as it is now, up to the part's size. The Program
    // EEPROM command of a DataFlash sends no image (it switches the page size).
    const DeviceRecord& part = m_context.device();
    if (isFlash || !PartTraitsOf(part.kind).powerOf2) {
      const size_t size = static_cast<size_t>(std::max(0, isFlash ? part.flashSize : part.eepromSize));
      const std::span<const uint8_t> bytes = image.data();
      (isFlash ? m_outcome.flashSha256 : m_outcome.eepromSha256) =
          Sha256Hex(bytes.first(std::min(bytes.size(), size)));
    }
    m_didWork = true;
    Pause();
    // Only an image written counts: the "power of 2" switch of an AT45 is no programmed EEPROM.
    // The run has compared on its own (or erased the part): what differs is all of it.
    const ProgramResult programmed = ProgramImage(m_context, isFlash, /*compareFirst=*/false);
    if (m_context.outcome.programSent) m_outcome.programmingBegan = true;
    if (!Step(isFlash ? "program-flash" : "program-eeprom", programmed == ProgramResult::Done)) {
      return Stop(isFlash ? msg::kAutoProgramErrorProgrammingFlash : msg::kAutoProgramErrorProgrammingEeprom);
    }
    Wait(kAfterStepMs);
  }
  if (verify) {
    m_didWork = true;
    Pause();
    const VerifyResult verified = VerifyImage(m_context, isFlash);
    if (!Step(isFlash ? "verify-flash" : "verify-eeprom", verified == VerifyResult::Equal)) {
      return Stop(isFlash ? msg::kAutoProgramErrorVerifyingFlash : msg::kAutoProgramErrorVerifyingEeprom);
    }
    Wait(kAfterStepMs);
  }
  if (increment.wasOn() && !given) {
    (isFlash ? m_outcome.flashIncremented : m_outcome.eepromIncremented) =
        IncrementSerial(image, SerialCounterOf(options(), isFlash));
  }
  return true;
}

AutoProgramOutcome Sequence::Run() {
  if (!m_context.CheckPort()) return m_outcome;
  // A part that would get bytes beyond its memory, a serial number outside it or one that does
  // not fit its bytes is refused before the first step touches the board.
  for (const bool isFlash : {false, true}) {
    const MemoryImage& image = m_context.image(isFlash);
    const bool program = isFlash ? options().autoFlashProgram : options().autoEepromProgram;
    if (!program || image.length() == 0) continue;
    const std::optional<int64_t>& given = isFlash ? m_given.flash : m_given.eeprom;
    if (std::optional<std::string> problem =
            ImageProblemForPart(m_context, isFlash, /*wholeImage=*/true, given.has_value(), given)) {
      Say(*problem);
      return m_outcome;
    }
  }
  if (std::optional<std::string> problem = UnitDataProblem()) {
    Say(*problem);
    return m_outcome;
  }
  m_ui.SetStatus(LookupMessage(msg::kAutoProgramRunning));

  if (options().onlyIfDifferent) {
    if (!CompareFirst()) return m_outcome;
    if (m_flashRead && m_flashHeld.same() && (!options().programFuse || FusesHeld())) {
      RunWithoutErase();
      return m_outcome;
    }
  }
  if (options().autoErase) {
    m_didWork = true;
    Pause();
    // An AT45 or AT26 erase (ErasedUnconfirmed) stops the run as well.
    if (!Step("erase", ChipErase(m_context) == EraseResult::Erased)) {
      Stop(msg::kAutoProgramErrorErasing);
      return m_outcome;
    }
    Wait(kAfterStepMs);
  }
  if (options().autoEmptyCheck) {
    Pause();
    const BlankCheckResult blank = BlankCheck(m_context);
    Step("blank-check", blank == BlankCheckResult::Blank);
    if (blank == BlankCheckResult::NotBlank) {
      Stop(msg::kAutoProgramErrorNotEmpty);
      return m_outcome;
    }
    if (blank != BlankCheckResult::Blank) {
      Stop(msg::kAutoProgramErrorChecking);
      return m_outcome;
    }
    Wait(kAfterStepMs);
  }
  if (options().programFuse && options().programFuseBeforeAll) LockFuse(m_quiet);
  if (!Memory(false)) return m_outcome;
  if (!Memory(true)) return m_outcome;
  if (options().programFuse && !options().programFuseBeforeAll) LockFuse(false);

  if (!m_didWork) {
    Stop(msg::kNoActionsInAutoProgram);
    return m_outcome;
  }
  if (m_lockFuseFailed) {
    Stop(msg::kErrorProgrammingLockBits);
    return m_outcome;
  }
  const int flash = m_outcome.flashBytes;
  const int eeprom = m_outcome.eepromBytes;
  m_outcome.bytesWritten = flash + eeprom;
  if (flash == 0 && eeprom == 0) {
    Say(LookupMessage(msg::kAutoProgramDoneNothing));
  } else if (eeprom == 0) {
    Say(FormatMessage(msg::kAutoProgramDoneFlash, flash));
  } else if (flash == 0) {
    Say(FormatMessage(msg::kAutoProgramDoneEeprom, eeprom));
  } else {
    Say(FormatMessage(msg::kAutoProgramDoneBoth, flash, eeprom));
  }
  // The run's last word (the production log's status) says what the erase kept.
  KeepRequest keep;
  if (options().autoErase && !KeepRequestOf(options(), m_context.device(), keep) && !keep.empty()) {
    Say(FormatMessage(msg::kKeptThroughErase, m_outcome.statusText, KeptText(keep, m_context.deviceIndex())));
  }
  m_outcome.done = true;
  return m_outcome;
}

bool Sequence::CompareFirst() {
  for (const bool isFlash : {false, true}) {
    const bool reload = isFlash ? options().autoFlashReload : options().autoEepromReload;
    if (!reload || !Programs(isFlash)) continue;
    if (!Step(isFlash ? "reload-flash" : "reload-eeprom", Reload(m_context.image(isFlash)))) {
      return Stop(isFlash ? msg::kAutoProgramErrorReloadingFlash : msg::kAutoProgramErrorReloadingEeprom);
    }
  }
  m_reloaded = true;
  // Each memory the run would write, unless its bytes change from part to part (a counted
  // serial number) or the project keeps it.
  for (const bool isFlash : {true, false}) {
    if (!Programs(isFlash) || Counts(isFlash) || (!isFlash && options().keepEeprom)) continue;
    Pause();
    std::optional<MemoryComparison> held = CompareWithPart(m_context, isFlash);
    if (!Step(isFlash ? "compare-flash" : "compare-eeprom", held.has_value())) {
      return Stop(isFlash ? msg::kAutoProgramErrorVerifyingFlash : msg::kAutoProgramErrorVerifyingEeprom);
    }
    m_outcome.bytesCompared += held->compared;
    (isFlash ? m_flashHeld : m_eepromHeld) = std::move(*held);
    (isFlash ? m_flashRead : m_eepromRead) = true;
    // A Flash that differs is erased and written whole: the EEPROM need not be read.
    if (isFlash && !m_flashHeld.same()) break;
  }
  // A Flash the run does not write decides nothing; one written with a serial number is
  // written as always.
  if (!Programs(true)) m_flashRead = true;
  return true;
}

bool Sequence::FusesHeld() {
  LockFuseBench bench = LockFuseBenchOf(m_context, BoxOwner::MainWindow);
  LockFuseSettings read;
  if (!ReadLockFuse(bench, read) || !read.canRead) return false;
  const int index = m_context.deviceIndex();
  const bool held = CompareLockFuse(DeviceAt(index), ModelOf(index), options().lockFuse, read).equal;
  Note("compare-lock-fuse", held ? "same" : "differs");
  return held;
}

void Sequence::RunWithoutErase() {
  m_didWork = true;
  int eepromWritten = 0;
  if (Programs(false)) {
    if (m_eepromRead && m_eepromHeld.same()) {
      Note("program-eeprom", "same");
      m_ui.SetStatus(FormatMessage(msg::kEepromAlreadyHolds, m_eepromHeld.compared));
    } else if (m_eepromRead && WritesSingleEepromBytes(m_context)) {
      Pause();
      const std::vector<int>& differing = m_eepromHeld.differing;
      // From here bytes of the image (a unit's data among them) may reach the part.
      if (!differing.empty()) m_outcome.programmingBegan = true;
      if (!Step("program-eeprom-bytes", WriteEepromBytes(m_context, differing))) {
        Stop(msg::kAutoProgramErrorProgrammingEeprom);
        return;
      }
      eepromWritten = static_cast<int>(differing.size());
      m_ui.SetStatus(FormatMessage(msg::kEepromDifferingWritten, eepromWritten, m_eepromHeld.compared));
      Wait(kAfterStepMs);
      if (options().autoEepromVerify) {
        Pause();
        if (!Step("verify-eeprom", VerifyImage(m_context, false) == VerifyResult::Equal)) {
          Stop(msg::kAutoProgramErrorVerifyingEeprom);
          return;
        }
      }
    } else {
      // Counted, kept, or a part whose EEPROM is written only whole: as always.
      if (!Memory(false)) return;
      eepromWritten = m_outcome.eepromBytes;
    }
  }
  if (Programs(true)) {
    Note("program-flash", "same");
    m_ui.SetStatus(FormatMessage(msg::kFlashAlreadyHolds, m_flashHeld.compared));
  }
  m_outcome.bytesWritten = eepromWritten;
  m_outcome.bytesSkipped = m_outcome.bytesCompared - eepromWritten;
  m_outcome.done = true;
  if (eepromWritten == 0) {
    Say(FormatMessage(msg::kAutoProgramAlreadyHolds, m_outcome.bytesCompared));
  } else if (m_eepromRead && WritesSingleEepromBytes(m_context)) {
    Say(FormatMessage(msg::kEepromDifferingWritten, eepromWritten, m_eepromHeld.compared));
  } else {
    Say(FormatMessage(msg::kAutoProgramDoneEeprom, eepromWritten));
  }
}

}  // namespace

AutoProgramOutcome AutoProgram(OperationContext& context, bool quiet, const ProgramLockFuseStep& programLockFuse,
                               const GivenSerials& given) {
  Sequence sequence(context, quiet, programLockFuse, given);
  return sequence.Run();
}

}  // namespace torvu

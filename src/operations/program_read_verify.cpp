#include "operations/program_read_verify.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "app/messages.h"
#include "app/user_interface.h"
#include "operations/device_check.h"
#include "operations/from_file.h"
#include "operations/keep_through_erase.h"
#include "operations/memory_chips.h"
#include "operations/only_if_different.h"
#include "app/message_ids.h"

namespace torvu {

namespace {


// The bytes of a named format in the image, or an empty span when they lie outside it.
template <typename Byte>
std::span<Byte> FieldOf(std::span<Byte> data, const SerialFormat& format, int address) {
  const int length = SerialLength(format);
  if (address < 0 || static_cast<size_t>(address) + static_cast<size_t>(length) > data.size()) return {};
  return data.subspan(static_cast<size_t>(address), static_cast<size_t>(length));
}

void NotifySerialChanged(MemoryImage& image) {
  image.MarkModified();
  image.NotifyChanged(~0u);
  image.UpdateLabel();
}

// Puts `bytes` at `address`, marking those that change.
void PutBytes(MemoryImage& image, int address, const std::vector<uint8_t>& bytes) {
  auto data = image.MutableData();
  auto marks = image.MutableMarks();
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t at = static_cast<size_t>(address) + i;
    if (data[at] != bytes[i]) marks[at] = ImageMark::Changed;
    data[at] = bytes[i];
  }
  NotifySerialChanged(image);
}

// The last byte a counter takes.
int LastByte(const SerialCounter& counter) {
  if (counter.format.name.empty()) return counter.address;
  const SerialFormatOrProblem format = SerialFormatFor(counter.format, counter.address);
  return counter.address + (format.format ? SerialLength(*format.format) : 1) - 1;
}

}  // namespace

SerialCounter SerialCounterOf(const ProjectOptions& options, bool isFlash) {
  return SerialCounter{.format = SerialFormatOf(options, isFlash),
                       .address = isFlash ? options.autoIncAddressFlash : options.autoIncAddress};
}

std::optional<std::string> SerialFitProblem(int64_t number, const SerialCounter& counter) {
  const SerialFormatOrProblem format = SerialFormatFor(counter.format, counter.address);
  if (!format.format) return format.problem;
  if (number >= 0 && number <= SerialMaximum(*format.format)) return std::nullopt;
  return FormatMessage(msg::kSerialDoesNotFit, std::to_string(number), SerialWidthText(*format.format),
                       static_cast<unsigned>(counter.address));
}

bool IncrementSerial(MemoryImage& image, const SerialCounter& counter) {
  auto data = image.MutableData();
  auto marks = image.MutableMarks();
  if (data.empty()) return true;
  if (!counter.format.name.empty()) {
    const std::optional<int64_t> number = ReadSerial(image, counter);
    if (!number) return false;
    return WriteSerial(image, counter, *number + 1);
  }
  const int address = counter.address;
  int j = std::min(address, static_cast<int>(data.size()) - 1);
  // FF FF at the end of a 2-byte counter would count on as 00 00: the next part would get a
  // number a part before it already has.
  const int first = std::max(0, j - 3);
  if (std::all_of(data.begin() + first, data.begin() + j + 1, [](uint8_t b) { return b == 0xFF; })) return false;
  for (int n = 0; n < 4 && j >= 0; ++n, --j) {
    data[static_cast<size_t>(j)] = static_cast<uint8_t>(data[static_cast<size_t>(j)] + 1);
    marks[static_cast<size_t>(j)] = ImageMark::Changed;
    if (data[static_cast<size_t>(j)] != 0) break;
  }
  NotifySerialChanged(image);
  return true;
}

std::optional<int64_t> ReadSerial(const MemoryImage& image, const SerialCounter& counter) {
  const std::span<const uint8_t> data = image.data();
  if (data.empty()) return 0;
  if (!counter.format.name.empty()) {
    const SerialFormatOrProblem format = SerialFormatFor(counter.format, counter.address);
    if (!format.format) return std::nullopt;
    const std::span<const uint8_t> field = FieldOf(data, *format.format, counter.address);
    if (field.empty()) return std::nullopt;
    return DecodeSerial(*format.format, field);
  }
  const int address = counter.address;
  if (address < 0) return 0;
  const int last = std::min(address, static_cast<int>(data.size()) - 1);
  int64_t number = 0;
  for (int j = std::max(0, last - 3); j <= last; ++j) number = (number << 8) | data[static_cast<size_t>(j)];
  return number;
}

bool WriteSerial(MemoryImage& image, const SerialCounter& counter, int64_t number) {
  auto data = image.MutableData();
  auto marks = image.MutableMarks();
  if (data.empty() || counter.address < 0 || SerialFitProblem(number, counter)) return false;
  if (!counter.format.name.empty()) {
    const SerialFormat format = *SerialFormatFor(counter.format, counter.address).format;
    if (FieldOf(data, format, counter.address).empty()) return false;
    PutBytes(image, counter.address, *EncodeSerial(format, number));
    return true;
  }
  int j = std::min(counter.address, static_cast<int>(data.size()) - 1);
  for (int n = 0; n < 4 && j >= 0; ++n, --j, number >>= 8) {
    const auto byte = static_cast<uint8_t>(number & 0xFF);
    if (data[static_cast<size_t>(j)] != byte) marks[static_cast<size_t>(j)] = ImageMark::Changed;
    data[static_cast<size_t>(j)] = byte;
  }
  NotifySerialChanged(image);
  return true;
}

std::optional<SerialPlacement> SerialPlacementOf(const SerialCounter& counter, int64_t number) {
  const SerialFormatOrProblem format = SerialFormatFor(counter.format, counter.address);
  if (!format.format) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = EncodeSerial(*format.format, number);
  if (!bytes) return std::nullopt;
  const int first = counter.format.name.empty() ? LegacySerialStart(counter.address) : counter.address;
  return SerialPlacement{.first = first, .bytes = std::move(*bytes)};
}

bool WriteImageBytes(MemoryImage& image, int64_t address, const std::vector<uint8_t>& bytes) {
  const auto size = static_cast<int64_t>(image.data().size());
  if (address < 0 || address + static_cast<int64_t>(bytes.size()) > size) return false;
  PutBytes(image, static_cast<int>(address), bytes);
  return true;
}

std::string SerialUnreadableProblem(const SerialCounter& counter) {
  if (const SerialFormatOrProblem format = SerialFormatFor(counter.format, counter.address); !format.format) {
    return format.problem;
  }
  return FormatMessage(msg::kSerialNotInImage, static_cast<unsigned>(counter.address),
                       SerialFormatShown(counter.format.name, counter.format));
}

std::optional<std::string> SerialBeyondPartProblem(const SerialCounter& counter, int partSize, bool isFlash) {
  const int last = LastByte(counter);
  if (last < partSize) return std::nullopt;
  return FormatMessage(isFlash ? msg::kFlashSerialBeyondPart : msg::kEepromSerialBeyondPart, static_cast<unsigned>(last), partSize);
}

std::optional<std::string> SerialAddressProblem(const SerialCounter& counter, int imageLength, bool isFlash) {
  const int last = LastByte(counter);
  if (counter.address >= 0 && (imageLength <= 0 || last < imageLength)) return std::nullopt;
  const int said = counter.address < 0 ? counter.address : last;
  return FormatMessage(isFlash ? msg::kFlashSerialAddressOutside : msg::kEepromSerialAddressOutside, static_cast<unsigned>(said), std::max(imageLength, 0));
}

std::optional<std::pair<int, int>> DataBeyond(const MemoryImage& image, int limit) {
  const std::span<const uint8_t> data = image.data();
  if (limit < 0 || data.size() <= static_cast<size_t>(limit)) return std::nullopt;
  const auto isData = [](uint8_t b) { return b != 0xFF; };
  const auto first = std::find_if(data.begin() + limit, data.end(), isData);
  if (first == data.end()) return std::nullopt;
  const auto last = std::find_if(data.rbegin(), data.rend(), isData);
  return std::pair{static_cast<int>(first - data.begin()), static_cast<int>(data.rend() - last) - 1};
}

std::string BytesReadText(const MemoryImage& image) {
  const auto marks = image.marks();
  const auto read = std::count(marks.begin(), marks.end(), ImageMark::Read);
  return FormatText(InLanguage(" (%d of %d bytes read)", " (прочитано %d из %d байт)"), static_cast<int>(read),
                    image.length());
}

std::optional<std::string> ImageProblemForPart(OperationContext& context, bool isFlash, bool wholeImage, bool counts,
                                               std::optional<int64_t> given) {
  const MemoryImage& image = context.image(isFlash);
  const ProjectOptions& o = context.project.options();
  const DeviceRecord& part = context.device();
  const int limit = isFlash ? part.flashSize : part.eepromSize;
  const std::optional<std::pair<int, int>> beyond = wholeImage ? DataBeyond(image, limit) : std::nullopt;
  if (beyond) {
    return FormatMessage(isFlash ? msg::kFlashProgramBeyondPart : msg::kEepromProgramBeyondPart, beyond->first,
                         beyond->second, limit);
  }
  const bool increment = isFlash ? o.autoIncrementFlash : o.autoIncrement;
  if (!(counts || (increment && !IsUnspecified(image.fileName()))) || !image.HasData()) return std::nullopt;
  const SerialCounter counter = SerialCounterOf(o, isFlash);
  if (auto problem = SerialAddressProblem(counter, image.length(), isFlash)) return problem;
  if (auto problem = SerialBeyondPartProblem(counter, limit, isFlash)) return problem;
  if (given) return SerialFitProblem(*given, counter);
  // The image holds the number this part gets, and after it the number the next part gets: a
  // counter at its largest number has no next one to keep (it would wrap to 0 and give an
  // earlier part's number again, or, left as it is, give this one twice).
  const std::optional<int64_t> number = ReadSerial(image, counter);
  if (!number) return SerialUnreadableProblem(counter);
  return SerialFitProblem(*number + 1, counter);
}

namespace {

// "Only if different": the part read and compared first. Nothing when programming goes on (with
// what the part holds in `partBytes`: a kind that writes by pages skips the equal ones); else how
// it ended (the memory held the image, or only its differing EEPROM bytes were written).
std::optional<ProgramResult> ProgramWhatDiffers(OperationContext& context, bool isFlash, std::vector<uint8_t>& partBytes) {
  UserInterface& ui = context.ui;
  std::optional<MemoryComparison> held = CompareWithPart(context, isFlash);
  if (!held) return ProgramResult::Failed;
  if (held->same()) {
    ui.SetStatus(FormatMessage(isFlash ? msg::kFlashAlreadyHolds : msg::kEepromAlreadyHolds, held->compared));
    return ProgramResult::Done;
  }
  if (isFlash || !WritesSingleEepromBytes(context)) {
    partBytes = std::move(held->held);
    return std::nullopt;
  }
  if (!WriteEepromBytes(context, held->differing)) return ProgramResult::Failed;
  ui.SetStatus(FormatMessage(msg::kEepromDifferingWritten, static_cast<int>(held->differing.size()), held->compared));
  return ProgramResult::Done;
}

ProgramResult Program(OperationContext& context, bool isFlash, bool compareFirst) {
  UserInterface& ui = context.ui;
  MemoryImage& image = context.image(isFlash);
  const ProjectOptions& o = context.project.options();
  const DeviceRecord& part = context.device();
  const int highSpeed = context.board.highSpeed;

  // An ELF file built for another part is asked about before the board is touched.
  if (!AcceptFileForPart(image, part, ui)) {
    ui.SetStatus(LookupMessage(isFlash ? msg::kProgrammingCancelled : msg::kEepromProgramCancelled));
    return ProgramResult::Cancelled;
  }
  // What would end as "Done" with a serial number that no chip got is refused before the
  // board is touched. (Program EEPROM of a DataFlash switches its page size: no image.)
  if (isFlash || !PartTraitsOf(part.kind).powerOf2) {
    if (std::optional<std::string> problem = ImageProblemForPart(context, isFlash, /*wholeImage=*/false, /*counts=*/false)) {
      ui.SetStatus(*problem);
      return ProgramResult::Refused;
    }
  }

  // What the project keeps of this memory stays as the part holds it: the whole EEPROM is not
  // programmed, kept ranges are read into the image first.
  if (!isFlash && o.keepEeprom && !PartTraitsOf(part.kind).powerOf2) {
    ui.SetStatus(LookupMessage(msg::kEepromKeptNotProgrammed));
    return ProgramResult::Refused;
  }
  if ((isFlash || !PartTraitsOf(part.kind).powerOf2) && !TakeKeptRangesIntoImage(context, isFlash)) {
    ui.SetStatus(LookupMessage(isFlash ? msg::kFlashProgramError : msg::kErrorProgrammingEeprom));
    return ProgramResult::Failed;
  }
  // A counted serial number changes the image from part to part: it is always written.
  const bool counted = (isFlash ? o.autoIncrementFlash : o.autoIncrement) && !IsUnspecified(image.fileName());
  std::vector<uint8_t> partBytes;
  if (compareFirst && o.onlyIfDifferent && !counted && (isFlash || !PartTraitsOf(part.kind).powerOf2)) {
    if (!context.CheckPort()) return ProgramResult::Failed;
    if (const std::optional<ProgramResult> ended = ProgramWhatDiffers(context, isFlash, partBytes)) return *ended;
  }

  std::unique_ptr<WaitCursor> wait;
  if (isFlash) {
    ui.SetStatus(LookupMessage(msg::kProgrammingFlash));
    wait = std::make_unique<WaitCursor>(ui);
    if (!context.CheckPort()) return ProgramResult::Failed;
    const PartTraits traits = PartTraitsOf(part.kind);
    if (!context.Connect(traits.highSpeedProgramming ? highSpeed : 0)) return ProgramResult::Failed;
    if (traits.checksSignatureBeforeProgramming && o.checkSign) {
      if (std::optional<ProgramResult> ended = ReactToSignatureCheck(context, CheckSignatureBeforeProgramming(context))) {
        return *ended;
      }
    }
  } else {
    if (!context.CheckPort()) return ProgramResult::Failed;
    if (!context.Connect(highSpeed)) return ProgramResult::Failed;
    // For a DataFlash, Program EEPROM switches the page size.
    if (PartTraitsOf(part.kind).powerOf2) return SetPowerOf2PageSize(context.ui, context.connection);
    ui.SetStatus(LookupMessage(msg::kProgrammingEeprom));
    wait = std::make_unique<WaitCursor>(ui);
  }

  const int limit = isFlash ? part.flashSize : part.eepromSize;
  FailureReport report(ui);  // one box for a failure, however many layers noticed it
  TransferSetup setup = context.MakeSetup(image, isFlash);
  setup.held = partBytes;
  QX1ProgramData run(report, setup, limit);
  image.SetBusy(true);
  // From here bytes of the image may reach the part.
  context.outcome.programSent = true;
  const int result = run.DoModal();
  image.SetBusy(false);
  image.NotifyChanged(~0u);

  const bool failed = result != ResultOk && !run.userCancelled() && result != ResultRefused;
  ProgramResult programmed = ProgramResult::Failed;
  if (result != ResultOk && run.userCancelled()) {
    programmed = ProgramResult::Cancelled;
    ui.SetStatus(LookupMessage(isFlash ? msg::kProgrammingCancelled : msg::kEepromProgramCancelled));
  } else if (result == ResultRefused) {
    report.ShowHeld();  // what the transfer said comes first, as it happened
    InfoBox(ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorDuringPolling));
    ui.SetStatus(LookupMessage(msg::kErrorDuringPolling));
  } else if (result == ResultOk) {
    programmed = ProgramResult::Done;
    ui.SetStatus(FormatMessage(isFlash ? msg::kFlashProgramDone : msg::kEepromProgramDone, std::min(image.length(), limit)));
  }
  context.DisconnectAndWarn(report);
  if (failed) {
    report.Fail(LookupMessage(isFlash ? msg::kErrorProgrammingFlash : msg::kErrorProgrammingEeprom),
                LookupMessage(isFlash ? msg::kFlashProgramError : msg::kErrorProgrammingEeprom));
  } else {
    report.ShowHeld();
  }
  image.NotifyChanged(~0u);

  const bool increment = isFlash ? o.autoIncrementFlash : o.autoIncrement;
  if (increment && image.fileName() != kUnspecified && image.HasData()) {
    IncrementSerial(image, SerialCounterOf(o, isFlash));
  }
  return programmed;
}

}  // namespace

ProgramResult ProgramImage(OperationContext& context, bool isFlash, bool compareFirst) {
  context.outcome.programSent = false;
  return context.outcome.program = Program(context, isFlash, compareFirst);
}

bool ReadImage(OperationContext& context, bool isFlash) {
  UserInterface& ui = context.ui;
  MemoryImage& image = context.image(isFlash);
  const DeviceRecord& part = context.device();
  ui.SetStatus(LookupMessage(isFlash ? msg::kReadingFlash : msg::kReadingEeprom));
  if (!isFlash && part.eepromSize == 0) {
    ui.SetStatus(LookupMessage(msg::kNoEepromOnChip));
    return false;
  }
  WaitCursor wait(ui);
  if (!context.CheckPort()) return false;
  image.PrepareForRead(isFlash ? part.flashSize : part.eepromSize);
  context.Refresh();
  if (!context.Connect(context.board.highSpeed)) return false;

  FailureReport report(ui);
  QX1ReadData run(report, context.MakeSetup(image, isFlash));
  image.SetBusy(true);
  const int result = run.DoModal();
  image.SetBusy(false);
  // A read that did not finish says so to the end: its status names how far it came, and no
  // length and checksum of bytes that were never read follow it.
  std::string unfinished;
  const bool failed = result != ResultOk && !run.userCancelled();
  if (result == ResultOk) {
    ui.SetStatus(LookupMessage(isFlash ? msg::kFlashReadOk : msg::kEepromReadOk));
  } else {
    const bool cancelled = run.userCancelled();
    unfinished = std::string(LookupMessage(cancelled ? (isFlash ? msg::kFlashReadCancelled : msg::kEepromReadCancelled) : (isFlash ? msg::kFlashReadError : msg::kErrorReadingEeprom))) +
                 BytesReadText(image);
    ui.SetStatus(unfinished);
  }
  image.NotifyChanged(~0u);
  context.DisconnectAndWarn(report);
  if (failed) {
    report.Fail(LookupMessage(isFlash ? msg::kErrorReadingFlash : msg::kErrorReadingEeprom), unfinished);
  } else {
    report.ShowHeld();
  }
  if (unfinished.empty()) {
    image.ShowImageStatus();
  } else if (!failed) {
    ui.SetStatus(unfinished);
  }
  image.NotifyChanged(~0u);
  return result == ResultOk;
}

namespace {

VerifyResult Verify(OperationContext& context, bool isFlash) {
  UserInterface& ui = context.ui;
  MemoryImage& image = context.image(isFlash);
  const DeviceRecord& part = context.device();
  (isFlash ? context.outcome.flashVerifyOk : context.outcome.eepromVerifyOk) = false;
  ui.SetStatus(LookupMessage(isFlash ? msg::kVerifyingFlash : msg::kVerifyingEepromStatus));
  if (image.length() == 0) {
    ui.SetStatus(LookupMessage(isFlash ? msg::kNoFlashFileSelected : msg::kNoEepromFileSelected));
    return VerifyResult::Refused;
  }
  if (!isFlash && part.eepromSize == 0) {
    ui.SetStatus(LookupMessage(msg::kNoEepromOnChipVerify));
    return VerifyResult::Refused;
  }
  const int limit = isFlash ? part.flashSize : part.eepromSize;
  // Bytes of the image beyond the part cannot be compared with anything: an image whose data
  // lies there is no image of this part, whatever the bytes that fit say. (0xFF there is what
  // an erased cell reads, and a HEX file's gaps are filled with it: no data.)
  if (const std::optional<std::pair<int, int>> beyond = DataBeyond(image, limit)) {
    ui.SetStatus(FormatMessage(isFlash ? msg::kFlashVerifyBeyondPart : msg::kEepromVerifyBeyondPart, beyond->first, beyond->second, limit));
    return VerifyResult::Refused;
  }
  WaitCursor wait(ui);
  if (!context.CheckPort()) return VerifyResult::Failed;
  if (!context.Connect(context.board.highSpeed)) return VerifyResult::Failed;

  context.outcome.firstMismatch = -1;
  FailureReport report(ui);
  QX1VerifyData run(report, context.MakeSetup(image, isFlash), limit);
  image.SetBusy(true);
  const int result = run.DoModal();
  image.SetBusy(false);
  const bool failed = result != ResultOk && !run.userCancelled();
  VerifyResult verified = VerifyResult::Failed;
  if (result != ResultOk && run.userCancelled()) {
    verified = VerifyResult::Cancelled;
    ui.SetStatus(LookupMessage(isFlash ? msg::kFlashVerifyCancelled : msg::kEepromVerifyCancelled));
  } else if (result != ResultOk) {
    // Said once, with the causes, after the disconnection below.
  } else if (run.allEqual()) {
    verified = VerifyResult::Equal;
    ui.SetStatus(FormatMessage(isFlash ? msg::kFlashVerifyOk : msg::kEepromVerifyOk, std::min(image.length(), limit)));
    (isFlash ? context.outcome.flashVerifyOk : context.outcome.eepromVerifyOk) = true;
  } else {
    verified = VerifyResult::Differs;
    ui.SetStatus(FormatMessage(isFlash ? msg::kFlashVerifyErrorAt : msg::kEepromVerifyErrorAt, context.outcome.firstMismatch, context.outcome.firstMismatch));
  }
  image.NotifyChanged(~0u);
  context.DisconnectAndWarn(report);
  if (failed) {
    const std::string text = LookupMessage(isFlash ? msg::kConnectionErrorVerifyingFlash : msg::kConnectionErrorVerifyingEeprom);
    report.Fail(text, text);
  } else {
    report.ShowHeld();
  }
  image.NotifyChanged(~0u);
  return verified;
}

}  // namespace

VerifyResult VerifyImage(OperationContext& context, bool isFlash) {
  return context.outcome.verify = Verify(context, isFlash);
}

}  // namespace torvu

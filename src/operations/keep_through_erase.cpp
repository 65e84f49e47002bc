/*
 * Runs a chip erase while keeping what the project names. Before calling the given erase function,
 * EraseKeeping programs EESAVE when the whole EEPROM is kept and the model has that fuse;
 * otherwise it reads the EEPROM together with every named range. After an erase that went on, it
 * writes the saved bytes back and compares them, then puts EESAVE back. KeepRequestOf parses the
 * range list and checks it against the part, and TakeKeptRangesIntoImage copies kept ranges from
 * the part into an image before programming. Every part read fetches one memory from address 0 up
 * to the highest byte needed.
 */
#include "operations/keep_through_erase.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "images/memory_image.h"
#include "link/board_protocol.h"
#include "link/instructions.h"
#include "operations/operation_context.h"
#include "operations/part_memory.h"

namespace torvu {

namespace {

// The part burns a fuse byte in this time before the board's answer is read.
constexpr int kFuseWriteWait = 40;

std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// A whole address in hex (0x...) or decimal; nothing for anything else.
std::optional<int> ParseAddress(const std::string& text) {
  const std::string t = Trimmed(text);
  if (t.empty()) return std::nullopt;
  // "0x" with nothing after it is not taken as hex; it falls to the decimal path and fails the
  // digit check there.
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  const std::string digits = hex ? t.substr(2) : t;
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  // Signs, inner blanks and any other characters fail this check, so "-1" or "1 2" is no address.
  for (const char c : digits) {
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))) return std::nullopt;
  }
  const long value = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
  if (value < 0 || value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<int>(value);
}

std::string Hex(int value) { return FormatText("0x%X", value); }

// The fuse group byte of `group` as the part reads it; -1 when it did not arrive.
int ReadFuseGroup(OperationContext& context, const FuseModel& model, int group) {
  return Exchange(context.link, InstrRead(model.fuseGroups[static_cast<size_t>(group - 1)].readInstr));
}

// Writes one fuse group with `settings` and reads it back: true when the part holds the
// model's bits of that group as asked.
bool WriteFuseGroupChecked(OperationContext& context, const FuseModel& model, int group, const LockFuseSettings& settings) {
  if (!SendInstruction(context.link, Instr4(EncodeFuseGroup(model, group, settings)))) return false;
  context.link.Pause(kFuseWriteWait);
  // The board answers with a carriage-return byte once the instruction has gone through; any other
  // byte counts as a failed write.
  if (context.link.ReceiveByte() != board::kCr) return false;
  const int back = ReadFuseGroup(context, model, group);
  if (back < 0) return false;
  // The decoded read starts as a copy of `settings`, so bits of other groups are already equal and
  // the comparison judges only this group.
  LockFuseSettings read = settings;
  DecodeFuseGroup(model, group, static_cast<uint8_t>(back), read);
  return read.fuse == settings.fuse;
}

// Sets EESAVE to `programmed` when it is not so; `wasProgrammed` what the part held. A
// connection of its own at the base speed. False (the link closed) on any failure.
bool SetEesave(OperationContext& context, const EesavePlace& place, bool programmed, bool* wasProgrammed) {
  const FuseModel& model = ModelOf(context.deviceIndex());
  if (!context.Connect(0)) return false;
  const int value = ReadFuseGroup(context, model, place.group);
  // A failed read still disconnects, so the link is left closed as the contract says.
  if (value < 0) {
    context.connection.Disconnect();
    return false;
  }
  LockFuseSettings settings;
  DecodeFuseGroup(model, place.group, static_cast<uint8_t>(value), settings);
  // This reports the value before any change; EraseKeeping uses it to decide whether EESAVE must
  // be put back later.
  if (wasProgrammed != nullptr) *wasProgrammed = settings.fuse[static_cast<size_t>(place.bit)];
  bool ok = true;
  // When the fuse already holds the wanted value nothing is written, so an EESAVE the person had
  // programmed stays programmed.
  if (settings.fuse[static_cast<size_t>(place.bit)] != programmed) {
    settings.fuse[static_cast<size_t>(place.bit)] = programmed;
    ok = WriteFuseGroupChecked(context, model, place.group, settings);
  }
  // Disconnect runs even after a failed write, and the call succeeds only when both steps did.
  return context.connection.Disconnect() && ok;
}

// The bytes kept by reading: one memory's range and what the part held there.
struct SavedRange {
  KeepRange range;
  std::vector<uint8_t> bytes;
};

// Reads every range of `ranges`.
bool ReadRanges(OperationContext& context, const std::vector<KeepRange>& ranges, std::vector<SavedRange>& saved) {
  std::vector<std::vector<uint8_t>> bytes;
  if (!ReadPartRanges(context, ranges, bytes)) return false;
  // ReadPartRanges returns one vector for each range in the same order, so index i pairs them.
  for (size_t i = 0; i < ranges.size(); ++i) saved.push_back({ranges[i], std::move(bytes[i])});
  return true;
}

// Writes the saved ranges back into the erased part and reads them again; a range list that
// names what differs when they do not match.
std::optional<std::string> WriteRangesBack(OperationContext& context, const std::vector<SavedRange>& saved) {
  for (const bool flash : {true, false}) {
    int end = 0;
    for (const SavedRange& s : saved) {
      // `end` is one past the highest saved byte. Example: a kept Flash range 0x1F00-0x1FFF gives
      // end 0x2000, so 8192 bytes are written, all of them 0xFF below 0x1F00.
      if (s.range.flash == flash) end = std::max(end, s.range.last + 1);
    }
    if (end == 0) continue;
    // The erased part holds 0xFF everywhere else: writing it there changes nothing.
    std::vector<uint8_t> bytes(static_cast<size_t>(end), 0xFF);
    for (const SavedRange& s : saved) {
      if (s.range.flash == flash) std::copy(s.bytes.begin(), s.bytes.end(), bytes.begin() + s.range.first);
    }
    if (!WritePartMemory(context, flash, bytes)) return std::string(flash ? "Flash" : "EEPROM") + " could not be written back";
    std::vector<uint8_t> back;
    if (!ReadPartMemory(context, flash, end, back)) return std::string(flash ? "Flash" : "EEPROM") + " could not be read back";
    for (const SavedRange& s : saved) {
      if (s.range.flash != flash) continue;
      // Only the kept ranges are compared; the 0xFF bytes between them are not checked.
      if (!std::equal(s.bytes.begin(), s.bytes.end(), back.begin() + s.range.first)) {
        return KeepRangeText(s.range) + " reads back different";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool ReadPartRanges(OperationContext& context, const std::vector<KeepRange>& ranges,
                    std::vector<std::vector<uint8_t>>& bytes) {
  bytes.assign(ranges.size(), {});
  for (const bool flash : {true, false}) {
    int end = 0;
    for (const KeepRange& r : ranges) {
      if (r.flash == flash) end = std::max(end, r.last + 1);
    }
    if (end == 0) continue;
    std::vector<uint8_t> memory;
    // A read shorter than `end` counts as a failure, so the copies below never run past the memory
    // read.
    if (!ReadPartMemory(context, flash, end, memory) || memory.size() < static_cast<size_t>(end)) return false;
    for (size_t i = 0; i < ranges.size(); ++i) {
      const KeepRange& r = ranges[i];
      if (r.flash == flash) bytes[i].assign(memory.begin() + r.first, memory.begin() + r.last + 1);
    }
  }
  return true;
}

std::string KeptText(const KeepRequest& request, int deviceIndex) {
  const bool byEesave = request.eeprom && EesaveOf(deviceIndex).has_value();
  std::string text;
  if (request.eeprom) text = byEesave ? "EEPROM (EESAVE programmed for the erase, then restored)" : "EEPROM";
  for (const KeepRange& r : request.ranges) {
    if (!text.empty()) text += ", ";
    text += KeepRangeText(r);
  }
  return text;
}

std::optional<std::string> ParseKeepRanges(const std::string& text, std::vector<KeepRange>& ranges) {
  ranges.clear();
  size_t start = 0;
  // The `<=` gives text that ends in a comma one last, empty item, which is refused. After the
  // last item, `start` is moved past the end, which stops the loop.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string item = Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    start = comma == std::string::npos ? text.size() + 1 : comma + 1;
    if (item.empty()) {
      // Only text that is blank as a whole stands for an empty list with no error; an empty item
      // anywhere else is refused.
      if (comma == std::string::npos && ranges.empty() && Trimmed(text).empty()) break;
      return "an empty range";
    }
    const size_t colon = item.find(':');
    // An item without a colon gets no memory name and is refused on the next line.
    std::string memory = colon == std::string::npos ? std::string() : Trimmed(item.substr(0, colon));
    // The memory name is read without regard to case, so "FLASH:" is accepted.
    std::transform(memory.begin(), memory.end(), memory.begin(), [](unsigned char c) { return std::tolower(c); });
    if (memory != "flash" && memory != "eeprom") return "'" + item + "' names no memory (flash: or eeprom:)";
    const std::string span = item.substr(colon + 1);
    const size_t dash = span.find('-');
    const std::optional<int> first = ParseAddress(span.substr(0, dash));
    // A single address is a one-byte range whose first and last are the same.
    const std::optional<int> last = dash == std::string::npos ? first : ParseAddress(span.substr(dash + 1));
    if (!first || !last) return "'" + item + "' is no address or first-last range";
    if (*last < *first) return "'" + item + "' ends before it starts";
    // Ranges are neither merged nor sorted, so overlaps and duplicates stay as given.
    ranges.push_back({memory == "flash", *first, *last});
  }
  return std::nullopt;
}

std::string KeepRangeText(const KeepRange& range) {
  const std::string memory = range.flash ? "Flash " : "EEPROM ";
  if (range.first == range.last) return memory + Hex(range.first);
  return memory + Hex(range.first) + "-" + Hex(range.last);
}

std::optional<std::string> KeepRequestOf(const ProjectOptions& options, const DeviceRecord& part, KeepRequest& request) {
  request = KeepRequest{};
  request.eeprom = options.keepEeprom;
  if (const auto problem = ParseKeepRanges(options.keepRanges, request.ranges)) return problem;
  if (request.eeprom && part.eepromSize <= 0) return std::string(part.name) + " has no EEPROM to keep";
  for (const KeepRange& r : request.ranges) {
    const int size = r.flash ? part.flashSize : part.eepromSize;
    // Example: for 8192 bytes of Flash, last 0x1FFF is accepted and 0x2000 is refused; a negative
    // size is shown as 0.
    if (r.last >= size) {
      return KeepRangeText(r) + " lies beyond the " + std::to_string(std::max(size, 0)) + " bytes of " + part.name;
    }
  }
  // The whole EEPROM kept includes every EEPROM range.
  if (request.eeprom) {
    // This keeps EraseKeeping from reading and writing back the same EEPROM bytes a second time.
    std::erase_if(request.ranges, [](const KeepRange& r) { return !r.flash; });
  }
  return std::nullopt;
}

std::optional<EesavePlace> EesaveOf(int deviceIndex) {
  const FuseModel& model = ModelOf(deviceIndex);
  for (int i = 0; i < model.fuseCount; ++i) {
    // The fuse is found by its name text; entries without a name are skipped.
    if (model.fuseNames[i] == nullptr || std::string("EESAVE") != model.fuseNames[i]) continue;
    for (int g = 1; g <= 3; ++g) {
      const FuseGroup& group = model.fuseGroups[static_cast<size_t>(g - 1)];
      // The bit must be readable and writable in the group, and the model must be able to read
      // lock bits; otherwise the part is treated as having no EESAVE.
      if (group.present && group.readPos[i] >= 0 && group.writePos[i].present() && model.lockRead.present) {
        return EesavePlace{.bit = i, .group = g};
      }
    }
  }
  return std::nullopt;
}

EraseResult EraseKeeping(OperationContext& context, const KeepRequest& request,
                         EraseResult (*erase)(OperationContext& context)) {
  UserInterface& ui = context.ui;
  // EESAVE is used only for the whole EEPROM; named ranges are always read and written back.
  const std::optional<EesavePlace> eesave = request.eeprom ? EesaveOf(context.deviceIndex()) : std::nullopt;
  const bool byEesave = eesave.has_value();
  const std::string what = KeptText(request, context.deviceIndex());
  const auto failed = [&](const std::string& why) {
    const std::string text = FormatMessage(msg::kKeepFailed, what, why);
    ui.SetStatus(text);
    InfoBox(ui, BoxOwner::MainWindow, text);
    return EraseResult::Failed;
  };
  if (!context.CheckPort()) return EraseResult::Failed;

  // Before the erase: EESAVE programmed, or the bytes read. A failure here erases nothing.
  bool eesaveWasProgrammed = false;
  if (byEesave && !SetEesave(context, *eesave, true, &eesaveWasProgrammed)) {
    return failed("EESAVE could not be programmed; nothing was erased");
  }
  std::vector<KeepRange> readRanges = request.ranges;
  // Without EESAVE the whole EEPROM is read as one range, from 0 to its last byte.
  if (request.eeprom && !byEesave) readRanges.push_back({false, 0, context.device().eepromSize - 1});
  std::vector<SavedRange> saved;
  if (!ReadRanges(context, readRanges, saved)) {
    // EESAVE is put back only when this call programmed it; the outcome is ignored because the
    // failure is reported anyway.
    if (byEesave && !eesaveWasProgrammed) SetEesave(context, *eesave, false, nullptr);
    return failed("the part could not be read; nothing was erased");
  }

  const EraseResult erased = erase(context);
  // ErasedUnconfirmed also counts as erased, so the saved bytes are still written back.
  const bool wentOn = erased == EraseResult::Erased || erased == EraseResult::ErasedUnconfirmed;

  // After it: the bytes written back and compared, EESAVE as it was. EESAVE is put back even
  // when the erase failed: the part must not keep a fuse value nobody asked for.
  std::optional<std::string> problem;
  if (wentOn && !saved.empty()) problem = WriteRangesBack(context, saved);
  // When restoring EESAVE fails, its message takes the place of any write-back problem.
  if (byEesave && !eesaveWasProgrammed && !SetEesave(context, *eesave, false, nullptr)) {
    problem = "EESAVE could not be restored to unprogrammed";
  }
  if (problem) return failed(*problem);
  if (wentOn) ui.SetStatus(FormatMessage(msg::kKeptThroughErase, LookupMessage(msg::kDeviceErased), what));
  return erased;
}

bool TakeKeptRangesIntoImage(OperationContext& context, bool isFlash) {
  KeepRequest request;
  if (KeepRequestOf(context.project.options(), context.device(), request)) return true;  // the erase refuses it
  MemoryImage& image = context.image(isFlash);
  std::vector<KeepRange> ranges;
  for (const KeepRange& r : request.ranges) {
    // Ranges that start beyond the image are skipped; a range running past its end is read whole,
    // but only the bytes inside the image are set.
    if (r.flash == isFlash && r.first < image.length()) ranges.push_back(r);
  }
  if (ranges.empty()) return true;
  std::vector<SavedRange> saved;
  if (!ReadRanges(context, ranges, saved)) return false;
  for (const SavedRange& s : saved) {
    for (size_t i = 0; i < s.bytes.size(); ++i) {
      const size_t at = static_cast<size_t>(s.range.first) + i;
      if (at < static_cast<size_t>(image.length()) && image.data()[at] != s.bytes[i]) image.SetByte(at, s.bytes[i]);
    }
  }
  // A single change notice follows all the byte changes.
  image.NotifyChanged(~0u);
  return true;
}

}  // namespace torvu

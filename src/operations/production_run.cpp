#include "operations/production_run.h"

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/fuse_texts.h"
#include "app/message_ids.h"
#include "app/messages.h"
#include "app/system_files.h"
#include "app/user_interface.h"
#include "devices/fuse_model.h"
#include "operations/keep_through_erase.h"
#include "operations/part_driver.h"
#include "operations/program_read_verify.h"
#include "operations/workbench.h"

namespace torvu {

std::string DefaultCounterName(const std::string& projectPath) {
  return std::filesystem::path(projectPath).stem().string();
}

std::unique_ptr<production::Store> OpenLineStore(const std::string& address, production::StopAsked stop) {
  std::unique_ptr<production::Store> store = production::OpenStore(address, production::Access::Write, std::move(stop));
  store->SpoilAbandoned();
  return store;
}

bool AutoProgramFromStore(Workbench& bench, const std::string& address, bool quiet) {
  const auto report = [&bench, quiet](const std::string& reason) {
    const std::string text = std::string(LookupMessage(msg::kProductionStoreUnusable)) + "\n" + reason;
    if (quiet) {
      if (bench.quietLog()) bench.quietLog()(text + "\n");
      return;
    }
    InfoBox(bench.ui(), BoxOwner::MainWindow, text);
  };
  std::unique_ptr<production::Store> store;
  try {
    store = OpenLineStore(address);
  } catch (const production::StoreError& e) {
    report(e.what());
    return false;
  }
  const std::string port = bench.portPath().empty() ? "COM" + std::to_string(bench.board().com) : bench.portPath();
  const std::string& project = bench.project().fileName();
  ProductionRun run(*store, DefaultCounterName(IsUnspecified(project) ? "untitled" : project), {HostName(), port});
  const ProductionPart part = run.Part(bench, quiet, nullptr);
  if (!part.error.empty()) report(part.error);
  return part.done;
}

ProductionRun::ProductionRun(production::Store& store, std::string counter, production::Holder holder)
    : m_store(store), m_counter(std::move(counter)), m_holder(std::move(holder)) {}

bool ProductionRun::Counts(Workbench& bench, production::Memory memory) {
  const ProjectOptions& o = bench.project().options();
  if (memory == production::Memory::Flash) {
    return o.autoIncrementFlash && o.autoFlashProgram && bench.flashImage().HasData();
  }
  return o.autoIncrement && o.autoEepromProgram && bench.eepromImage().HasData();
}

ProductionPart ProductionRun::Part(Workbench& bench, bool quiet, const std::function<bool()>& cancelled) {
  ProductionPart part;
  GivenSerials given;
  std::vector<int64_t> reservations;
  // A store file deleted or replaced since the last part, or a server that no longer answers,
  // would take this part's number and record with it.
  try {
    m_store.CheckStillThere();
  } catch (const production::StoreError& e) {
    part.error = std::string(e.what()) + "; nothing was programmed";
    return part;
  }
  const ProjectOptions& o = bench.project().options();
  // A part in repair keeps what it holds: read before the store is asked for anything and
  // before the part is erased, so that a kept number reserves nothing and a part that holds
  // bytes that are no number (or no row) is refused untouched.
  HeldByPart held;
  if (std::optional<std::string> refused = ReadHeld(bench, held)) {
    part.error = *refused;
    return part;
  }
  given.flash = held.flash;
  given.eeprom = held.eeprom;
  if (held.unit) {
    for (const production::UnitField& field : held.unit->fields) {
      given.unitData.push_back({field.memory == production::Memory::Flash, field.address, field.bytes});
    }
  }
  production::PartRequest request{.counter = m_counter, .numbers = {}, .unitList = held.unit ? std::string() : m_unitList};
  for (const production::Memory memory : {production::Memory::Flash, production::Memory::Eeprom}) {
    if (!Counts(bench, memory)) continue;
    const bool isFlash = memory == production::Memory::Flash;
    if ((isFlash ? held.flash : held.eeprom).has_value()) continue;
    const SerialCounter counter = SerialCounterOf(o, isFlash);
    const std::optional<int64_t> start = ReadSerial(isFlash ? bench.flashImage() : bench.eepromImage(), counter);
    if (!start) {
      part.error = SerialUnreadableProblem(counter) + "; nothing was programmed";
      return part;
    }
    request.numbers.emplace_back(memory, *start);
  }
  production::PartReservation reserved;
  try {
    // The numbers and the unit row in one transaction: all of them, or none.
    if (!request.numbers.empty() || !request.unitList.empty()) reserved = m_store.ReservePart(request, m_holder);
  } catch (const production::StoreError& e) {
    part.error = std::string(e.what()) + "; nothing was programmed";
    return part;
  }
  std::optional<production::UnitOutcome> unitEnd;
  if (reserved.unit) {
    unitEnd = production::UnitOutcome{.list = m_unitList, .row = reserved.unit->row, .end = production::UnitEnd::Returned,
                                      .part = bench.device().name, .serial = std::nullopt};
    for (const production::UnitField& field : reserved.unit->fields) {
      given.unitData.push_back({field.memory == production::Memory::Flash, field.address, field.bytes});
    }
    if (reserved.unitsLeft < m_unitsWarnBelow) {
      part.warning = FormatMessage(msg::kUnitsRunningLow, m_unitList, static_cast<long long>(reserved.unitsLeft));
    }
  }
  for (size_t i = 0; i < reserved.numbers.size(); ++i) {
    const bool isFlash = request.numbers[i].first == production::Memory::Flash;
    const production::Reservation& r = reserved.numbers[i];
    (isFlash ? given.flash : given.eeprom) = r.number;
    reservations.push_back(r.id);
    // A number its bytes cannot hold would go into the chip cut short, equal to an earlier
    // part's: the counter is used up, and its number is spoiled, never programmed. The unit row
    // reached no chip: it goes back to the list.
    if (auto problem = SerialFitProblem(r.number, SerialCounterOf(o, isFlash))) {
      part.error = *problem + "; nothing was programmed";
      SpoilAll(reservations);
      for (size_t j = i + 1; j < reserved.numbers.size(); ++j) SpoilAll({reserved.numbers[j].id});
      if (unitEnd) EndUnitQuietly(*unitEnd);
      return part;
    }
  }

  // The signature this part answers with, not the one of the part before it.
  bench.boardContext().signature = {0xFF, 0xFF, 0xFF};
  bool done = bench.AutoProgram(quiet, given);
  const bool wasCancelled = cancelled && cancelled();
  if (wasCancelled) done = false;
  production::LogRecord record =
      Record(bench, given, held.unit ? held.unit : reserved.unit, held.Text(), done, wasCancelled);
  if (unitEnd) {
    // A row whose bytes may be in a part never goes to another one.
    unitEnd->end = done ? production::UnitEnd::Used
                        : bench.lastAutoProgram().programmingBegan ? production::UnitEnd::Spoiled
                                                                   : production::UnitEnd::Returned;
    unitEnd->serial = given.flash ? given.flash : given.eeprom;
  }
  try {
    // The numbers' end, the unit row's and the record in one transaction: a record that cannot
    // be written leaves no number marked used.
    m_store.Finish(reservations, done, record, unitEnd ? &*unitEnd : nullptr);
  } catch (const production::StoreError& e) {
    part.error = std::string(e.what()) + "; the part counts as failed";
    SpoilAll(reservations);
    if (unitEnd) {
      if (unitEnd->end == production::UnitEnd::Used) unitEnd->end = production::UnitEnd::Spoiled;
      EndUnitQuietly(*unitEnd);
    }
    return part;
  }
  part.done = done;
  part.record = std::move(record);
  return part;
}

std::string HeldByPart::Text() const {
  std::string text;
  const auto add = [&text](const char* what) { text += (text.empty() ? "" : ", ") + std::string(what); };
  if (flash) add("serial flash");
  if (eeprom) add("serial eeprom");
  if (unit) add("unit");
  return text;
}

std::optional<std::string> ProductionRun::ReadHeld(Workbench& bench, HeldByPart& held) {
  const ProjectOptions& o = bench.project().options();
  const DeviceRecord& device = bench.device();
  const auto memoryName = [](bool flash) { return flash ? "Flash" : "EEPROM"; };
  // The places read: each kept serial number's bytes, then every field any row of the list has.
  struct Place {
    std::optional<bool> serialOf;  // the memory whose serial number lies here; none: a unit field
    KeepRange range;
    std::optional<SerialFormat> format;
  };
  std::vector<Place> places;
  for (const bool isFlash : {true, false}) {
    if (!(isFlash ? o.keepSerialFlash : o.keepSerial)) continue;
    if (!Counts(bench, isFlash ? production::Memory::Flash : production::Memory::Eeprom)) continue;
    const SerialCounter counter = SerialCounterOf(o, isFlash);
    const SerialFormatOrProblem format = SerialFormatFor(counter.format, counter.address);
    if (!format.format) return format.problem + "; nothing was programmed";
    if (auto problem = SerialBeyondPartProblem(counter, isFlash ? device.flashSize : device.eepromSize, isFlash)) {
      return *problem + "; nothing was programmed";
    }
    const int first = counter.format.name.empty() ? LegacySerialStart(counter.address) : counter.address;
    places.push_back({isFlash, {isFlash, first, first + SerialLength(*format.format) - 1}, format.format});
  }
  std::vector<production::UnitRow> rows;
  if (o.keepUnit && !m_unitList.empty()) {
    try {
      rows = m_store.Units(m_unitList);
    } catch (const production::StoreError& e) {
      return std::string(e.what()) + "; nothing was programmed";
    }
    for (const production::UnitRow& row : rows) {
      for (const production::UnitField& field : row.fields) {
        const bool isFlash = field.memory == production::Memory::Flash;
        const KeepRange range{isFlash, static_cast<int>(field.address),
                              static_cast<int>(field.address + static_cast<int64_t>(field.bytes.size()) - 1)};
        if (std::any_of(places.begin(), places.end(), [&](const Place& p) { return !p.serialOf && p.range == range; })) continue;
        const int size = isFlash ? device.flashSize : device.eepromSize;
        if (field.address < 0 || range.last >= size) {
          return FormatMessage(msg::kKeepBeyondPart, memoryName(isFlash), static_cast<unsigned>(range.first),
                               static_cast<unsigned>(range.last), size);
        }
        places.push_back({std::nullopt, range, std::nullopt});
      }
    }
  }
  if (places.empty()) return std::nullopt;

  std::vector<KeepRange> ranges;
  for (const Place& p : places) ranges.push_back(p.range);
  std::vector<std::vector<uint8_t>> bytes;
  if (!ReadPartRanges(bench.context(), ranges, bytes)) return std::string(LookupMessage(msg::kKeepReadFailed));

  for (size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    if (!p.serialOf) continue;
    const HeldSerial number = SerialHeld(*p.format, bytes[i]);
    if (number.kind == HeldSerialKind::Blank) continue;
    if (number.kind == HeldSerialKind::Number) {
      // A number the counter has not given out yet would go to another part later as well: only
      // one below the counter's next number is kept (the counter starts at the image's number).
      const bool isFlash = *p.serialOf;
      const std::optional<int64_t> start = ReadSerial(isFlash ? bench.flashImage() : bench.eepromImage(), SerialCounterOf(o, isFlash));
      int64_t next = start.value_or(0);
      try {
        const std::vector<production::Store::NumberState> given =
            m_store.Numbers(m_counter, isFlash ? production::Memory::Flash : production::Memory::Eeprom);
        if (!given.empty()) next = 0;
        for (const production::Store::NumberState& n : given) next = std::max(next, n.number + 1);
      } catch (const production::StoreError& e) {
        return std::string(e.what()) + "; nothing was programmed";
      }
      if (number.number >= next) {
        return FormatMessage(msg::kKeptSerialNotGiven, memoryName(isFlash), static_cast<long long>(number.number), m_counter);
      }
      (isFlash ? held.flash : held.eeprom) = number.number;
      continue;
    }
    const SerialFormatText& text = SerialFormatOf(o, *p.serialOf);
    return FormatMessage(msg::kKeptSerialNoNumber, memoryName(*p.serialOf), SerialBytesText(bytes[i]),
                         static_cast<unsigned>(p.range.first),
                         SerialFormatShown(text.name.empty() ? SerialFormatName(*p.format) : text.name, text));
  }
  if (rows.empty()) return std::nullopt;
  // The bytes the part holds at a field's place.
  const auto holds = [&](const production::UnitField& field) {
    for (size_t i = 0; i < places.size(); ++i) {
      const KeepRange& r = places[i].range;
      if (!places[i].serialOf && r.flash == (field.memory == production::Memory::Flash) && r.first == field.address &&
          bytes[i] == field.bytes) {
        return true;
      }
    }
    return false;
  };
  for (const production::UnitRow& row : rows) {
    if (!std::all_of(row.fields.begin(), row.fields.end(), holds)) continue;
    // A row the store could still give to another part must not be on this one as well.
    if (row.state == "unused") return FormatMessage(msg::kKeptUnitRowUnused, static_cast<long long>(row.row), m_unitList);
    if (row.state == "reserved") return FormatMessage(msg::kKeptUnitRowReserved, static_cast<long long>(row.row), m_unitList);
    held.unit = row;
    return std::nullopt;
  }
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].serialOf) continue;
    if (std::all_of(bytes[i].begin(), bytes[i].end(), [](uint8_t b) { return b == 0xFF; })) continue;
    return FormatMessage(msg::kKeptUnitNoRow, memoryName(places[i].range.flash), SerialBytesText(bytes[i]),
                         static_cast<unsigned>(places[i].range.first), m_unitList);
  }
  return std::nullopt;
}

void ProductionRun::EndUnitQuietly(const production::UnitOutcome& unit) {
  try {
    m_store.EndUnit(unit);
  } catch (const production::StoreError&) {
  }
}

void ProductionRun::SpoilAll(const std::vector<int64_t>& reservations) {
  // As far as the store can still be reached; a number it cannot mark now is spoiled by the
  // next run, when this process (or its database session) is gone.
  for (int64_t id : reservations) {
    try {
      m_store.Spoil(id);
    } catch (const production::StoreError&) {
    }
  }
}

production::LogRecord ProductionRun::Record(Workbench& bench, const GivenSerials& given,
                                            const std::optional<production::UnitRow>& unit,
                                            const std::string& kept, bool done, bool cancelled) const {
  const std::optional<int64_t>& flash = given.flash;
  const std::optional<int64_t>& eeprom = given.eeprom;
  const AutoProgramOutcome& outcome = bench.lastAutoProgram();
  const ProjectOptions& o = bench.project().options();
  production::LogRecord r;
  r.time = production::UtcNow();
  r.station = m_holder.station;
  r.port = m_holder.port;
  r.part = bench.device().name;
  // FF FF FF: no step of this run read the signature.
  const std::array<int, 3>& sig = bench.signature();
  if ((sig[0] & sig[1] & sig[2] & 0xFF) != 0xFF) {
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "%02X %02X %02X", sig[0] & 0xFF, sig[1] & 0xFF, sig[2] & 0xFF);
    r.signature = bytes;
  }
  r.flashSerial = flash;
  r.eepromSerial = eeprom;
  if (flash || eeprom) r.counter = m_counter;
  r.scan = m_scan;
  const auto checksum = [](const MemoryImage& image, int programmed) {
    if (programmed == 0) return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", image.ImageChecksum());
    return std::string(text);
  };
  r.flashChecksum = checksum(bench.flashImage(), outcome.flashBytes);
  r.eepromChecksum = checksum(bench.eepromImage(), outcome.eepromBytes);
  r.flashSha256 = outcome.flashSha256;
  r.eepromSha256 = outcome.eepromSha256;
  r.fusesSha256 = outcome.fusesSha256;
  if (o.programFuse) {
    const FuseModel& model = ModelOf(bench.deviceIndex());
    r.lockMode = LockModeName(DriverOf(bench.device()).lockFuse.avrLockModes, o.lockFuse.lockMode);
    const auto add = [&r](const char* name, bool programmed) {
      r.fuses += (r.fuses.empty() ? "" : " ") + std::string(name) + (programmed ? "=0" : "=1");
    };
    for (int i = 0; i < model.fuseCount; ++i) {
      if (IsFuseBit(model, i)) add(model.fuseNames[i], o.lockFuse.fuse[i]);
    }
    for (int i = 0; i < model.bootLockCount; ++i) add(model.bootLockNames[i], o.lockFuse.bootLock[i]);
  }
  // What the part got beyond the images' files: its serial numbers' bytes and its unit data.
  std::vector<production::UnitField> written;
  for (const auto& [memory, number] : {std::pair{production::Memory::Flash, flash}, std::pair{production::Memory::Eeprom, eeprom}}) {
    if (!number) continue;
    const std::optional<SerialPlacement> placed =
        SerialPlacementOf(SerialCounterOf(o, memory == production::Memory::Flash), *number);
    if (placed) written.push_back({memory, placed->first, placed->bytes});
  }
  if (unit) {
    r.unitList = m_unitList;
    r.unitRow = unit->row;
    written.insert(written.end(), unit->fields.begin(), unit->fields.end());
  }
  r.bytesWritten = production::UnitFieldsText(written);
  r.kept = kept;
  r.steps = outcome.steps;
  r.status = outcome.statusText;
  r.scan = m_scan;
  r.result = done ? production::PartResult::Done
                  : cancelled ? production::PartResult::Cancelled : production::PartResult::Failed;
  return r;
}

}  // namespace torvu

#include "operations/production_run.h"

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/fuse_texts.h"
#include "app/message_ids.h"
#include "app/messages.h"
#include "app/system_files.h"
#include "app/user_interface.h"
#include "devices/fuse_model.h"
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
  try {
    for (const production::Memory memory : {production::Memory::Flash, production::Memory::Eeprom}) {
      if (!Counts(bench, memory)) continue;
      const bool isFlash = memory == production::Memory::Flash;
      const ProjectOptions& o = bench.project().options();
      const SerialCounter counter = SerialCounterOf(o, isFlash);
      const std::optional<int64_t> start = ReadSerial(isFlash ? bench.flashImage() : bench.eepromImage(), counter);
      if (!start) {
        part.error = SerialUnreadableProblem(counter) + "; nothing was programmed";
        SpoilAll(reservations);
        return part;
      }
      const production::Reservation r = m_store.Reserve(m_counter, memory, *start, m_holder);
      (isFlash ? given.flash : given.eeprom) = r.number;
      reservations.push_back(r.id);
      // A number its bytes cannot hold would go into the chip cut short, equal to an earlier
      // part's: the counter is used up, and its number is spoiled, never programmed.
      if (auto problem = SerialFitProblem(r.number, counter)) {
        part.error = *problem + "; nothing was programmed";
        SpoilAll(reservations);
        return part;
      }
    }
  } catch (const production::StoreError& e) {
    // A number without its reservation never goes into a part: nothing is programmed.
    part.error = std::string(e.what()) + "; nothing was programmed";
    SpoilAll(reservations);
    return part;
  }

  // The signature this part answers with, not the one of the part before it.
  bench.boardContext().signature = {0xFF, 0xFF, 0xFF};
  bool done = bench.AutoProgram(quiet, given);
  const bool wasCancelled = cancelled && cancelled();
  if (wasCancelled) done = false;
  production::LogRecord record = Record(bench, given.flash, given.eeprom, done, wasCancelled);
  try {
    // The numbers' end and the record in one transaction: a record that cannot be written
    // leaves no number marked used.
    m_store.Finish(reservations, done, record);
  } catch (const production::StoreError& e) {
    part.error = std::string(e.what()) + "; the part counts as failed";
    SpoilAll(reservations);
    return part;
  }
  part.done = done;
  part.record = std::move(record);
  return part;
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

production::LogRecord ProductionRun::Record(Workbench& bench, std::optional<int64_t> flash,
                                            std::optional<int64_t> eeprom, bool done, bool cancelled) const {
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
  r.steps = outcome.steps;
  r.status = outcome.statusText;
  r.scan = m_scan;
  r.result = done ? production::PartResult::Done
                  : cancelled ? production::PartResult::Cancelled : production::PartResult::Failed;
  return r;
}

}  // namespace torvu

#include "operations/station_part.h"

#include <memory>
#include <utility>

#include "app/settings_store.h"
#include "app/user_interface.h"
#include "operations/production_run.h"
#include "operations/station.h"
#include "operations/workbench.h"

namespace torvu {

namespace {

StationPartOutcome Refused(StationPartOutcome outcome, PartRefusal kind, std::string subject, std::string text,
                           bool flash = false) {
  outcome.end = StationPartEnd::Refused;
  outcome.refusal = Refusal{kind, std::move(subject), flash, std::move(text)};
  return outcome;
}

// Why the part cannot be programmed as the job asks, found without touching the board; the
// store opened for the part when there is one.
std::optional<StationPartOutcome> RefusalBeforeTheBoard(Workbench& bench, const StationJob& job,
                                                        const production::StopAsked& stop,
                                                        std::unique_ptr<production::Store>& store,
                                                        const StationPartOutcome& outcome) {
  // A file the project names that did not load would leave its memory out of the sequence.
  for (const bool isFlash : {true, false}) {
    const std::string& named = bench.project().namedFile(isFlash);
    if (!named.empty() && !(isFlash ? bench.flashImage() : bench.eepromImage()).HasData()) {
      return Refused(outcome, PartRefusal::FileNotLoaded, named,
                     "the project's " + std::string(isFlash ? "Flash" : "EEPROM") + " file '" + named + "' did not load",
                     isFlash);
    }
  }
  if (!job.store) {
    // Each board programs from its own copy of the images, loaded afresh for every part: a
    // number counted in one would be given again by the others and by the next part.
    const ProjectOptions& o = bench.project().options();
    if ((o.autoIncrementFlash && bench.flashImage().HasData()) || (o.autoIncrement && bench.eepromImage().HasData())) {
      return Refused(outcome, PartRefusal::CountsWithoutStore, {},
                     "the project counts a serial number and no production store hands the numbers out");
    }
    if (!job.unitList.empty()) {
      return Refused(outcome, PartRefusal::UnitsWithoutStore, job.unitList,
                     "the unit list '" + job.unitList + "' needs a production store");
    }
    return std::nullopt;
  }
  try {
    store = OpenLineStore(*job.store, stop);
  } catch (const production::StoreError& e) {
    return Refused(outcome, PartRefusal::StoreUnusable, e.what(), e.what());
  }
  if (job.unitList.empty()) return std::nullopt;
  // The reservation itself refuses a list that ran out since (another station took the last
  // row): this look only keeps a list known to be empty away from the board.
  production::UnitCounts counts;
  try {
    counts = store->CountUnits(job.unitList);
  } catch (const production::StoreError& e) {
    return Refused(outcome, PartRefusal::UnitListUnusable, e.what(), e.what());
  }
  if (counts.unused == 0) {
    return Refused(outcome, PartRefusal::UnitsRunOut, job.unitList,
                   "the unit list '" + job.unitList + "' has no unused row left");
  }
  return std::nullopt;
}

}  // namespace

StationPartOutcome RunStationPart(StationBoard& board, UserInterface& ui, const StationJob& job) {
  StationPartOutcome outcome;
  const auto cancelled = [&board, &job] { return board.cancelled() || (job.cancelled && job.cancelled()); };
  SettingsStore settings(job.settingsPath);
  Workbench& bench = board.OpenBench(ui, settings);
  struct Closer {
    StationBoard& board;
    ~Closer() { board.CloseBench(); }
  } closer{board};
  if (!bench.project().LoadProject(job.projectPath)) {
    return Refused(outcome, PartRefusal::ProjectUnreadable, job.projectPath,
                   "cannot read project '" + job.projectPath + "'");
  }
  outcome.part = bench.device().name;
  board.SetPart(outcome.part);
  std::unique_ptr<production::Store> store;
  if (auto refused = RefusalBeforeTheBoard(bench, job, cancelled, store, outcome)) return std::move(*refused);

  // An empty socket is no failed part: nothing is counted, no number or row is taken.
  if (job.probeFirst && ProbePart(bench) == PartPresence::Absent) {
    outcome.end = StationPartEnd::NoPart;
    return outcome;
  }

  bool ok = false;
  if (store) {
    ProductionRun run(*store, job.counter, production::Holder{job.station, board.port()});
    run.SetScan(job.scan);
    run.UseUnitList(job.unitList, job.unitsWarn);
    ProductionPart produced = run.Part(bench, false, cancelled);
    outcome.storeError = std::move(produced.error);
    outcome.warning = std::move(produced.warning);
    outcome.record = std::move(produced.record);
    ok = produced.done && outcome.storeError.empty();
  } else {
    ok = bench.AutoProgram(false);
  }
  outcome.run = bench.lastAutoProgram();
  outcome.end = ok ? StationPartEnd::Done : StationPartEnd::Failed;
  if (ok) board.PartDone();
  return outcome;
}

}  // namespace torvu

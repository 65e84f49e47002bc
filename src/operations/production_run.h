// Auto-program against a production store: a part's serial numbers reserved before the
// sequence touches it, written into the images, marked used after DONE or spoiled otherwise,
// and the part's record in the production log. The window and torvu-cli run the same.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "operations/auto_program.h"
#include "production/store.h"

namespace torvu {

class Workbench;

struct ProductionPart {
  bool done = false;                            // ended with DONE and the store holds it
  std::optional<production::LogRecord> record;  // the record written, when it was written
  std::string error;                            // why the store failed the part, or empty
  std::string warning;                          // the unit list runs low, or empty
};

// What a part reprogrammed in repair already holds and keeps instead of new bytes from the
// store (the project's keepSerialFlash, keepSerial and keepUnit), read before it is erased.
struct HeldByPart {
  std::optional<int64_t> flash;            // a serial number it keeps
  std::optional<int64_t> eeprom;
  std::optional<production::UnitRow> unit;  // the unit list's row whose bytes it holds
  // As the log's `kept` column says it: "serial flash, unit"; empty when it keeps nothing.
  std::string Text() const;
};

class ProductionRun {
 public:
  // `counter` names the store's counter; `holder` the station and port in the log.
  ProductionRun(production::Store& store, std::string counter, production::Holder holder);

  // The memories whose number the store gives: those the project counts and programs.
  static bool Counts(Workbench& bench, production::Memory memory);

  // One part on `bench`. `cancelled` tells whether the person cancelled the run (the record
  // then says so). Nothing is programmed when a number cannot be reserved.
  ProductionPart Part(Workbench& bench, bool quiet, const std::function<bool()>& cancelled);

  production::Store& store() { return m_store; }
  // What a scanner read for the next part (an order, a board label): its record's scan.
  void SetScan(std::string scan) { m_scan = std::move(scan); }
  // Each part also gets the next unused row of the store's unit list `name`, reserved with its
  // serial numbers: written into the images, used after DONE, spoiled when the part failed once
  // programming began, returned to the list when it failed before. A part's warning says when
  // fewer than `warnBelow` rows remain. An empty name: no list.
  void UseUnitList(std::string name, int64_t warnBelow = 0) {
    m_unitList = std::move(name);
    m_unitsWarnBelow = warnBelow;
  }
  const std::string& unitList() const { return m_unitList; }

 private:
  production::LogRecord Record(Workbench& bench, const GivenSerials& given, const std::optional<production::UnitRow>& unit,
                               const std::string& kept, bool done, bool cancelled) const;
  void SpoilAll(const std::vector<int64_t>& reservations);
  // Reads what the part holds where the project keeps it; the reason the part is refused (it
  // could not be read, or it holds bytes that are neither erased nor what may be kept), or
  // nothing.
  std::optional<std::string> ReadHeld(Workbench& bench, HeldByPart& held);
  // Ends a unit row as far as the store can still be reached (a row it cannot end now is
  // spoiled by the next run, when this process or its session is gone).
  void EndUnitQuietly(const production::UnitOutcome& unit);

  production::Store& m_store;
  std::string m_counter;
  production::Holder m_holder;
  std::string m_scan;
  std::string m_unitList;
  int64_t m_unitsWarnBelow = 0;
};

// Opens the store at `address` for programming parts: what a station stopped mid-part left
// reserved is spoiled first. `stop` ends a wait on the store. Throws production::StoreError.
std::unique_ptr<production::Store> OpenLineStore(const std::string& address, production::StopAsked stop = {});

// Auto-program once on `bench` with numbers from the store at `address`, opened for this run
// (what a crashed run left reserved is spoiled first). When the store cannot be used a box says
// so, naming the store, and nothing is programmed (`quiet`: the line goes to the quiet log
// instead). True when the part ended with DONE and the store holds its record.
bool AutoProgramFromStore(Workbench& bench, const std::string& address, bool quiet);

// The counter a project's numbers come from unless one is named: the project file's name
// without its folder and extension.
std::string DefaultCounterName(const std::string& projectPath);

}  // namespace torvu

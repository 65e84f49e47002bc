// One part on one board of a station: the job every face of the station runs on the board's
// worker (the window's station view, torvu-cli serve). The project is loaded afresh for every
// part; a part the station cannot program is refused before the board is touched; the socket is
// looked into first when the face asks; then the project's Auto-program runs, with its numbers
// (and a unit list's row) from the production store when there is one. The outcome says what
// happened in terms each face turns into its own words: a tile of the window, an event of the
// service.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "operations/auto_program.h"
#include "production/store.h"

namespace torvu {

class StationBoard;
class UserInterface;

// What a part is programmed with, the same for every board of a start.
struct StationJob {
  std::string projectPath;             // loaded afresh for every part
  std::filesystem::path settingsPath;  // the settings the board's Workbench is opened with
  std::optional<std::string> store;    // the production store's address, or none
  std::string counter;                 // the store's counter
  std::string station;                 // the station's name in the log (the port is the board's)
  std::string scan;                    // what a scanner read for the part, or empty
  std::string unitList;                // the store's unit list each part takes a row of; empty: none
  int64_t unitsWarn = 0;               // a warning when fewer unused rows than this remain
  bool probeFirst = false;             // an empty socket is "no part", not a failed part
  std::function<bool()> cancelled;     // besides the station's Cancel; may be empty
};

// Why a part was refused before its board was touched.
enum class PartRefusal {
  ProjectUnreadable,   // `subject`: the project's path
  FileNotLoaded,       // `subject`: the file the project names for the memory `flash` (or EEPROM)
  CountsWithoutStore,  // the project counts a serial number and no store hands the numbers out
  UnitsWithoutStore,   // `subject`: the list; a unit list needs a store
  StoreUnusable,       // `subject`: the store's reason (it names the store)
  UnitListUnusable,    // `subject`: the store's reason (no such list, a store without lists)
  UnitsRunOut,         // `subject`: the list, which has no unused row left
};

struct Refusal {
  PartRefusal kind = PartRefusal::ProjectUnreadable;
  std::string subject;
  bool flash = false;
  std::string text;  // in English, as the service and torvu-cli say it
};

enum class StationPartEnd {
  Refused,  // before the board was touched: `refusal` says why
  NoPart,   // the socket is empty (only when the job looks first): nothing counted or taken
  Done,     // ended with DONE (and, with a store, the store holds its record)
  Failed,   // the sequence ran and failed, or the store failed the part
};

struct StationPartOutcome {
  StationPartEnd end = StationPartEnd::Failed;
  Refusal refusal;              // when Refused
  std::string part;             // the project's part, once the project loaded
  AutoProgramOutcome run;       // the sequence's outcome; empty when it never ran
  std::string storeError;       // why the store failed the part, or empty
  std::string warning;          // the unit list runs low (in the language in force), or empty
  std::optional<production::LogRecord> record;  // the record written, when there is a store
  int status() const { return end == StationPartEnd::Done ? 0 : 1; }
};

// Runs one part on `board` (its Workbench opened on `ui`, closed again before it returns) and
// counts it as done on the board when it is.
StationPartOutcome RunStationPart(StationBoard& board, UserInterface& ui, const StationJob& job);

}  // namespace torvu

// The production store: serial-number counters that never hand a number out twice, and the
// production log, one record per part. Two back ends behind one interface: SQLite (one file,
// the embedded default) and PostgreSQL (several stations sharing one counter). The database
// gives the atomicity: a number is taken from its counter and recorded as reserved in one
// transaction, so two processes or two stations never get the same number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace torvu::production {

// A store that cannot be opened, reached or written. The text names the store (its address
// without a password) and the reason.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The memory a counter counts for: a part may carry a number in its Flash and in its EEPROM.
enum class Memory { Flash, Eeprom };
const char* MemoryName(Memory memory);  // "flash", "eeprom"

// Who holds a reservation: the station's name, the board's port, and the process.
struct Holder {
  std::string station;
  std::string port;
};

struct Reservation {
  int64_t id = 0;
  int64_t number = 0;
};

enum class PartResult { Done, Failed, Cancelled };
const char* PartResultName(PartResult result);  // "done", "failed", "cancelled"

// One programmed (or attempted) part.
struct LogRecord {
  std::string time;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"; filled in by Log when empty
  std::string station;
  std::string port;
  std::string part;
  std::string signature;  // the bytes read, "1E 93 07"; empty when none was read
  std::optional<int64_t> flashSerial;
  std::optional<int64_t> eepromSerial;
  std::string flashChecksum;   // "0x1234" as the load status shows it; empty without an image
  std::string eepromChecksum;
  // The SHA-256 (64 lowercase hex digits) of the bytes sent to the part's Flash and EEPROM,
  // serial number included; empty when that memory was not programmed.
  std::string flashSha256;
  std::string eepromSha256;
  // The SHA-256 of the part's bytes of the lock and fuse instructions sent, in order; empty
  // when the lock and fuse step did not run or sent nothing.
  std::string fusesSha256;
  std::string lockMode;        // empty when the lock and fuse bits were not programmed
  std::string fuses;           // the fuse and boot lock bits written, "NAME=0 NAME=1 ..."
  std::string steps;           // each step and its outcome, "erase=ok program-eeprom=failed"
  std::string status;          // the final status text
  PartResult result = PartResult::Failed;
  std::string counter;         // the counter the serial numbers came from; empty without one
  std::string scan;
  std::string unitList;             // the unit list the part's data came from; empty without one
  std::optional<int64_t> unitRow;   // its row
  // The bytes put into the images for the part: serial numbers and unit data, each as
  // "flash:0x1F00=53 4E 2D", separated by "; ".
  std::string bytesWritten;
  // What the part already held and kept instead of new bytes from the store, "serial flash",
  // "serial eeprom", "unit", joined by ", " ("serial flash, unit"); empty when it kept nothing.
  // A kept serial number is the record's serial number; a kept unit's row is its unit row.
  std::string kept;
};

// Bytes a part gets at an address of one memory: one field of a unit list's row, or a serial
// number as it was written.
struct UnitField {
  Memory memory = Memory::Flash;
  int64_t address = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const UnitField&) const = default;
};
// Fields as the store and the log keep them: "flash:0x1F00=53 4E 2D; eeprom:0x0010=01 02".
std::string UnitFieldsText(const std::vector<UnitField>& fields);
// Reads UnitFieldsText back; nothing when the text is not in that form.
std::optional<std::vector<UnitField>> ParseUnitFields(const std::string& text);

// A row of a unit list: what one part gets, and what became of it.
struct UnitRow {
  int64_t row = 0;  // from 1, in the order of the imported file
  std::vector<UnitField> fields;
  std::string state;  // "unused", "reserved", "used", "spoiled"
  int64_t returned = 0;  // how often a failed part gave the row back before its bytes reached a chip
  std::string part, station, port;
  std::string time;  // when it was reserved, used or spoiled
  std::optional<int64_t> serial;  // the serial number of the part that used or spoiled it
  std::optional<int64_t> logId;   // the production log's record of that part
};

struct UnitCounts {
  int64_t unused = 0, reserved = 0, used = 0, spoiled = 0;
  int64_t returned = 0;  // rows given back by failed parts (now unused again), counted once a return
};

// What one part asks of the store before it is touched, in one transaction.
struct PartRequest {
  std::string counter;
  // Each counted memory and the number its counter starts at when it is used for the first time.
  std::vector<std::pair<Memory, int64_t>> numbers;
  std::string unitList;  // empty: none
};
struct PartReservation {
  std::vector<Reservation> numbers;  // in the order asked
  std::optional<UnitRow> unit;       // the row reserved, when a list was asked
  int64_t unitsLeft = 0;             // unused rows of the list after this one
};

// How a part's unit row ends: used (DONE), spoiled (its bytes may have reached a chip), or
// returned to the list (nothing was written to the part: the row is unused again).
enum class UnitEnd { Used, Spoiled, Returned };
struct UnitOutcome {
  std::string list;
  int64_t row = 0;
  UnitEnd end = UnitEnd::Spoiled;
  std::string part;
  std::optional<int64_t> serial;
};

struct LogQuery {
  std::optional<std::string> since;  // records at or after this UTC time
  std::optional<int64_t> serial;     // records with this Flash or EEPROM serial number
  std::optional<std::string> counter;  // records whose numbers came from this counter
  std::optional<int64_t> newest;       // only the newest this many of them (still oldest first)
};

class Store {
 public:
  virtual ~Store() = default;

  // The store's address as it may be shown: without a password.
  virtual std::string Name() const = 0;

  // Takes the next number of the counter `counter` for `memory` and records it as reserved by
  // `holder`. A counter used for the first time starts at `start`.
  Reservation Reserve(const std::string& counter, Memory memory, int64_t start, const Holder& holder) {
    return ReservePart({.counter = counter, .numbers = {{memory, start}}, .unitList = {}}, holder).numbers.at(0);
  }
  // The part got its number and ended with DONE. A reservation that is no longer open (used,
  // spoiled, or unknown) is an error: the number may have gone to another part.
  void MarkUsed(int64_t reservation) { End({reservation}, true, nullptr, nullptr); }
  // The part failed or was cancelled: the number is never handed out again. An error, as for
  // MarkUsed, when the reservation is no longer open.
  void Spoil(int64_t reservation) { End({reservation}, false, nullptr, nullptr); }
  // The end of a part in one transaction: its reservations marked used (`done`) or spoiled, and
  // its record written. Either all of it is in the store or none of it: a record that cannot be
  // written leaves the reservations open (for Spoil, or the next run's SpoilAbandoned).
  void Finish(const std::vector<int64_t>& reservations, bool done, const LogRecord& record,
              const UnitOutcome* unit = nullptr) {
    End(reservations, done, &record, unit);
  }
  // A part's unit row ended without a record (the part was refused, or its record could not be
  // written). An error when the row is no longer reserved.
  void EndUnit(const UnitOutcome& unit) { End({}, false, nullptr, &unit); }

  // The numbers of a part's counted memories and the next unused row of its unit list,
  // reserved by `holder` in one transaction: either all of them or none. A list that is
  // unknown or has no unused row left is an error, and nothing is reserved.
  virtual PartReservation ReservePart(const PartRequest& request, const Holder& holder) = 0;

  // Makes the list `name` of `rows` (numbered from 1) in one transaction: an error, and nothing
  // made, when a list of that name exists. `source` names the file it came from.
  virtual void ImportUnits(const std::string& name, const std::string& source,
                           const std::vector<std::vector<UnitField>>& rows) = 0;
  // The list's rows in order, and their counts by state; an error for an unknown list.
  virtual std::vector<UnitRow> Units(const std::string& name) = 0;
  virtual UnitCounts CountUnits(const std::string& name) = 0;
  // Throws when the store is no longer the one that was opened: its file deleted, moved or
  // replaced, its server no longer answering. A part is refused before its number is taken.
  virtual void CheckStillThere() = 0;
  // Reservations and unit rows whose process is gone without marking them (a crash, a kill):
  // spoiled, since the part may have got their bytes. The number of them spoiled.
  virtual int SpoilAbandoned() = 0;

  virtual void Log(const LogRecord& record) = 0;
  // The records in the order they were written.
  virtual std::vector<LogRecord> Records(const LogQuery& query) = 0;

  // Every reservation of a counter, for tests and reports: number and state.
  struct NumberState {
    int64_t number;
    std::string state;  // "reserved", "used", "spoiled"
  };
  virtual std::vector<NumberState> Numbers(const std::string& counter, Memory memory) = 0;

 protected:
  // MarkUsed, Spoil, Finish and EndUnit: `reservations` marked used (`done`) or spoiled,
  // `record`, when given, written, and `unit`, when given, ended (with the record's id), in one
  // transaction.
  virtual void End(const std::vector<int64_t>& reservations, bool done, const LogRecord* record,
                   const UnitOutcome* unit) = 0;
};

// What a store is opened for.
enum class Access {
  Write,  // counters and the log: a SQLite file is made on first use, the schema brought up
  Read,   // the log only: nothing is made or changed, a read-only file or role is enough
};

// Asked while the store waits on its database (a lock, a server): true when the person wants
// the wait to end (Ctrl-C). The statement then ends at once with a StoreError, and a statement
// begun after that waits only a short while, so that a part's numbers are spoiled as far as the
// store still answers.
using StopAsked = std::function<bool()>;

// How long a statement may wait on a lock or a server unless the address sets its own, in
// milliseconds (SQLite's busy wait; PostgreSQL's statement_timeout and lock_timeout).
inline constexpr int kStoreWaitMs = 10000;

// Opens the store at `address`: "sqlite:PATH" (created with its schema on first use) or a
// PostgreSQL connection URI ("postgresql://..." or "postgres://..."). For writing the schema is
// brought to the current version. Every wait on the database is bounded. Throws StoreError
// naming the store when it cannot be reached, is locked or is not writable (for Read: is
// missing or holds no store).
std::unique_ptr<Store> OpenStore(const std::string& address, Access access = Access::Write, StopAsked stop = {});

// True when a store address carries a password in any form a connection would take it from:
// in the authority (postgresql://user:secret@...), as a query key however spelt or encoded
// (?password=, ?%70assword=, ?PASSWORD=), or as a password= word of a key=value address.
bool AddressHoldsPassword(const std::string& address);

// `address` with every password replaced by "***", for messages. A PostgreSQL URI that does not
// parse shows "***" for its whole user part and every query value.
std::string ShownAddress(const std::string& address);

// The log's fields as columns, in the order of the column table (log_columns.h): the CSV header's
// names (which are also the keys of a record's JSON line) and a record's fields as text (an empty
// text for a missing number).
const std::vector<std::string>& LogColumns();
std::vector<std::string> LogFields(const LogRecord& record);
// One CSV line (RFC 4180) of `fields`, without its line end: a field is quoted when it holds a
// comma, a quote or a line end, with its quotes doubled.
std::string CsvLine(const std::vector<std::string>& fields);
// The whole log as CSV: the header row and one row a record, every line ending in CRLF. A cell
// that a spreadsheet would take for a formula (it begins with =, +, -, @, a tab or a CR) gets a
// leading ' so that it shows as text.
std::string LogCsv(const std::vector<LogRecord>& records);

// `text` for one line of a terminal: line breaks, other control characters, a backslash and
// bytes that are not UTF-8 written as \n, \r, \t, \\ and \xNN.
std::string PrintableText(const std::string& text);

// The current time in UTC as the log writes it.
std::string UtcNow();

// True when `text` is a time the log can be searched from: "YYYY-MM-DD",
// "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", optionally ending in "Z", that exists in the
// calendar (no 2026-02-30, no 25:00).
bool ParseLogTime(const std::string& text, std::string& normalized);

}  // namespace torvu::production

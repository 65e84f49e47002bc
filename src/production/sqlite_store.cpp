// The production store in one SQLite file: WAL, full syncs, and every change in an
// immediate transaction, so the file lock orders the processes that share it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/system_files.h"
#include "production/backends.h"
#include "production/libsqlite.h"

namespace torvu::production::detail {

namespace {

// How long a change waits for another process's transaction before the store counts as locked.
constexpr int kBusyTimeoutMs = kStoreWaitMs;

// The start time of a process since boot (field 22 of /proc/PID/stat), or empty when the
// process does not exist.
std::string StartTimeOf(long pid) {
  // Reads the single line of /proc/PID/stat; if the process has ended, the file cannot be opened,
  // getline fails and the result is empty.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  // The command name (field 2) is in parentheses and may hold blanks: count after its end.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  // Skipping the ')' and the blank after it makes the first token read field 3 (the state letter).
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // The counter starts at 3 to match that first token; a line with fewer than 22 fields ends the
  // loop and yields empty.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return field;
  }
  return {};
}

}  // namespace

// Holder text "host/pid/start", e.g. "bench1/4321/987654"; the start time tells a reused pid from
// the process that wrote it.
std::string ThisProcess() {
  const long pid = static_cast<long>(getpid());
  return HostName() + "/" + std::to_string(pid) + "/" + StartTimeOf(pid);
}

// Answers true, meaning "leave it alone", for any holder it cannot judge: fewer than two slashes,
// another host, or a pid that is not a positive whole number. Only a holder on this host whose
// process is gone, or whose start time differs, counts as ended.
bool MayStillRun(const std::string& holder) {
  const size_t first = holder.find('/');
  // When there is no first slash the second search starts at 0 and finds nothing either, so the
  // check below returns true.
  const size_t second = holder.find('/', first == std::string::npos ? 0 : first + 1);
  if (first == std::string::npos || second == std::string::npos) return true;
  if (holder.substr(0, first) != HostName()) return true;
  char* end = nullptr;
  const std::string pidText = holder.substr(first + 1, second - first - 1);
  const long pid = std::strtol(pidText.c_str(), &end, 10);
  // The pid text must be non-empty and consist only of digits, so "43x" or "-1" leave the holder
  // as possibly running.
  if (pidText.empty() || *end != '\0' || pid <= 0) return true;
  const std::string start = StartTimeOf(pid);
  // Empty start means no such process; a different start means the pid now belongs to another
  // process. Both mean ended. For "bench1/4321/987654", pid 4321 started at 987654 still runs,
  // anything else has ended.
  return !start.empty() && start == holder.substr(second + 1);
}


namespace {

// The library's functions, once a store has loaded it (OpenSqlite does, before anything else).
const LibSqlite& Sql() {
  // Loaded once, on first use; the reason text is dropped here because OpenSqlite has already
  // loaded the library or thrown with its reason.
  static const LibSqlite* const library = [] {
    std::string why;
    return LoadLibSqlite(why);
  }();
  return *library;
}

// Owns one prepared statement and finalizes it on destruction; parameter indexes for Bind start at
// 1, column indexes for reading start at 0. Errors go to the given callback, which in this file
// throws.
class Statement {
 public:
  // Length -1 makes SQLite read the SQL up to its terminating NUL.
  Statement(sqlite3* db, const char* sql, const std::function<void(const std::string&)>& fail) : m_fail(fail) {
    if (Sql().sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) fail(Sql().sqlite3_errmsg(db));
  }
  Statement(sqlite3* db, const std::string& sql, const std::function<void(const std::string&)>& fail)
      : Statement(db, sql.c_str(), fail) {}
  ~Statement() { Sql().sqlite3_finalize(m_statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as std::string(state) may
    // be destroyed before Step runs.
    Sql().sqlite3_bind_text(m_statement, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, int64_t value) {
    Sql().sqlite3_bind_int64(m_statement, i, value);
    return *this;
  }
  // An empty optional binds SQL NULL, which is how missing serials and log ids are stored.
  Statement& Bind(int i, const std::optional<int64_t>& value) {
    if (value) return Bind(i, *value);
    Sql().sqlite3_bind_null(m_statement, i);
    return *this;
  }
  // True while there is a row.
  bool Step() {
    // SQLITE_DONE ends the rows quietly; any other code goes to the failure callback with the
    // connection's message, so callers never see an error as a plain false.
    const int rc = Sql().sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) m_fail(Sql().sqlite3_errmsg(Sql().sqlite3_db_handle(m_statement)));
    return false;
  }
  int64_t Int(int column) const { return Sql().sqlite3_column_int64(m_statement, column); }
  // Ready to run again with new values.
  void Reset() { Sql().sqlite3_reset(m_statement); }
  // Checked before Int, because reading NULL as an integer gives 0, which cannot be told from a
  // stored 0.
  bool IsNull(int column) const { return Sql().sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
  std::string Text(int column) const {
    const unsigned char* text = Sql().sqlite3_column_text(m_statement, column);
    // A NULL text column comes back as an empty string.
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }

 private:
  sqlite3_stmt* m_statement = nullptr;
  std::function<void(const std::string&)> m_fail;
};

// One connection per store. Every change runs inside a Transaction, and lock waits go through
// Busy, which leaves its reason in m_busyReason for the next Fail.
class SqliteStore : public Store {
 public:
  // Writers get WAL, full syncs and a schema brought up to kSchemaVersion; readers get the file's
  // own version, falling back to an immutable open. Both then record the file's device and inode.
  SqliteStore(const std::string& path, std::string shownName, Access access, StopAsked stop)
      : m_name(std::move(shownName)), m_path(path), m_stop(std::move(stop)) {
    try {
      struct stat file {};
      // Reading never makes a file: a mistyped path is an error, not an empty log.
      if (access == Access::Read && ::stat(path.c_str(), &file) != 0) Fail(std::strerror(errno));
      // FULLMUTEX lets SQLite serialize use of the one connection across threads.
      const int flags = access == Access::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      const int rc = Sql().sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
      // Without a handle there is no connection message, so the result code's generic text is
      // used.
      if (rc != SQLITE_OK) Fail(m_db != nullptr ? Sql().sqlite3_errmsg(m_db) : Sql().sqlite3_errstr(rc));
      // Set before any statement runs, so that every lock wait, including those during migration,
      // passes through Busy.
      Sql().sqlite3_busy_handler(m_db, &SqliteStore::Busy, this);
      if (access == Access::Write) {
        UseWriteAheadLog();
        Exec("PRAGMA synchronous=FULL");
        Migrate();
      } else {
        try {
          m_version = ReadVersion();
        } catch (const StoreError&) {
          // The low byte of the extended code is the primary code, so every READONLY and CANTOPEN
          // variant is caught.
          const int code = Sql().sqlite3_extended_errcode(m_db) & 0xFF;
          if (code != SQLITE_READONLY && code != SQLITE_CANTOPEN) throw;
          // A file in a folder this user may not write: the index of its write-ahead log
          // cannot be made, so the file is read as it lies on disk.
          Sql().sqlite3_close_v2(m_db);
          m_db = nullptr;
          // immutable=1 makes SQLite neither lock the file nor look for its write-ahead log;
          // changes made elsewhere meanwhile may go unseen.
          const std::string uri = "file:" + UriPath(path) + "?immutable=1";
          const int again = Sql().sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                                            nullptr);
          if (again != SQLITE_OK) Fail(m_db != nullptr ? Sql().sqlite3_errmsg(m_db) : Sql().sqlite3_errstr(again));
          m_version = ReadVersion();
        }
      }
      // The file that was opened: a part is refused once the path no longer leads to it.
      if (::stat(path.c_str(), &file) != 0) Fail(std::strerror(errno));
      m_device = file.st_dev;
      m_inode = file.st_ino;
    } catch (...) {
      Sql().sqlite3_close_v2(m_db);
      throw;
    }
  }
  ~SqliteStore() override { Sql().sqlite3_close_v2(m_db); }

  std::string Name() const override { return m_name; }

  // The numbers and the unit row are taken in one immediate transaction: if the unit list is
  // exhausted, the numbers already reserved roll back with it.
  PartReservation ReservePart(const PartRequest& request, const Holder& holder) override {
    Transaction t(*this);
    PartReservation part = NumbersFor(request, [&](Memory memory, int64_t start) {
      return ReserveNumber(request.counter, memory, start, holder);
    });
    // The lowest unused row: the transaction holds the write lock, so no other process takes it
    // before the commit.
    if (!request.unitList.empty()) {
      // ?5 appears twice and takes one bound value. The holder column gets this process's
      // identity, which SpoilAbandoned later checks.
      Statement take(m_db, "UPDATE unit_rows SET state = 'reserved', station = ?1, port = ?2, holder = ?3, time = ?4 "
                           "WHERE list = ?5 AND row_number = (SELECT min(row_number) FROM unit_rows WHERE list = ?5 "
                           "AND state = 'unused') RETURNING row_number, fields", Failer());
      take.Bind(1, holder.station).Bind(2, holder.port).Bind(3, m_process).Bind(4, UtcNow()).Bind(5, request.unitList);
      // No row came back: KnownList throws for an unknown list or an old schema, otherwise the
      // list is exhausted. Either throw rolls back the transaction.
      if (!take.Step()) {
        KnownList(request.unitList);
        Fail("the unit list '" + request.unitList + "' has no unused row left");
      }
      part.unit = ReservedRow(m_name, request.unitList, take.Int(0), take.Text(1), holder);
      // Stepping to the end finishes the UPDATE statement before the count below runs.
      while (take.Step()) {}
      Statement left(m_db, "SELECT count(*) FROM unit_rows WHERE list = ? AND state = 'unused'", Failer());
      left.Bind(1, request.unitList);
      // Counted after the take, so the row just reserved is not among those left.
      if (left.Step()) part.unitsLeft = left.Int(0);
    }
    t.Commit();
    return part;
  }

  // Numbers rows 1, 2, 3 … in the given order. A list of three rows gets row numbers 1 to 3. A
  // failure on any row leaves no part of the list behind.
  void ImportUnits(const std::string& name, const std::string& source,
                   const std::vector<std::vector<UnitField>>& rows) override {
    Transaction t(*this);
    {
      // The block finalizes the check before the inserts start.
      Statement exists(m_db, "SELECT 1 FROM unit_lists WHERE name = ?", Failer());
      exists.Bind(1, name);
      if (exists.Step()) Fail("a unit list named '" + name + "' exists already");
    }
    Statement(m_db, "INSERT INTO unit_lists (name, source, imported_at) VALUES (?, ?, ?)", Failer())
        .Bind(1, name).Bind(2, source).Bind(3, UtcNow()).Step();
    Statement insert(m_db, "INSERT INTO unit_rows (list, row_number, fields, state) VALUES (?, ?, ?, 'unused')", Failer());
    int64_t number = 0;
    for (const std::vector<UnitField>& row : rows) {
      // Reset in the loop keeps the earlier bindings, but all three are bound again for each row.
      insert.Bind(1, name).Bind(2, ++number).Bind(3, UnitFieldsText(row));
      insert.Step();
      insert.Reset();
    }
    t.Commit();
  }

  // KnownList first, so an unknown name is an error rather than an empty result.
  std::vector<UnitRow> Units(const std::string& name) override {
    KnownList(name);
    Statement select(m_db, "SELECT row_number, fields, state, returned, part, station, port, time, serial, log_id "
                           "FROM unit_rows WHERE list = ? ORDER BY row_number", Failer());
    select.Bind(1, name);
    std::vector<UnitRow> rows;
    while (select.Step()) {
      UnitRow row;
      row.row = select.Int(0);
      row.fields = StoredFields(m_name, name, row.row, select.Text(1));
      row.state = select.Text(2);
      row.returned = select.Int(3);
      row.part = select.Text(4);
      row.station = select.Text(5);
      row.port = select.Text(6);
      row.time = select.Text(7);
      // Serial and log id are set only when the row has them; returned rows have them cleared to
      // NULL.
      if (!select.IsNull(8)) row.serial = select.Int(8);
      if (!select.IsNull(9)) row.logId = select.Int(9);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  UnitCounts CountUnits(const std::string& name) override {
    KnownList(name);
    // One result row per state; sum(returned) adds up how many times the rows now in that state
    // were given back.
    Statement select(m_db, "SELECT state, count(*), sum(returned) FROM unit_rows WHERE list = ? GROUP BY state", Failer());
    select.Bind(1, name);
    UnitCounts counts;
    while (select.Step()) AddCount(counts, select.Text(0), select.Int(1), select.Int(2));
    return counts;
  }

  // Each reservation becomes "used" when done is true and "spoiled" otherwise. The new log
  // record's id goes to the unit row; without a record, log_id stays NULL. Any failure undoes all
  // of it.
  void End(const std::vector<int64_t>& reservations, bool done, const LogRecord* record,
           const UnitOutcome* unit) override {
    Transaction t(*this);
    for (int64_t id : reservations) Close(id, done ? "used" : "spoiled");
    std::optional<int64_t> logId;
    if (record != nullptr) logId = Insert(*record);
    if (unit != nullptr) CloseUnit(*unit, logId);
    // A file deleted or replaced while the part ran would take the commit with it.
    if (record != nullptr) CheckStillThere();
    t.Commit();
  }

  // Compares the path's current device and inode with those recorded at open; a missing path gets
  // its own wording, and other stat errors use the system's text.
  void CheckStillThere() override {
    struct stat file {};
    if (::stat(m_path.c_str(), &file) != 0) {
      Fail(errno == ENOENT ? "the file is gone (deleted or moved away since the store was opened)" : std::strerror(errno));
    }
    if (file.st_dev != m_device || file.st_ino != m_inode) Fail("the file was replaced since the store was opened");
  }

  // Finds reservations and unit rows whose holder has ended according to MayStillRun, and marks
  // them spoiled. Holders on other hosts are never touched. The result is the total, e.g. two
  // reservations and one row give 3.
  int SpoilAbandoned() override {
    Transaction t(*this);
    std::vector<int64_t> gone;
    {
      Statement open(m_db, "SELECT id, holder FROM reservations WHERE state = 'reserved'", Failer());
      while (open.Step()) {
        if (!MayStillRun(open.Text(1))) gone.push_back(open.Int(0));
      }
    }
    // The ids are collected first, and the SELECT is finalized before these updates change the
    // table it reads.
    for (int64_t id : gone) {
      Statement(m_db, "UPDATE reservations SET state = 'spoiled', finished_at = ? WHERE id = ?", Failer())
          .Bind(1, UtcNow()).Bind(2, id).Step();
    }
    std::vector<std::pair<std::string, int64_t>> rows;
    {
      Statement open(m_db, "SELECT list, row_number, holder FROM unit_rows WHERE state = 'reserved'", Failer());
      while (open.Step()) {
        if (!MayStillRun(open.Text(2))) rows.emplace_back(open.Text(0), open.Int(1));
      }
    }
    for (const auto& [list, row] : rows) {
      Statement(m_db, "UPDATE unit_rows SET state = 'spoiled', time = ? WHERE list = ? AND row_number = ?", Failer())
          .Bind(1, UtcNow()).Bind(2, list).Bind(3, row).Step();
    }
    t.Commit();
    return static_cast<int>(gone.size() + rows.size());
  }

  // A record on its own, in its own transaction.
  void Log(const LogRecord& record) override {
    Transaction t(*this);
    Insert(record);
    t.Commit();
  }

  // Each filter is written as "?N IS NULL OR …", and an unbound parameter is NULL, so a filter
  // whose value is not bound drops out. With newest set to 5, the five highest matching ids are
  // returned in ascending order.
  std::vector<LogRecord> Records(const LogQuery& query) override {
    // The counter column's expression depends on the schema version of the open file.
    const std::string counter = LogColumnAs("counter", m_version);
    const std::string matching = "(?1 IS NULL OR time >= ?1) AND (?2 IS NULL OR flash_serial = ?2 OR eeprom_serial = ?2) "
                                 "AND (?3 IS NULL OR " + counter + " = ?3)";
    // The newest only: taken from the end of the log, without reading the rest of it.
    const std::string where = query.newest ? "id IN (SELECT id FROM production_log WHERE " + matching +
                                                 " ORDER BY id DESC LIMIT ?4)"
                                           : matching;
    Statement select(m_db, "SELECT " + LogSelectList(m_version) + " FROM production_log WHERE " + where + " ORDER BY id",
                     Failer());
    if (query.since) select.Bind(1, *query.since);
    // Bound even when empty: the Bind overload that takes an optional gives NULL, which switches
    // the serial filter off.
    select.Bind(2, query.serial);
    if (query.counter) select.Bind(3, *query.counter);
    if (query.newest) select.Bind(4, query.newest);
    std::vector<LogRecord> records;
    while (select.Step()) {
      LogRecord r;
      int i = 0;
      // Result column i is read as the i-th entry of LogTable. Numbers are turned into text for
      // SetLogValue, and NULL becomes an empty optional.
      for (const LogColumn& column : LogTable()) {
        std::optional<std::string> stored;
        if (!select.IsNull(i)) stored = column.kind == LogKind::Number ? std::to_string(select.Int(i)) : select.Text(i);
        SetLogValue(column, r, stored);
        ++i;
      }
      records.push_back(std::move(r));
    }
    return records;
  }

  // Every reservation ever made for this counter and memory, of any state, in order of number.
  std::vector<NumberState> Numbers(const std::string& counter, Memory memory) override {
    Statement select(m_db, "SELECT number, state FROM reservations WHERE counter = ? AND memory = ? ORDER BY number",
                     Failer());
    select.Bind(1, counter).Bind(2, MemoryName(memory));
    std::vector<NumberState> numbers;
    while (select.Step()) numbers.push_back({select.Int(0), select.Text(1)});
    return numbers;
  }

 private:
  // An immediate transaction: it takes the write lock at once (waiting up to the busy
  // timeout), so a read inside it sees what no other process can change before the commit.
  class Transaction {
   public:
    // If BEGIN fails, Exec throws before the object exists, so no ROLLBACK is sent for it.
    explicit Transaction(SqliteStore& store) : m_store(store) { m_store.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      // Runs when Commit was not reached, e.g. a Fail threw; its result is ignored because it can
      // run while an exception is unwinding.
      if (!m_done) Sql().sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
      m_store.Exec("COMMIT");
      // Set only after COMMIT succeeded; a failed COMMIT leaves the destructor to roll back.
      m_done = true;
    }

   private:
    SqliteStore& m_store;
    bool m_done = false;
  };

  // m_busyReason is mutable so this const method can clear it, and the wait's reason then does not
  // stick to a later, unrelated error.
  [[noreturn]] void Fail(const std::string& reason) const {
    // A busy wait that gave up says why in its own words, not SQLite's bare "locked".
    std::string why = reason;
    if (!m_busyReason.empty()) why = m_busyReason;
    m_busyReason.clear();
    throw StoreError("store '" + m_name + "': " + why);
  }
  // Captures this: a Statement holding it must not outlive the store.
  std::function<void(const std::string&)> Failer() const {
    return [this](const std::string& reason) { Fail(reason); };
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    if (Sql().sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // The message from sqlite3_exec is copied before sqlite3_free releases it.
      const std::string reason = error != nullptr ? error : Sql().sqlite3_errmsg(m_db);
      Sql().sqlite3_free(error);
      Fail(reason);
    }
  }

  // Switching a file to write-ahead logging needs it to itself for a moment, and SQLite answers
  // "locked" at once, without the busy wait, while another connection holds it: a station that
  // starts beside another on a new file would be refused. The switch is tried again until the
  // busy timeout.
  void UseWriteAheadLog() {
    // Measured on the steady clock, so changes to the wall clock neither shorten nor lengthen the
    // wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
      sqlite3_stmt* statement = nullptr;
      int rc = Sql().sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &statement, nullptr);
      std::string mode;
      if (rc == SQLITE_OK) {
        rc = Sql().sqlite3_step(statement);
        if (rc == SQLITE_ROW) mode = reinterpret_cast<const char*>(Sql().sqlite3_column_text(statement, 0));
      }
      // Read before the statement is finalized.
      const std::string reason = Sql().sqlite3_errmsg(m_db);
      Sql().sqlite3_finalize(statement);
      if (rc == SQLITE_ROW) {
        // A row answering with any other mode means SQLite kept the old journal mode.
        if (mode != "wal") Fail("the file cannot be switched to write-ahead logging");
        return;
      }
      // The low byte matches BUSY together with its extended codes; any other error, or a passed
      // deadline, fails at once.
      if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= giveUp) Fail(reason);
      if (m_stop && m_stop()) Fail("interrupted while another process held the store");
      // Retried every 20 ms, so a timeout of 1000 ms allows about 50 tries.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // `path` as the path of a file: URI, with the characters a URI gives a meaning %-encoded.
  static std::string UriPath(const std::string& path) {
    // "/data/50% run.db" becomes "/data/50%25%20run.db"; bytes of 0x80 and above are left as they
    // are.
    std::string out;
    for (char c : path) {
      if (c == '%' || c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x21) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        out += hex;
      } else {
        out += c;
      }
    }
    return out;
  }

  // Closes an open reservation; one that is not open is an error (the transaction is undone).
  void Close(int64_t reservation, const char* state) {
    // Matches only a row still reserved, so exactly one change means success. Otherwise the row is
    // looked up to say why, e.g. "the number 17 is no longer reserved for this part (it is
    // spoiled)" after SpoilAbandoned took it.
    Statement update(m_db, "UPDATE reservations SET state = ?, finished_at = ? WHERE id = ? AND state = 'reserved'",
                     Failer());
    update.Bind(1, std::string(state)).Bind(2, UtcNow()).Bind(3, reservation).Step();
    if (Sql().sqlite3_changes(m_db) == 1) return;
    Statement now(m_db, "SELECT number, state FROM reservations WHERE id = ?", Failer());
    now.Bind(1, reservation);
    if (!now.Step()) Fail("reservation " + std::to_string(reservation) + " is not in the store");
    Fail("the number " + std::to_string(now.Int(0)) + " is no longer reserved for this part (it is " + now.Text(1) +
         ")");
  }

  // The record's id.
  int64_t Insert(const LogRecord& record) {
    // Built once per process. Parameter i+1 belongs to the i-th LogTable column, the same order
    // the loop below binds them in.
    static const std::string sql = LogInsert('?');
    const LogRecord stamped = Stamped(record);
    Statement insert(m_db, sql, Failer());
    int i = 0;
    for (const LogColumn& column : LogTable()) {
      ++i;
      if (column.kind == LogKind::Number) {
        insert.Bind(i, stamped.*column.number);
      } else {
        // A missing text value is stored as an empty string, not NULL.
        insert.Bind(i, LogValue(column, stamped).value_or(""));
      }
    }
    insert.Step();
    // The id of the row just inserted on this connection, inside the caller's transaction.
    return Sql().sqlite3_last_insert_rowid(m_db);
  }

  // The next number of a counter, reserved by `holder`, inside the caller's transaction.
  Reservation ReserveNumber(const std::string& counter, Memory memory, int64_t start, const Holder& holder) {
    // Creates the counter at start only when it is missing; an existing counter keeps its
    // next_number and start is ignored. A new counter with start 1000 hands out 1000, then 1001.
    Statement(m_db, "INSERT OR IGNORE INTO counters (name, memory, next_number) VALUES (?, ?, ?)", Failer())
        .Bind(1, counter).Bind(2, MemoryName(memory)).Bind(3, start).Step();
    Reservation r;
    {
      // RETURNING next_number - 1 gives the value before the increment, which is the one reserved.
      Statement next(m_db, "UPDATE counters SET next_number = next_number + 1 WHERE name = ? AND memory = ? "
                           "RETURNING next_number - 1", Failer());
      next.Bind(1, counter).Bind(2, MemoryName(memory));
      if (!next.Step()) Fail("the counter '" + counter + "' vanished");
      r.number = next.Int(0);
      while (next.Step()) {}
    }
    Statement insert(m_db,
                     "INSERT INTO reservations (counter, memory, number, state, station, port, holder, reserved_at) "
                     "VALUES (?, ?, ?, 'reserved', ?, ?, ?, ?)", Failer());
    insert.Bind(1, counter).Bind(2, MemoryName(memory)).Bind(3, r.number).Bind(4, holder.station).Bind(5, holder.port);
    insert.Bind(6, m_process).Bind(7, UtcNow()).Step();
    // The reservation's row id, which End later passes back to Close.
    r.id = Sql().sqlite3_last_insert_rowid(m_db);
    return r;
  }

  // An error unless the store holds the unit list `name`.
  void KnownList(const std::string& name) {
    // Stores below schema version 5 are refused before the unit tables are queried.
    if (m_version < 5) Fail("the store holds no unit lists (its schema version is " + std::to_string(m_version) + ")");
    Statement known(m_db, "SELECT 1 FROM unit_lists WHERE name = ?", Failer());
    known.Bind(1, name);
    if (!known.Step()) Fail("no unit list named '" + name + "' in the store");
  }

  // Ends a reserved unit row; one that is not reserved is an error (the transaction is undone).
  void CloseUnit(const UnitOutcome& unit, std::optional<int64_t> logId) {
    // A returned row goes back to unused with its trace cleared and its returned count raised, so
    // a later take can pick it again. Used and spoiled rows keep the part, serial and log id.
    if (unit.end == UnitEnd::Returned) {
      Statement(m_db, "UPDATE unit_rows SET state = 'unused', returned = returned + 1, part = '', station = '', "
                      "port = '', holder = '', time = '', serial = NULL, log_id = NULL "
                      "WHERE list = ? AND row_number = ? AND state = 'reserved'", Failer())
          .Bind(1, unit.list).Bind(2, unit.row).Step();
    } else {
      Statement(m_db, "UPDATE unit_rows SET state = ?, part = ?, time = ?, serial = ?, log_id = ? "
                      "WHERE list = ? AND row_number = ? AND state = 'reserved'", Failer())
          .Bind(1, std::string(unit.end == UnitEnd::Used ? "used" : "spoiled")).Bind(2, unit.part).Bind(3, UtcNow())
          .Bind(4, unit.serial).Bind(5, logId).Bind(6, unit.list).Bind(7, unit.row).Step();
    }
    // Both updates require state 'reserved'; no change means the row was already ended or
    // returned, and the throw rolls back the caller's transaction.
    if (Sql().sqlite3_changes(m_db) != 1) {
      Fail("row " + std::to_string(unit.row) + " of the unit list '" + unit.list + "' is no longer reserved for this part");
    }
  }

  // The schema version of a store opened for reading: one this program can read.
  int ReadVersion() {
    {
      // Checking for the table first turns a foreign SQLite file into "holds no production store"
      // instead of a missing-table error.
      Statement table(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'", Failer());
      if (!table.Step()) Fail("the file holds no production store");
    }
    Statement select(m_db, "SELECT max(version) FROM schema_version", Failer());
    // An empty table gives a NULL maximum, taken as 0 and then refused.
    const int version = select.Step() && !select.IsNull(0) ? static_cast<int>(select.Int(0)) : 0;
    if (version < 1) Fail("the file holds no production store");
    if (version > kSchemaVersion) {
      Fail("the file's schema version " + std::to_string(version) + " is newer than this program's (" +
           std::to_string(kSchemaVersion) + ")");
    }
    return version;
  }

  // Waits for another process's transaction up to the busy timeout, or until the person asks
  // to stop; a wait begun after that is short.
  static int Busy(void* self, int count) {
    // SQLite calls this with count 0 at the start of each wait, then with rising counts; returning
    // 1 waits again and 0 gives up with a busy error. m_busySince and m_stopBeforeWait hold the
    // state of the current wait.
    auto* store = static_cast<SqliteStore*>(self);
    const auto now = std::chrono::steady_clock::now();
    const bool stopAsked = store->m_stop && store->m_stop();
    if (count == 0) {
      store->m_busySince = now;
      store->m_stopBeforeWait = stopAsked;
    }
    // A stop asked during this wait ends it at once; one asked before the wait began only shortens
    // it to kAfterStopMs.
    if (stopAsked && !store->m_stopBeforeWait) {
      store->m_busyReason = "interrupted while another process held the store";
      return 0;
    }
    const int limit = store->m_stopBeforeWait ? kAfterStopMs : kBusyTimeoutMs;
    if (now - store->m_busySince >= std::chrono::milliseconds(limit)) {
      // Whole seconds, rounded down: a limit of 1500 ms reads "1 s".
      store->m_busyReason = "locked by another process for " + std::to_string(limit / 1000) + " s (database is locked)";
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
  }

  // The immediate transaction makes a second process that opens the same new file wait, then find
  // the version already raised. Each step records version+1, so a file at 3 with kSchemaVersion 5
  // runs steps 3 and 4; a failed step rolls back every step.
  void Migrate() {
    Transaction t(*this);
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = 0;
    {
      Statement select(m_db, "SELECT max(version) FROM schema_version", Failer());
      if (select.Step() && !select.IsNull(0)) version = static_cast<int>(select.Int(0));
    }
    if (version > kSchemaVersion) {
      Fail("the file's schema version " + std::to_string(version) + " is newer than this program's (" +
           std::to_string(kSchemaVersion) + ")");
    }
    for (; version < kSchemaVersion; ++version) {
      Exec(SchemaStep(version, "INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER").c_str());
      Statement(m_db, "INSERT INTO schema_version (version) VALUES (?)", Failer()).Bind(1, int64_t{version + 1}).Step();
    }
    t.Commit();
  }

  // Opened in the constructor and closed in the destructor.
  sqlite3* m_db = nullptr;
  std::string m_name;
  std::string m_path;
  StopAsked m_stop;
  // Written as the holder of every reservation and unit row this store takes.
  std::string m_process = ThisProcess();
  // Writers keep kSchemaVersion, which Migrate has brought the file to; readers replace it with
  // the file's own version.
  int m_version = kSchemaVersion;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  // Start of the current lock wait, set by Busy when its count is 0.
  std::chrono::steady_clock::time_point m_busySince;
  bool m_stopBeforeWait = false;
  mutable std::string m_busyReason;
};

}  // namespace

// Loads the library before any store exists, so Sql() never runs before it is loaded; a failed
// load throws with the loader's reason.
std::unique_ptr<Store> OpenSqlite(const std::string& path, const std::string& shownName, Access access,
                                  StopAsked stop) {
  std::string why;
  if (LoadLibSqlite(why) == nullptr) throw StoreError("store '" + shownName + "': " + why);
  return std::make_unique<SqliteStore>(path, shownName, access, std::move(stop));
}

}  // namespace torvu::production::detail

// The production store on a PostgreSQL server, for several stations that share one counter.
// A reservation is held by a server session; a reservation whose session is gone (the process
// died, the station lost the network) counts as abandoned.
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "production/backends.h"

namespace torvu::production::detail {

namespace {

// How long opening the connection may take unless the address says otherwise, in seconds.
constexpr const char* kConnectTimeout = "10";

// Any number the schema steps take turns on: two processes that open a new store at once
// create its tables one after the other.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7740190617)";


// A session as a reservation names it: its server process and the time it started, which
// pg_stat_activity shows for every session that is still there.
constexpr const char* kSessionOf = "'pg:' || %1$s.pid || ':' || (extract(epoch from %1$s.backend_start) * 1000000)::bigint";

std::string SessionExpression(const char* table) {
  std::string text = kSessionOf;
  for (size_t at = text.find("%1$s"); at != std::string::npos; at = text.find("%1$s")) text.replace(at, 4, table);
  return text;
}

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PostgresStore : public Store {
 public:
  PostgresStore(const std::string& uri, std::string shownName) : m_name(std::move(shownName)) {
    // The address's own connect_timeout wins over ours: it comes later.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {kConnectTimeout, uri.c_str(), nullptr};
    m_connection = PQconnectdbParams(keys, values, 1);
    if (m_connection == nullptr) Fail("no memory for a connection");
    if (PQstatus(m_connection) != CONNECTION_OK) {
      const std::string reason = Reason();
      PQfinish(m_connection);
      m_connection = nullptr;
      Fail(reason);
    }
    try {
      Exec("SET client_min_messages = warning");
      Migrate();
      Result self = Query("SELECT " + SessionExpression("a") + " FROM pg_stat_activity a WHERE a.pid = pg_backend_pid()", {});
      if (PQntuples(self.get()) != 1) Fail("the server does not show this session");
      m_session = PQgetvalue(self.get(), 0, 0);
    } catch (...) {
      PQfinish(m_connection);
      throw;
    }
  }
  ~PostgresStore() override { PQfinish(m_connection); }

  std::string Name() const override { return m_name; }

  Reservation Reserve(const std::string& counter, Memory memory, int64_t start, const Holder& holder) override {
    const std::string mem = MemoryName(memory);
    Transaction t(*this);
    Query("INSERT INTO counters (name, memory, next_number) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
          {counter, mem, std::to_string(start)});
    Result next = Query("UPDATE counters SET next_number = next_number + 1 WHERE name = $1 AND memory = $2 "
                        "RETURNING next_number - 1",
                        {counter, mem});
    if (PQntuples(next.get()) != 1) Fail("the counter '" + counter + "' vanished");
    Reservation r;
    r.number = std::stoll(PQgetvalue(next.get(), 0, 0));
    Result id = Query("INSERT INTO reservations (counter, memory, number, state, station, port, holder, reserved_at) "
                      "VALUES ($1, $2, $3, 'reserved', $4, $5, $6, $7) RETURNING id",
                      {counter, mem, std::to_string(r.number), holder.station, holder.port, m_session, UtcNow()});
    r.id = std::stoll(PQgetvalue(id.get(), 0, 0));
    t.Commit();
    return r;
  }

  void MarkUsed(int64_t reservation) override { Finish(reservation, "used"); }
  void Spoil(int64_t reservation) override { Finish(reservation, "spoiled"); }

  int SpoilAbandoned() override {
    Result spoiled = Query("UPDATE reservations r SET state = 'spoiled', finished_at = $1 WHERE r.state = 'reserved' "
                           "AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE " + SessionExpression("a") +
                               " = r.holder)",
                           {UtcNow()});
    return std::atoi(PQcmdTuples(spoiled.get()));
  }

  void Log(const LogRecord& record) override {
    Query("INSERT INTO production_log (time, station, port, part, signature, flash_serial, eeprom_serial, "
          "flash_checksum, eeprom_checksum, lock_mode, fuses, steps, status, result, counter) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
          {record.time.empty() ? UtcNow() : record.time, record.station, record.port, record.part, record.signature,
           Optional(record.flashSerial), Optional(record.eepromSerial), record.flashChecksum, record.eepromChecksum,
           record.lockMode, record.fuses, record.steps, record.status, PartResultName(record.result), record.counter});
  }

  std::vector<LogRecord> Records(const LogQuery& query) override {
    Result rows = Query("SELECT time, station, port, part, signature, flash_serial, eeprom_serial, flash_checksum, "
                        "eeprom_checksum, lock_mode, fuses, steps, status, result, counter FROM production_log "
                        "WHERE ($1::text IS NULL OR time >= $1) "
                        "AND ($2::bigint IS NULL OR flash_serial = $2 OR eeprom_serial = $2) "
                        "AND ($3::text IS NULL OR counter = $3) ORDER BY id",
                        {query.since ? std::optional<std::string>(*query.since) : std::nullopt,
                         query.serial ? std::optional<std::string>(std::to_string(*query.serial)) : std::nullopt,
                         query.counter});
    std::vector<LogRecord> records;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
      const auto text = [&](int column) { return std::string(PQgetvalue(rows.get(), i, column)); };
      const auto number = [&](int column) -> std::optional<int64_t> {
        if (PQgetisnull(rows.get(), i, column)) return std::nullopt;
        return std::stoll(text(column));
      };
      LogRecord r;
      r.time = text(0);
      r.station = text(1);
      r.port = text(2);
      r.part = text(3);
      r.signature = text(4);
      r.flashSerial = number(5);
      r.eepromSerial = number(6);
      r.flashChecksum = text(7);
      r.eepromChecksum = text(8);
      r.lockMode = text(9);
      r.fuses = text(10);
      r.steps = text(11);
      r.status = text(12);
      r.counter = text(14);
      const std::string result = text(13);
      r.result = result == "done" ? PartResult::Done : result == "cancelled" ? PartResult::Cancelled : PartResult::Failed;
      records.push_back(std::move(r));
    }
    return records;
  }

  std::vector<NumberState> Numbers(const std::string& counter, Memory memory) override {
    Result rows = Query("SELECT number, state FROM reservations WHERE counter = $1 AND memory = $2 ORDER BY number",
                        {counter, std::string(MemoryName(memory))});
    std::vector<NumberState> numbers;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
      numbers.push_back({std::stoll(PQgetvalue(rows.get(), i, 0)), PQgetvalue(rows.get(), i, 1)});
    }
    return numbers;
  }

 private:
  class Transaction {
   public:
    explicit Transaction(PostgresStore& store) : m_store(store) { m_store.Exec("BEGIN"); }
    ~Transaction() {
      if (!m_done) PQclear(PQexec(m_store.m_connection, "ROLLBACK"));
    }
    void Commit() {
      m_store.Exec("COMMIT");
      m_done = true;
    }

   private:
    PostgresStore& m_store;
    bool m_done = false;
  };

  static std::optional<std::string> Optional(const std::optional<int64_t>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
  }

  std::string Reason() const {
    std::string reason = m_connection != nullptr ? PQerrorMessage(m_connection) : "";
    // libpq's text may run over several lines: one line for a terminal and a log.
    for (size_t at = reason.find('\n'); at != std::string::npos && at + 1 < reason.size(); at = reason.find('\n', at)) {
      size_t end = at + 1;
      while (end < reason.size() && (reason[end] == '\t' || reason[end] == ' ')) ++end;
      reason.replace(at, end - at, " ");
    }
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    return reason.empty() ? "the server did not answer" : reason;
  }
  [[noreturn]] void Fail(const std::string& reason) const { throw StoreError("store '" + m_name + "': " + reason); }

  void Exec(const std::string& sql) { Query(sql, {}); }

  Result Query(const std::string& sql, const std::vector<std::optional<std::string>>& parameters) {
    std::vector<const char*> values;
    for (const auto& p : parameters) values.push_back(p ? p->c_str() : nullptr);
    Result result(PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(Reason());
    return result;
  }

  void Finish(int64_t reservation, const char* state) {
    Query("UPDATE reservations SET state = $1, finished_at = $2 WHERE id = $3 AND state = 'reserved'",
          {std::string(state), UtcNow(), std::to_string(reservation)});
  }

  void Migrate() {
    Transaction t(*this);
    Exec(kMigrationLock);
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Result current = Query("SELECT coalesce(max(version), 0) FROM schema_version", {});
    int version = std::atoi(PQgetvalue(current.get(), 0, 0));
    if (version > kSchemaVersion) {
      Fail("the database's schema version " + std::to_string(version) + " is newer than this program's (" +
           std::to_string(kSchemaVersion) + ")");
    }
    for (; version < kSchemaVersion; ++version) {
      Result step(PQexec(m_connection, SchemaStep(version, "BIGSERIAL PRIMARY KEY", "BIGINT").c_str()));
      if (!step || PQresultStatus(step.get()) != PGRES_COMMAND_OK) Fail(Reason());
      Query("INSERT INTO schema_version (version) VALUES ($1)", {std::to_string(version + 1)});
    }
    t.Commit();
  }

  PGconn* m_connection = nullptr;
  std::string m_name;
  std::string m_session;
};

}  // namespace

std::unique_ptr<Store> OpenPostgres(const std::string& uri, const std::string& shownName) {
  return std::make_unique<PostgresStore>(uri, shownName);
}

}  // namespace torvu::production::detail

// The production store on a PostgreSQL server, for several stations that share one counter.
// A reservation is held by a server session; a reservation whose session is provably gone (the
// process died, the station lost the network) counts as abandoned.
//
// Every wait on the server is bounded: the connection by connect_timeout, each statement by
// statement_timeout and lock_timeout on the server and by a limit of our own on the client (a
// server process that no longer runs enforces nothing). The person's stop (Ctrl-C) cancels a
// statement in progress at once.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "production/backends.h"
#include "production/libpq.h"

namespace torvu::production::detail {

namespace {

using Clock = std::chrono::steady_clock;

// How long opening the connection may take unless the address says otherwise, in seconds. An
// address's connect_timeout=0 (wait for ever) is taken as this too: every wait ends.
constexpr int kConnectTimeoutSeconds = 10;
// What the client waits beyond the server's own statement limit before it counts the server as
// gone, in milliseconds.
constexpr int kClientMarginMs = 5000;
// How often a wait looks at the person's stop, in milliseconds.
constexpr int kStopPollMs = 100;

// Any number the schema steps take turns on: two processes that open a new store at once
// create its tables one after the other.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7740190617)";

// A session as a reservation names it: its server process and the time it started, which
// pg_stat_activity shows for every session of the same role that is still there.
constexpr const char* kSessionOf = "'pg:' || %1$s.pid || ':' || (extract(epoch from %1$s.backend_start) * 1000000)::bigint";

std::string SessionExpression(const char* table) {
  std::string text = kSessionOf;
  for (size_t at = text.find("%1$s"); at != std::string::npos; at = text.find("%1$s")) text.replace(at, 4, table);
  return text;
}

// The client library's functions, once a store has loaded it (OpenPostgres and
// PostgresUriParses do, before anything else).
const LibPq& Pq() {
  static const LibPq* const library = [] {
    std::string why;
    return LoadLibPq(why);
  }();
  return *library;
}

struct ResultDeleter {
  void operator()(PGresult* result) const { Pq().PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct OptionsDeleter {
  void operator()(PQconninfoOption* options) const { Pq().PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// One line of a libpq text: its lines joined, the end trimmed.
std::string OneLine(std::string reason) {
  for (size_t at = reason.find('\n'); at != std::string::npos && at + 1 < reason.size(); at = reason.find('\n', at)) {
    size_t end = at + 1;
    while (end < reason.size() && (reason[end] == '\t' || reason[end] == ' ')) ++end;
    reason.replace(at, end - at, " ");
  }
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

// `reason` with every piece between double quotes replaced by what `shown` makes of it.
template <typename Shown>
std::string EachQuoted(const std::string& reason, Shown&& shown) {
  std::string out;
  for (size_t i = 0; i < reason.size();) {
    const size_t open = reason.find('"', i);
    const size_t close = open == std::string::npos ? std::string::npos : reason.find('"', open + 1);
    if (close == std::string::npos) {
      out += reason.substr(i);
      break;
    }
    out += reason.substr(i, open + 1 - i) + std::string(shown(reason.substr(open + 1, close - open - 1))) + '"';
    i = close + 1;
  }
  return out;
}

// The client library's complaint about a URI, with every quoted piece that is not a query key
// hidden: it quotes the token it stumbled on, which may be the password.
std::string WithoutSecrets(const std::string& reason, const std::string& uri) {
  std::vector<std::string> keys;
  const size_t query = uri.find('?');
  if (query != std::string::npos) {
    for (size_t i = query + 1; i < uri.size();) {
      const size_t amp = std::min(uri.find('&', i), uri.size());
      const std::string item = uri.substr(i, amp - i);
      const size_t eq = item.find('=');
      if (eq != std::string::npos) keys.push_back(item.substr(0, eq));
      i = amp + 1;
    }
  }
  return EachQuoted(reason, [&](const std::string& quoted) {
    const bool key = std::find(keys.begin(), keys.end(), quoted) != keys.end();
    return key ? quoted : quoted == uri ? ShownAddress(uri) : "***";
  });
}

class PostgresStore : public Store {
 public:
  PostgresStore(const std::string& uri, std::string shownName, Access access, StopAsked stop)
      : m_name(std::move(shownName)), m_stop(std::move(stop)) {
    Connect(uri);
    try {
      Exec("SET client_min_messages = warning");
      ReadTimeouts();
      if (access == Access::Write) {
        Migrate();
        Result self =
            Query("SELECT " + SessionExpression("a") + " FROM pg_stat_activity a WHERE a.pid = pg_backend_pid()", {});
        if (Pq().PQntuples(self.get()) != 1) Fail("the server does not show this session");
        m_session = Pq().PQgetvalue(self.get(), 0, 0);
      } else {
        m_version = ReadVersion();
      }
    } catch (...) {
      Drop("");
      throw;
    }
  }
  ~PostgresStore() override { Drop(""); }

  std::string Name() const override { return m_name; }

  PartReservation ReservePart(const PartRequest& request, const Holder& holder) override {
    Transaction t(*this);
    PartReservation part =
        NumbersFor(request, [&](Memory memory, int64_t start) { return ReserveNumber(request.counter, memory, start, holder); });
    if (!request.unitList.empty()) {
      // The lowest unused row that no other session is taking at this moment: stations that
      // share the list do not wait on one another, and none takes a row twice.
      Result take = Query("UPDATE unit_rows SET state = 'reserved', station = $2, port = $3, holder = $4, time = $5 "
                          "WHERE list = $1 AND row_number = (SELECT u.row_number FROM unit_rows u WHERE u.list = $1 "
                          "AND u.state = 'unused' ORDER BY u.row_number LIMIT 1 FOR UPDATE SKIP LOCKED) "
                          "RETURNING row_number, fields",
                          {request.unitList, holder.station, holder.port, m_session, UtcNow()});
      if (Pq().PQntuples(take.get()) != 1) {
        KnownList(request.unitList);
        Fail("the unit list '" + request.unitList + "' has no unused row left");
      }
      part.unit = ReservedRow(m_name, request.unitList, std::stoll(Pq().PQgetvalue(take.get(), 0, 0)),
                              Pq().PQgetvalue(take.get(), 0, 1), holder);
      Result left = Query("SELECT count(*) FROM unit_rows WHERE list = $1 AND state = 'unused'", {request.unitList});
      part.unitsLeft = std::stoll(Pq().PQgetvalue(left.get(), 0, 0));
    }
    t.Commit();
    return part;
  }

  void ImportUnits(const std::string& name, const std::string& source,
                   const std::vector<std::vector<UnitField>>& rows) override {
    Transaction t(*this);
    Result made = Query("INSERT INTO unit_lists (name, source, imported_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                        {name, source, UtcNow()});
    if (std::atoi(Pq().PQcmdTuples(made.get())) != 1) Fail("a unit list named '" + name + "' exists already");
    // A few hundred rows a statement: one round trip for each, not one for every row.
    constexpr size_t kRowsAStatement = 500;
    for (size_t first = 0; first < rows.size(); first += kRowsAStatement) {
      std::string sql = "INSERT INTO unit_rows (list, row_number, fields, state) VALUES ";
      std::vector<std::optional<std::string>> values{name};
      for (size_t i = first; i < std::min(rows.size(), first + kRowsAStatement); ++i) {
        sql += (i == first ? "" : ", ") + std::string("($1, ") + std::to_string(i + 1) + ", $" +
               std::to_string(values.size() + 1) + ", 'unused')";
        values.push_back(UnitFieldsText(rows[i]));
      }
      Query(sql, values);
    }
    t.Commit();
  }

  std::vector<UnitRow> Units(const std::string& name) override {
    KnownList(name);
    Result rows = Query("SELECT row_number, fields, state, returned, part, station, port, time, serial, log_id "
                        "FROM unit_rows WHERE list = $1 ORDER BY row_number", {name});
    std::vector<UnitRow> units;
    const auto number = [&rows](int i, int column) -> std::optional<int64_t> {
      if (Pq().PQgetisnull(rows.get(), i, column)) return std::nullopt;
      return std::stoll(Pq().PQgetvalue(rows.get(), i, column));
    };
    for (int i = 0; i < Pq().PQntuples(rows.get()); ++i) {
      UnitRow row;
      row.row = *number(i, 0);
      row.fields = StoredFields(m_name, name, row.row, Pq().PQgetvalue(rows.get(), i, 1));
      row.state = Pq().PQgetvalue(rows.get(), i, 2);
      row.returned = *number(i, 3);
      row.part = Pq().PQgetvalue(rows.get(), i, 4);
      row.station = Pq().PQgetvalue(rows.get(), i, 5);
      row.port = Pq().PQgetvalue(rows.get(), i, 6);
      row.time = Pq().PQgetvalue(rows.get(), i, 7);
      row.serial = number(i, 8);
      row.logId = number(i, 9);
      units.push_back(std::move(row));
    }
    return units;
  }

  UnitCounts CountUnits(const std::string& name) override {
    KnownList(name);
    Result rows = Query("SELECT state, count(*), sum(returned) FROM unit_rows WHERE list = $1 GROUP BY state", {name});
    UnitCounts counts;
    for (int i = 0; i < Pq().PQntuples(rows.get()); ++i) {
      AddCount(counts, Pq().PQgetvalue(rows.get(), i, 0), std::stoll(Pq().PQgetvalue(rows.get(), i, 1)),
               std::stoll(Pq().PQgetvalue(rows.get(), i, 2)));
    }
    return counts;
  }

  void End(const std::vector<int64_t>& reservations, bool done, const LogRecord* record,
           const UnitOutcome* unit) override {
    Transaction t(*this);
    for (int64_t id : reservations) Close(id, done ? "used" : "spoiled");
    std::optional<int64_t> logId;
    if (record != nullptr) logId = Insert(*record);
    if (unit != nullptr) CloseUnit(*unit, logId);
    t.Commit();
  }

  void CheckStillThere() override { Exec("SELECT 1"); }

  // A holder is gone only when the server proves it: no session with its process id (process
  // ids are shown for every role's sessions), or a session with that id that started at
  // another time. A session of another role, whose start the server hides, counts as there.
  int SpoilAbandoned() override {
    Result spoiled = Query("UPDATE reservations r SET state = 'spoiled', finished_at = $1 WHERE r.state = 'reserved' "
                           "AND r.holder LIKE 'pg:%:%' AND r.holder <> $2 AND NOT EXISTS (SELECT 1 FROM "
                           "pg_stat_activity a WHERE a.pid::text = split_part(r.holder, ':', 2) AND "
                           "(a.backend_start IS NULL OR " + SessionExpression("a") + " = r.holder))",
                           {UtcNow(), m_session});
    Result rows = Query("UPDATE unit_rows r SET state = 'spoiled', time = $1 WHERE r.state = 'reserved' "
                        "AND r.holder LIKE 'pg:%:%' AND r.holder <> $2 AND NOT EXISTS (SELECT 1 FROM "
                        "pg_stat_activity a WHERE a.pid::text = split_part(r.holder, ':', 2) AND "
                        "(a.backend_start IS NULL OR " + SessionExpression("a") + " = r.holder))",
                        {UtcNow(), m_session});
    return std::atoi(Pq().PQcmdTuples(spoiled.get())) + std::atoi(Pq().PQcmdTuples(rows.get()));
  }

  void Log(const LogRecord& record) override { Insert(record); }

  std::vector<LogRecord> Records(const LogQuery& query) override {
    const std::string counter = LogColumnAs("counter", m_version);
    // The newest only: taken from the end of the log (LIMIT NULL takes every row).
    Result rows = Query("SELECT " + LogSelectList(m_version) + " FROM production_log WHERE id IN ("
                        "SELECT id FROM production_log WHERE ($1::text IS NULL OR time >= $1) "
                        "AND ($2::bigint IS NULL OR flash_serial = $2 OR eeprom_serial = $2) "
                        "AND ($3::text IS NULL OR " + counter + " = $3) ORDER BY id DESC LIMIT $4::bigint) ORDER BY id",
                        {query.since ? std::optional<std::string>(*query.since) : std::nullopt,
                         query.serial ? std::optional<std::string>(std::to_string(*query.serial)) : std::nullopt,
                         query.counter,
                         query.newest ? std::optional<std::string>(std::to_string(*query.newest)) : std::nullopt});
    std::vector<LogRecord> records;
    for (int i = 0; i < Pq().PQntuples(rows.get()); ++i) {
      LogRecord r;
      int at = 0;
      for (const LogColumn& column : LogTable()) {
        SetLogValue(column, r, Pq().PQgetisnull(rows.get(), i, at) ? std::nullopt
                                                              : std::optional<std::string>(Pq().PQgetvalue(rows.get(), i, at)));
        ++at;
      }
      records.push_back(std::move(r));
    }
    return records;
  }

  std::vector<NumberState> Numbers(const std::string& counter, Memory memory) override {
    Result rows = Query("SELECT number, state FROM reservations WHERE counter = $1 AND memory = $2 ORDER BY number",
                        {counter, std::string(MemoryName(memory))});
    std::vector<NumberState> numbers;
    for (int i = 0; i < Pq().PQntuples(rows.get()); ++i) {
      numbers.push_back({std::stoll(Pq().PQgetvalue(rows.get(), i, 0)), Pq().PQgetvalue(rows.get(), i, 1)});
    }
    return numbers;
  }

 private:
  class Transaction {
   public:
    explicit Transaction(PostgresStore& store) : m_store(store) { m_store.Exec("BEGIN"); }
    ~Transaction() {
      if (m_done) return;
      try {
        m_store.Exec("ROLLBACK");
      } catch (const StoreError&) {
        // The connection is gone or does not answer: the server undoes the transaction.
      }
    }
    void Commit() {
      m_store.Exec("COMMIT");
      m_done = true;
    }

   private:
    PostgresStore& m_store;
    bool m_done = false;
  };

  enum class Wake { Ready, Stop, Timeout };

  bool StopWanted() const { return m_stop && m_stop(); }

  std::string Reason() const {
    const std::string reason = m_connection != nullptr ? Scrubbed(OneLine(Pq().PQerrorMessage(m_connection))) : "";
    return reason.empty() ? "the server did not answer" : reason;
  }
  [[noreturn]] void Fail(const std::string& reason) const { throw StoreError("store '" + m_name + "': " + reason); }

  // A reason of the client library, with every quoted piece that holds a piece of the
  // password hidden: a password with a stray '@' in it is cut there by the library, and the rest
  // is taken for the host name, which its messages quote.
  std::string Scrubbed(const std::string& reason) const {
    if (m_passwordPieces.empty()) return reason;
    return EachQuoted(reason, [this](const std::string& quoted) {
      bool secret = false;
      for (const std::string& piece : m_passwordPieces) secret = secret || quoted.find(piece) != std::string::npos;
      return secret ? std::string("***") : quoted;
    });
  }

  // The connection, opened without blocking so that its wait ends at its limit or at the stop.
  void Connect(const std::string& uri) {
    char* error = nullptr;
    const Options parsed(Pq().PQconninfoParse(uri.c_str(), &error));
    if (!parsed) {
      const std::string reason = error != nullptr ? OneLine(error) : "no memory";
      Pq().PQfreemem(error);
      Fail("not a PostgreSQL connection URI: " + WithoutSecrets(reason, uri));
    }
    std::vector<std::pair<std::string, std::string>> settings;
    for (const PQconninfoOption* o = parsed.get(); o->keyword != nullptr; ++o) {
      if (o->val != nullptr) settings.emplace_back(o->keyword, o->val);
    }
    // The password as the person wrote it, when the library took less of it.
    const std::string written = UserPartPassword(uri);
    std::string taken;
    for (const auto& [k, v] : settings) {
      if (k == "password") taken = v;
    }
    if (!written.empty() && written != taken) {
      std::string piece;
      for (char c : written + "@") {
        if (c == '@' || c == '/' || c == '?' || c == ':') {
          if (!piece.empty()) m_passwordPieces.push_back(piece);
          piece.clear();
        } else {
          piece += c;
        }
      }
    }
    const auto find = [&settings](const char* key) -> std::string* {
      for (auto& [k, v] : settings) {
        if (k == key) return &v;
      }
      return nullptr;
    };
    const auto byDefault = [&](const char* key, const std::string& value) {
      if (find(key) == nullptr) settings.emplace_back(key, value);
    };
    int connectSeconds = kConnectTimeoutSeconds;
    if (std::string* given = find("connect_timeout")) {
      const int seconds = std::atoi(given->c_str());
      if (seconds > 0) connectSeconds = std::max(seconds, 2);
      *given = std::to_string(connectSeconds);
    } else {
      settings.emplace_back("connect_timeout", std::to_string(connectSeconds));
    }
    // A station whose network went away is noticed by the socket, not only by our limits.
    byDefault("keepalives", "1");
    byDefault("keepalives_idle", "10");
    byDefault("keepalives_interval", "5");
    byDefault("keepalives_count", "3");
    byDefault("tcp_user_timeout", std::to_string(kStoreWaitMs + kClientMarginMs));
    byDefault("fallback_application_name", "torvu");
    // The statement limits, unless the address's options set their own.
    std::string options = find("options") != nullptr ? *find("options") : std::string();
    for (const char* limit : {"statement_timeout", "lock_timeout"}) {
      if (options.find(limit) == std::string::npos) {
        options += std::string(options.empty() ? "" : " ") + "-c " + limit + "=" + std::to_string(kStoreWaitMs);
      }
    }
    if (std::string* given = find("options")) {
      *given = options;
    } else {
      settings.emplace_back("options", options);
    }

    std::vector<const char*> keys, values;
    for (const auto& [k, v] : settings) {
      keys.push_back(k.c_str());
      values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_connection = Pq().PQconnectStartParams(keys.data(), values.data(), 0);
    if (m_connection == nullptr) Fail("no memory for a connection");
    if (Pq().PQstatus(m_connection) == CONNECTION_BAD) {
      const std::string reason = Reason();
      Drop("");
      Fail(reason);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(connectSeconds);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
      if (state == PGRES_POLLING_FAILED) {
        const std::string reason = Reason();
        Drop("");
        Fail(reason);
      }
      const Wake wake = WaitSocket(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline, true);
      if (wake != Wake::Ready) {
        Drop("");
        Fail(wake == Wake::Stop ? "interrupted while connecting"
                                : "the server did not answer within " + std::to_string(connectSeconds) + " s");
      }
      state = Pq().PQconnectPoll(m_connection);
    }
  }

  // The server's statement limits as this session has them; ours wait a little longer.
  void ReadTimeouts() {
    Result limits = Query("SELECT name, setting::bigint FROM pg_settings WHERE name IN ('statement_timeout', "
                          "'lock_timeout')", {});
    for (int i = 0; i < Pq().PQntuples(limits.get()); ++i) {
      const std::string name = Pq().PQgetvalue(limits.get(), i, 0);
      const long long ms = std::atoll(Pq().PQgetvalue(limits.get(), i, 1));
      (name == "lock_timeout" ? m_lockTimeoutMs : m_statementTimeoutMs) = ms;
    }
    // A limit of 0 (none) on the server still ends at ours.
    const long long longest = std::max(m_statementTimeoutMs > 0 ? m_statementTimeoutMs : kStoreWaitMs, m_lockTimeoutMs);
    m_clientLimitMs = longest + kClientMarginMs;
  }

  // Waits until the socket is ready for `events`, the deadline passes, or (`watchStop`) the
  // person asks to stop.
  Wake WaitSocket(short events, Clock::time_point deadline, bool watchStop) const {
    for (;;) {
      if (watchStop && StopWanted()) return Wake::Stop;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Wake::Timeout;
      pollfd socket{Pq().PQsocket(m_connection), events, 0};
      const int ready = ::poll(&socket, 1, static_cast<int>(std::min<long long>(left, kStopPollMs)));
      if (ready > 0 || (ready < 0 && errno != EINTR)) return Wake::Ready;
    }
  }

  // Asks the server to cancel the statement in progress. The request opens a connection of its
  // own, which may itself wait: it runs beside, and the statement's wait goes on meanwhile.
  void SendCancel() const {
    PGcancel* cancel = Pq().PQgetCancel(m_connection);
    if (cancel == nullptr) return;
    std::thread([cancel] {
      char error[256];
      Pq().PQcancel(cancel, error, sizeof error);
      Pq().PQfreeCancel(cancel);
    }).detach();
  }

  // Closes the connection; later statements fail with `why`.
  void Drop(const std::string& why) {
    if (m_connection != nullptr) Pq().PQfinish(m_connection);
    m_connection = nullptr;
    m_dropped = why;
  }

  void Exec(const std::string& sql) { Query(sql, {}); }

  // Runs one statement (or, without parameters, several) and waits for its end: up to the
  // client's limit, or a short while once the person has asked to stop. A stop asked during
  // the wait cancels the statement. A server that answers neither the statement nor its cancel
  // loses the connection.
  Result Query(const std::string& sql, const std::vector<std::optional<std::string>>& parameters) {
    if (m_connection == nullptr) {
      Fail(m_dropped.empty() ? "the connection is closed" : m_dropped + "; the connection was closed");
    }
    const bool stopBefore = StopWanted();
    std::vector<const char*> values;
    for (const auto& p : parameters) values.push_back(p ? p->c_str() : nullptr);
    const int sent = parameters.empty() ? Pq().PQsendQuery(m_connection, sql.c_str())
                                        : Pq().PQsendQueryParams(m_connection, sql.c_str(), static_cast<int>(values.size()),
                                                            nullptr, values.data(), nullptr, nullptr, 0);
    if (sent == 0) Fail(Reason());
    const long long limitMs = stopBefore ? kAfterStopMs : m_clientLimitMs;
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    std::string cancelled;  // why the statement was cancelled, once it was
    Result last;
    std::string error;
    for (;;) {
      if (Pq().PQconsumeInput(m_connection) == 0) {
        const std::string reason = Reason();
        Drop(reason);
        Fail(reason);
      }
      bool ended = false;
      while (Pq().PQisBusy(m_connection) == 0) {
        PGresult* result = Pq().PQgetResult(m_connection);
        if (result == nullptr) {
          ended = true;
          break;
        }
        const ExecStatusType status = Pq().PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && error.empty()) error = ErrorOf(result);
        last.reset(result);
      }
      if (ended) break;
      const Wake wake = WaitSocket(POLLIN, deadline, !stopBefore && cancelled.empty());
      if (wake == Wake::Stop) {
        SendCancel();
        cancelled = "interrupted";
        deadline = Clock::now() + std::chrono::milliseconds(kAfterStopMs);
      } else if (wake == Wake::Timeout) {
        const std::string why = "the server did not answer within " + std::to_string((limitMs + 999) / 1000) + " s";
        if (!stopBefore && cancelled.empty()) {
          SendCancel();
          cancelled = why;
          deadline = Clock::now() + std::chrono::milliseconds(kAfterStopMs);
          continue;
        }
        Drop(cancelled.empty() ? why : cancelled);
        Fail(cancelled.empty() ? why : cancelled);
      }
    }
    if (!error.empty()) Fail(cancelled.empty() ? error : cancelled);
    if (!last) Fail(Reason());
    return last;
  }

  // A failed statement's reason in one line; a statement limit says which and how long.
  std::string ErrorOf(const PGresult* result) const {
    const char* state = Pq().PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* primary = Pq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const std::string text = primary != nullptr ? primary : OneLine(Pq().PQresultErrorMessage(result));
    const std::string code = state != nullptr ? state : "";
    if (code == "55P03") {
      return "another session holds a lock the store needs; gave up after " + std::to_string(m_lockTimeoutMs / 1000) +
             " s (" + text + ")";
    }
    if (code == "57014" && text.find("statement timeout") != std::string::npos) {
      return "the server did not finish within " + std::to_string(m_statementTimeoutMs / 1000) +
             " s: another session may hold a lock the store needs, or the server is overloaded (" + text + ")";
    }
    return text;
  }

  // Closes an open reservation; one that is not open is an error (the transaction is undone).
  void Close(int64_t reservation, const char* state) {
    Result update = Query("UPDATE reservations SET state = $1, finished_at = $2 WHERE id = $3 AND state = 'reserved'",
                          {std::string(state), UtcNow(), std::to_string(reservation)});
    if (std::atoi(Pq().PQcmdTuples(update.get())) == 1) return;
    Result now = Query("SELECT number, state FROM reservations WHERE id = $1", {std::to_string(reservation)});
    if (Pq().PQntuples(now.get()) != 1) Fail("reservation " + std::to_string(reservation) + " is not in the store");
    Fail("the number " + std::string(Pq().PQgetvalue(now.get(), 0, 0)) + " is no longer reserved for this part (it is " +
         Pq().PQgetvalue(now.get(), 0, 1) + ")");
  }

  // The record's id.
  int64_t Insert(const LogRecord& record) {
    static const std::string sql = LogInsert('$') + " RETURNING id";
    const LogRecord stamped = Stamped(record);
    std::vector<std::optional<std::string>> values;
    for (const LogColumn& column : LogTable()) values.push_back(LogValue(column, stamped));
    Result id = Query(sql, values);
    return std::stoll(Pq().PQgetvalue(id.get(), 0, 0));
  }

  // The next number of a counter, reserved by `holder`, inside the caller's transaction.
  Reservation ReserveNumber(const std::string& counter, Memory memory, int64_t start, const Holder& holder) {
    const std::string mem = MemoryName(memory);
    Query("INSERT INTO counters (name, memory, next_number) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
          {counter, mem, std::to_string(start)});
    Result next = Query("UPDATE counters SET next_number = next_number + 1 WHERE name = $1 AND memory = $2 "
                        "RETURNING next_number - 1",
                        {counter, mem});
    if (Pq().PQntuples(next.get()) != 1) Fail("the counter '" + counter + "' vanished");
    Reservation r;
    r.number = std::stoll(Pq().PQgetvalue(next.get(), 0, 0));
    Result id = Query("INSERT INTO reservations (counter, memory, number, state, station, port, holder, reserved_at) "
                      "VALUES ($1, $2, $3, 'reserved', $4, $5, $6, $7) RETURNING id",
                      {counter, mem, std::to_string(r.number), holder.station, holder.port, m_session, UtcNow()});
    r.id = std::stoll(Pq().PQgetvalue(id.get(), 0, 0));
    return r;
  }

  // An error unless the store holds the unit list `name`.
  void KnownList(const std::string& name) {
    if (m_version < 5) Fail("the store holds no unit lists (its schema version is " + std::to_string(m_version) + ")");
    Result known = Query("SELECT 1 FROM unit_lists WHERE name = $1", {name});
    if (Pq().PQntuples(known.get()) != 1) Fail("no unit list named '" + name + "' in the store");
  }

  // Ends a reserved unit row; one that is not reserved is an error (the transaction is undone).
  void CloseUnit(const UnitOutcome& unit, std::optional<int64_t> logId) {
    const std::string row = std::to_string(unit.row);
    Result update =
        unit.end == UnitEnd::Returned
            ? Query("UPDATE unit_rows SET state = 'unused', returned = returned + 1, part = '', station = '', "
                    "port = '', holder = '', time = '', serial = NULL, log_id = NULL "
                    "WHERE list = $1 AND row_number = $2 AND state = 'reserved'",
                    {unit.list, row})
            : Query("UPDATE unit_rows SET state = $3, part = $4, time = $5, serial = $6, log_id = $7 "
                    "WHERE list = $1 AND row_number = $2 AND state = 'reserved'",
                    {unit.list, row, std::string(unit.end == UnitEnd::Used ? "used" : "spoiled"), unit.part, UtcNow(),
                     unit.serial ? std::optional<std::string>(std::to_string(*unit.serial)) : std::nullopt,
                     logId ? std::optional<std::string>(std::to_string(*logId)) : std::nullopt});
    if (std::atoi(Pq().PQcmdTuples(update.get())) != 1) {
      Fail("row " + row + " of the unit list '" + unit.list + "' is no longer reserved for this part");
    }
  }

  // The schema version of a store opened for reading: one this program can read.
  int ReadVersion() {
    Result table = Query("SELECT to_regclass('schema_version') IS NOT NULL", {});
    if (std::string(Pq().PQgetvalue(table.get(), 0, 0)) != "t") Fail("the database holds no production store");
    Result current = Query("SELECT coalesce(max(version), 0) FROM schema_version", {});
    const int version = std::atoi(Pq().PQgetvalue(current.get(), 0, 0));
    if (version < 1) Fail("the database holds no production store");
    if (version > kSchemaVersion) {
      Fail("the database's schema version " + std::to_string(version) + " is newer than this program's (" +
           std::to_string(kSchemaVersion) + ")");
    }
    return version;
  }

  void Migrate() {
    // A store already at this version needs no change: a station whose role may write the
    // rows but not create tables opens it too.
    Result table = Query("SELECT to_regclass('schema_version') IS NOT NULL", {});
    if (std::string(Pq().PQgetvalue(table.get(), 0, 0)) == "t") {
      Result current = Query("SELECT coalesce(max(version), 0) FROM schema_version", {});
      if (std::atoi(Pq().PQgetvalue(current.get(), 0, 0)) == kSchemaVersion) return;
    }
    Transaction t(*this);
    Exec(kMigrationLock);
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Result current = Query("SELECT coalesce(max(version), 0) FROM schema_version", {});
    int version = std::atoi(Pq().PQgetvalue(current.get(), 0, 0));
    if (version > kSchemaVersion) {
      Fail("the database's schema version " + std::to_string(version) + " is newer than this program's (" +
           std::to_string(kSchemaVersion) + ")");
    }
    for (; version < kSchemaVersion; ++version) {
      Exec(SchemaStep(version, "BIGSERIAL PRIMARY KEY", "BIGINT"));
      Query("INSERT INTO schema_version (version) VALUES ($1)", {std::to_string(version + 1)});
    }
    t.Commit();
  }

  PGconn* m_connection = nullptr;
  std::string m_name;
  StopAsked m_stop;
  std::string m_session;
  std::string m_dropped;
  std::vector<std::string> m_passwordPieces;
  int m_version = kSchemaVersion;
  long long m_statementTimeoutMs = kStoreWaitMs;
  long long m_lockTimeoutMs = kStoreWaitMs;
  long long m_clientLimitMs = kStoreWaitMs + kClientMarginMs;
};

}  // namespace

bool PostgresUriParses(const std::string& uri) {
  // Without the library nothing parses: the address is then shown with more of it hidden.
  std::string why;
  if (LoadLibPq(why) == nullptr) return false;
  char* error = nullptr;
  const Options parsed(Pq().PQconninfoParse(uri.c_str(), &error));
  Pq().PQfreemem(error);
  return parsed != nullptr;
}

std::unique_ptr<Store> OpenPostgres(const std::string& uri, const std::string& shownName, Access access,
                                    StopAsked stop) {
  std::string why;
  if (LoadLibPq(why) == nullptr) throw StoreError("store '" + shownName + "': " + why);
  return std::make_unique<PostgresStore>(uri, shownName, access, std::move(stop));
}

}  // namespace torvu::production::detail

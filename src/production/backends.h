// The two back ends of the production store and what they share.
#pragma once

#include <memory>
#include <string>

#include "production/log_columns.h"
#include "production/store.h"

namespace torvu::production::detail {

std::unique_ptr<Store> OpenSqlite(const std::string& path, const std::string& shownName, Access access,
                                  StopAsked stop);
std::unique_ptr<Store> OpenPostgres(const std::string& uri, const std::string& shownName, Access access,
                                    StopAsked stop);

// Where a URI's user part ends: the index of its '@', or npos without one.
size_t UserPartEnd(const std::string& address);
// The password of a URI's user part as written (still %-encoded), or empty.
std::string UserPartPassword(const std::string& address);

// True when the PostgreSQL client library takes `uri` as a connection URI (false without it).
bool PostgresUriParses(const std::string& uri);

// How long a statement begun after the person asked to stop may still wait, in milliseconds.
inline constexpr int kAfterStopMs = 2000;

// This process as a reservation names it: "host/pid/start", where start is the process's
// start time since boot, so that a later process with the same id is not taken for it.
std::string ThisProcess();
// False when `holder` names a process of this host that is no longer running; true for a
// process of another host (this host cannot tell).
bool MayStillRun(const std::string& holder);

// The fields of a unit row as the store keeps them (UnitFieldsText); a StoreError naming the
// store `shownName`, the list and the row when the text is not in that form.
std::vector<UnitField> StoredFields(const std::string& shownName, const std::string& list, int64_t row,
                                    const std::string& text);
// A row just reserved by `holder`, from its number and its stored fields.
UnitRow ReservedRow(const std::string& shownName, const std::string& list, int64_t row, const std::string& text,
                    const Holder& holder);

// The numbers a part asks for, each reserved by `reserveNumber(memory, start)` inside the
// caller's transaction.
template <typename ReserveNumber>
PartReservation NumbersFor(const PartRequest& request, ReserveNumber&& reserveNumber) {
  PartReservation part;
  for (const auto& [memory, start] : request.numbers) part.numbers.push_back(reserveNumber(memory, start));
  return part;
}

// Adds `rows` rows in `state` (`returned` returns among them) to `counts`.
void AddCount(UnitCounts& counts, const std::string& state, int64_t rows, int64_t returned);

// The version of the schema this program writes.
inline constexpr int kSchemaVersion = 6;

// The SQL that brings the schema from `version` to `version + 1`, in the back end's words for
// a row's own number (`idColumn`: its type and key) and a whole number (`integer`).
std::string SchemaStep(int version, const char* idColumn, const char* integer);

// The production log's columns in SQL, from the column table: a column as a SELECT of a store of
// schema `version` names it (NULL or '' for a column the store does not have yet), the whole
// select list, and the INSERT of a record with its parameters written `mark` and their number
// ("?1", "$1", ...), one a column in table order.
std::string LogColumnAs(const LogColumn& column, int version);
std::string LogColumnAs(const char* name, int version);
std::string LogSelectList(int version);
std::string LogInsert(char mark);

// `record` as the log stores it: a record without a time gets the present one.
LogRecord Stamped(const LogRecord& record);

}  // namespace torvu::production::detail

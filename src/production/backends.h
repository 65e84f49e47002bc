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

// The version of the schema this program writes.
inline constexpr int kSchemaVersion = 4;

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

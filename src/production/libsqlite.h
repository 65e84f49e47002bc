// The SQLite library, loaded when a SQLite store is first opened rather than with the program,
// whose every start (torvu-cli convert, the window) would otherwise pay for it, store or none.
#pragma once

#include <sqlite3.h>

#include <string>

namespace torvu::production::detail {

#define TORVU_SQLITE_FUNCTIONS(X)                                                                         \
  X(sqlite3_bind_int64) X(sqlite3_bind_null) X(sqlite3_bind_text) X(sqlite3_busy_handler) X(sqlite3_changes) \
  X(sqlite3_close_v2) X(sqlite3_column_int64) X(sqlite3_column_text) X(sqlite3_column_type)               \
  X(sqlite3_db_handle) X(sqlite3_errmsg) X(sqlite3_errstr) X(sqlite3_exec) X(sqlite3_extended_errcode)    \
  X(sqlite3_finalize) X(sqlite3_free) X(sqlite3_last_insert_rowid) X(sqlite3_open_v2) X(sqlite3_prepare_v2) \
  X(sqlite3_reset) X(sqlite3_step)

// The library's functions that the store calls, by their own names.
struct LibSqlite {
#define TORVU_SQLITE_POINTER(name) decltype(&::name) name = nullptr;
  TORVU_SQLITE_FUNCTIONS(TORVU_SQLITE_POINTER)
#undef TORVU_SQLITE_POINTER
};

// The library, loaded on the first call; nullptr when it cannot be, with the reason in `why`.
const LibSqlite* LoadLibSqlite(std::string& why);

}  // namespace torvu::production::detail

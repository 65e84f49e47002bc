// The production store in a build without the database libraries (the Windows build: Debian
// carries neither SQLite nor libpq for it). Every address is refused with the reason.
#include "production/backends.h"

namespace torvu::production::detail {

std::unique_ptr<Store> OpenSqlite(const std::string&, const std::string& shownName, Access, StopAsked) {
  throw StoreError("store '" + shownName + "': this build of the program has no SQLite store");
}

std::unique_ptr<Store> OpenPostgres(const std::string&, const std::string& shownName, Access, StopAsked) {
  throw StoreError("store '" + shownName + "': this build of the program has no PostgreSQL store");
}

}  // namespace torvu::production::detail

namespace torvu::production::detail {

// Without the client library no URI is known to parse: its address is shown with its whole
// user part and every query value hidden.
bool PostgresUriParses(const std::string&) { return false; }

}  // namespace torvu::production::detail

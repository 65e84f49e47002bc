#include "production/store.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "production/backends.h"

namespace torvu::production {

const char* MemoryName(Memory memory) { return memory == Memory::Flash ? "flash" : "eeprom"; }

const char* PartResultName(PartResult result) {
  switch (result) {
    case PartResult::Done: return "done";
    case PartResult::Failed: return "failed";
    case PartResult::Cancelled: return "cancelled";
  }
  return "failed";
}

namespace {

// Where the password of a URI's authority sits (postgresql://user:secret@host/db: between the
// first ':' after the scheme and the authority's '@'), as [begin, end); nothing without one.
std::optional<std::pair<size_t, size_t>> AuthorityPassword(const std::string& address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  const size_t start = scheme + 3;
  const size_t end = address.find_first_of("/?", start);
  const std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t at = authority.rfind('@');
  const size_t colon = authority.find(':');
  if (at == std::string::npos || colon == std::string::npos || colon > at) return std::nullopt;
  return std::pair{start + colon + 1, start + at};
}

}  // namespace

bool AddressHoldsPassword(const std::string& address) {
  if (address.find("://") == std::string::npos) return false;
  return AuthorityPassword(address).has_value() || address.find("password=") != std::string::npos;
}

std::string ShownAddress(const std::string& address) {
  if (address.find("://") == std::string::npos) return address;
  std::string shown = address;
  if (const auto password = AuthorityPassword(address)) {
    shown = address.substr(0, password->first) + "***" + address.substr(password->second);
  }
  // A password given as a parameter: ...?password=secret&...
  for (size_t p = shown.find("password="); p != std::string::npos; p = shown.find("password=", p + 1)) {
    const size_t value = p + 9;
    const size_t stop = shown.find('&', value);
    shown = shown.substr(0, value) + "***" + (stop == std::string::npos ? "" : shown.substr(stop));
  }
  return shown;
}

std::string UtcNow() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return text;
}

bool ParseLogTime(const std::string& text, std::string& normalized) {
  // The shapes taken, digits as 9: a date, then optionally a time to minutes or seconds.
  static const char* const kShapes[] = {"9999-99-99", "9999-99-99T99:99", "9999-99-99T99:99:99"};
  std::string t = text;
  if (!t.empty() && (t.back() == 'Z' || t.back() == 'z')) t.pop_back();
  if (t.size() > 10 && t[10] == ' ') t[10] = 'T';
  for (const char* shape : kShapes) {
    const std::string s = shape;
    if (t.size() != s.size()) continue;
    bool fits = true;
    for (size_t i = 0; i < s.size() && fits; ++i) {
      fits = s[i] == '9' ? std::isdigit(static_cast<unsigned char>(t[i])) != 0 : t[i] == s[i];
    }
    if (!fits) continue;
    const int month = std::stoi(t.substr(5, 2));
    const int day = std::stoi(t.substr(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    normalized = t + std::string("T00:00:00").substr(t.size() - 10) + "Z";
    return true;
  }
  return false;
}

std::unique_ptr<Store> OpenStore(const std::string& address) {
  const std::string shown = ShownAddress(address);
  if (address.rfind("sqlite:", 0) == 0) {
    const std::string path = address.substr(7);
    if (path.empty()) throw StoreError("store '" + shown + "': no file named after sqlite:");
    return detail::OpenSqlite(path, shown);
  }
  if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0) {
    return detail::OpenPostgres(address, shown);
  }
  throw StoreError("store '" + shown + "': not a store address (sqlite:PATH or postgresql://...)");
}

namespace detail {

namespace {

// The steps from one schema version to the next; step i brings version i to i + 1. @ID@ and
// @INT@ stand for the back end's own types.
const char* const kSchemaSteps[] = {
    R"sql(
CREATE TABLE counters (
  name TEXT NOT NULL,
  memory TEXT NOT NULL,
  next_number @INT@ NOT NULL,
  PRIMARY KEY (name, memory));
CREATE TABLE reservations (
  id @ID@,
  counter TEXT NOT NULL,
  memory TEXT NOT NULL,
  number @INT@ NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('reserved', 'used', 'spoiled')),
  station TEXT NOT NULL,
  port TEXT NOT NULL,
  holder TEXT NOT NULL,
  reserved_at TEXT NOT NULL,
  finished_at TEXT,
  UNIQUE (counter, memory, number));
CREATE INDEX reservations_open ON reservations (state) WHERE state = 'reserved';
CREATE TABLE production_log (
  id @ID@,
  time TEXT NOT NULL,
  station TEXT NOT NULL,
  port TEXT NOT NULL,
  part TEXT NOT NULL,
  signature TEXT NOT NULL,
  flash_serial @INT@,
  eeprom_serial @INT@,
  flash_checksum TEXT NOT NULL,
  eeprom_checksum TEXT NOT NULL,
  lock_mode TEXT NOT NULL,
  fuses TEXT NOT NULL,
  steps TEXT NOT NULL,
  status TEXT NOT NULL,
  result TEXT NOT NULL);
CREATE INDEX production_log_time ON production_log (time);
)sql",
    // The counter a record's numbers came from: one store serves several products.
    R"sql(
ALTER TABLE production_log ADD COLUMN counter TEXT NOT NULL DEFAULT '';
)sql",
};
static_assert(std::size(kSchemaSteps) == kSchemaVersion);

}  // namespace

std::string SchemaStep(int version, const char* idColumn, const char* integer) {
  std::string sql = kSchemaSteps[version];
  for (const auto& [mark, words] : {std::pair{"@ID@", idColumn}, std::pair{"@INT@", integer}}) {
    for (size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at)) {
      sql.replace(at, std::strlen(mark), words);
      at += std::strlen(words);
    }
  }
  return sql;
}

}  // namespace detail

}  // namespace torvu::production

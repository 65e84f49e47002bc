#include "production/store.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>
#include <ctime>
#include <fstream>
#include <sstream>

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

std::string ShownAddress(const std::string& address) {
  // postgresql://user:secret@host/db: the password sits between the first ':' after the
  // scheme and the '@' of the authority.
  const size_t scheme = address.find("://");
  if (scheme != std::string::npos) {
    const size_t start = scheme + 3;
    const size_t end = address.find_first_of("/?", start);
    const std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    const size_t colon = authority.find(':');
    std::string shown = address;
    if (at != std::string::npos && colon != std::string::npos && colon < at) {
      shown = address.substr(0, start + colon + 1) + "***" + address.substr(start + at);
    }
    // A password given as a parameter: ...?password=secret&...
    for (size_t p = shown.find("password="); p != std::string::npos; p = shown.find("password=", p + 1)) {
      const size_t value = p + 9;
      const size_t stop = shown.find('&', value);
      shown = shown.substr(0, value) + "***" + (stop == std::string::npos ? "" : shown.substr(stop));
    }
    return shown;
  }
  return address;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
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
};
static_assert(std::size(kSchemaSteps) == kSchemaVersion);

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// The start time of a process since boot (field 22 of /proc/PID/stat), or empty when the
// process does not exist.
std::string StartTimeOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  // The command name (field 2) is in parentheses and may hold blanks: count after its end.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return field;
  }
  return {};
}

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

std::string ThisProcess() {
  const long pid = static_cast<long>(getpid());
  return HostName() + "/" + std::to_string(pid) + "/" + StartTimeOf(pid);
}

bool MayStillRun(const std::string& holder) {
  const size_t first = holder.find('/');
  const size_t second = holder.find('/', first == std::string::npos ? 0 : first + 1);
  if (first == std::string::npos || second == std::string::npos) return true;
  if (holder.substr(0, first) != HostName()) return true;
  char* end = nullptr;
  const std::string pidText = holder.substr(first + 1, second - first - 1);
  const long pid = std::strtol(pidText.c_str(), &end, 10);
  if (pidText.empty() || *end != '\0' || pid <= 0) return true;
  const std::string start = StartTimeOf(pid);
  return !start.empty() && start == holder.substr(second + 1);
}

}  // namespace detail

}  // namespace torvu::production

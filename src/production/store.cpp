#include "production/store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

std::string UnitFieldsText(const std::vector<UnitField>& fields) {
  std::string text;
  for (const UnitField& field : fields) {
    char head[48];
    std::snprintf(head, sizeof head, "%s:0x%04llX=", MemoryName(field.memory), static_cast<unsigned long long>(field.address));
    text += (text.empty() ? "" : "; ") + std::string(head);
    for (size_t i = 0; i < field.bytes.size(); ++i) {
      text += i == 0 ? "" : " ";
      text += "0123456789ABCDEF"[field.bytes[i] >> 4];
      text += "0123456789ABCDEF"[field.bytes[i] & 0x0F];
    }
  }
  return text;
}

std::optional<std::vector<UnitField>> ParseUnitFields(const std::string& text) {
  std::vector<UnitField> fields;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("; ", at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    at = end == text.size() ? end : end + 2;
    UnitField field;
    const size_t colon = item.find(":0x"), eq = item.find('=');
    if (colon == std::string::npos || eq == std::string::npos || eq < colon) return std::nullopt;
    const std::string memory = item.substr(0, colon);
    if (memory != "flash" && memory != "eeprom") return std::nullopt;
    field.memory = memory == "flash" ? Memory::Flash : Memory::Eeprom;
    char* stop = nullptr;
    const std::string address = item.substr(colon + 3, eq - colon - 3);
    field.address = std::strtoll(address.c_str(), &stop, 16);
    if (address.empty() || *stop != '\0') return std::nullopt;
    const std::string bytes = item.substr(eq + 1);
    for (size_t i = 0; i < bytes.size(); i += 3) {
      if (i + 2 > bytes.size() || !std::isxdigit(static_cast<unsigned char>(bytes[i])) ||
          !std::isxdigit(static_cast<unsigned char>(bytes[i + 1])) || (i + 2 < bytes.size() && bytes[i + 2] != ' ')) {
        return std::nullopt;
      }
      field.bytes.push_back(static_cast<uint8_t>(std::stoi(bytes.substr(i, 2), nullptr, 16)));
    }
    if (field.bytes.empty()) return std::nullopt;
    fields.push_back(std::move(field));
  }
  return fields;
}

namespace {

bool IsPasswordKey(const std::string& key) {
  std::string lower;
  for (char c : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "password" || lower == "sslpassword";
}

// A query key as the client library reads it: %XX decoded. Nothing when the encoding is broken.
std::optional<std::string> Decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return std::nullopt;
    }
    out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

// An address as it may be shown, and whether it holds a password.
struct Masked {
  std::string shown;
  bool password = false;
};

// A key=value address ("host=db password=secret"): every value hidden, since the words cannot
// be told apart without taking them as a connection would.
Masked MaskWords(const std::string& address) {
  Masked m;
  for (size_t i = 0; i < address.size();) {
    const size_t eq = address.find('=', i);
    if (eq == std::string::npos) {
      m.shown += address.substr(i);
      break;
    }
    size_t keyStart = eq;
    while (keyStart > i && !std::isspace(static_cast<unsigned char>(address[keyStart - 1]))) --keyStart;
    size_t keyEnd = eq;
    while (keyEnd > keyStart && std::isspace(static_cast<unsigned char>(address[keyEnd - 1]))) --keyEnd;
    if (IsPasswordKey(address.substr(keyStart, keyEnd - keyStart))) m.password = true;
    m.shown += address.substr(i, eq + 1 - i) + "***";
    size_t end = eq + 1;
    while (end < address.size() && std::isspace(static_cast<unsigned char>(address[end]))) ++end;
    if (end < address.size() && address[end] == '\'') {
      for (++end; end < address.size() && address[end] != '\''; ++end) {
        if (address[end] == '\\') ++end;
      }
      ++end;
    } else {
      while (end < address.size() && !std::isspace(static_cast<unsigned char>(address[end]))) ++end;
    }
    i = std::min(end, address.size());
  }
  return m;
}

// A URI: the password of the user part and of every query key that names one. A URI the client
// library does not take (`parses` false) may have been cut anywhere by a stray character: its
// whole user part (to the last '@') and every query value are hidden.
Masked MaskUri(const std::string& address, bool parses) {
  Masked m;
  const size_t start = address.find("://") + 3;
  const size_t at = detail::UserPartEnd(address);
  size_t query = address.find('?', start);
  std::string head = address.substr(0, start);
  size_t rest = start;
  if (at != std::string::npos && at >= start) {
    const std::string user = address.substr(start, at - start);
    const size_t colon = user.find(':');
    if (colon != std::string::npos && colon + 1 < user.size()) m.password = true;
    if (!parses && !user.empty()) {
      head += "***";
    } else if (colon != std::string::npos && colon + 1 < user.size()) {
      head += user.substr(0, colon + 1) + "***";
    } else {
      head += user;
    }
    head += '@';
    rest = at + 1;
    query = address.find('?', rest);
  }
  if (query == std::string::npos) {
    m.shown = head + address.substr(rest);
    return m;
  }
  head += address.substr(rest, query + 1 - rest);
  // key=value&key=value
  const std::string params = address.substr(query + 1);
  for (size_t i = 0; i <= params.size();) {
    size_t amp = params.find('&', i);
    if (amp == std::string::npos) amp = params.size();
    const std::string item = params.substr(i, amp - i);
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      head += item;
    } else {
      const std::optional<std::string> key = Decoded(item.substr(0, eq));
      const bool secret = !key || IsPasswordKey(*key);
      if (secret && eq + 1 < item.size()) m.password = true;
      head += item.substr(0, eq + 1) + ((secret || !parses) && eq + 1 < item.size() ? "***" : item.substr(eq + 1));
    }
    if (amp < params.size()) head += '&';
    i = amp + 1;
  }
  m.shown = head;
  return m;
}

Masked Mask(const std::string& address) {
  if (address.rfind("sqlite:", 0) == 0) return {address, false};
  if (address.find("://") == std::string::npos) {
    if (address.find('=') == std::string::npos) return {address, false};
    return MaskWords(address);
  }
  const bool postgres = address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
  return MaskUri(address, postgres && detail::PostgresUriParses(address));
}

}  // namespace

namespace detail {

// The '@' that ends a URI's user part: the last one, unless it sits in a query value (after a
// '?' and a '='); then the last one before the query. The client library ends the user part at
// the first '@', but a '@', '/' or '?' in a password written without %-encoding was meant as
// part of it: everything up to the last '@' is taken as the user part, so that none of it shows.
size_t UserPartEnd(const std::string& address) {
  const size_t start = address.find("://");
  if (start == std::string::npos) return std::string::npos;
  size_t at = address.rfind('@');
  while (at != std::string::npos && at > start) {
    const size_t query = address.find('?', start + 3);
    if (query == std::string::npos || query > at || address.find('=', query) > at) return at;
    at = query > 0 ? address.rfind('@', query - 1) : std::string::npos;
  }
  return std::string::npos;
}

std::string UserPartPassword(const std::string& address) {
  const size_t at = UserPartEnd(address);
  if (at == std::string::npos) return {};
  const size_t start = address.find("://") + 3;
  const size_t colon = address.find(':', start);
  if (colon == std::string::npos || colon >= at) return {};
  return address.substr(colon + 1, at - colon - 1);
}

}  // namespace detail

bool AddressHoldsPassword(const std::string& address) { return Mask(address).password; }

std::string ShownAddress(const std::string& address) { return Mask(address).shown; }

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
    const int year = std::stoi(t.substr(0, 4));
    const int month = std::stoi(t.substr(5, 2));
    const int day = std::stoi(t.substr(8, 2));
    if (month < 1 || month > 12 || day < 1) return false;
    if (!std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)).ok()) {
      return false;
    }
    if (t.size() > 10 && (std::stoi(t.substr(11, 2)) > 23 || std::stoi(t.substr(14, 2)) > 59)) return false;
    if (t.size() > 16 && std::stoi(t.substr(17, 2)) > 59) return false;
    normalized = t + std::string("T00:00:00").substr(t.size() - 10) + "Z";
    return true;
  }
  return false;
}

std::unique_ptr<Store> OpenStore(const std::string& address, Access access, StopAsked stop) {
  const std::string shown = ShownAddress(address);
  if (address.rfind("sqlite:", 0) == 0) {
    const std::string path = address.substr(7);
    if (path.empty()) throw StoreError("store '" + shown + "': no file named after sqlite:");
    return detail::OpenSqlite(path, shown, access, std::move(stop));
  }
  if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0) {
    return detail::OpenPostgres(address, shown, access, std::move(stop));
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
    // The SHA-256 of what each memory of the part got, and of its lock and fuse instructions.
    R"sql(
ALTER TABLE production_log ADD COLUMN flash_sha256 TEXT NOT NULL DEFAULT '';
ALTER TABLE production_log ADD COLUMN eeprom_sha256 TEXT NOT NULL DEFAULT '';
ALTER TABLE production_log ADD COLUMN fuses_sha256 TEXT NOT NULL DEFAULT '';
)sql",
    // The label scanned for a part.
    R"sql(
ALTER TABLE production_log ADD COLUMN scan TEXT NOT NULL DEFAULT '';
)sql",
    // Unit lists: rows of bytes (MAC addresses, keys, records made elsewhere), one a part,
    // reserved with the part's serial numbers; and what each part of the log got.
    R"sql(
CREATE TABLE unit_lists (
  name TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  imported_at TEXT NOT NULL);
CREATE TABLE unit_rows (
  list TEXT NOT NULL REFERENCES unit_lists (name),
  row_number @INT@ NOT NULL,
  fields TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('unused', 'reserved', 'used', 'spoiled')),
  returned @INT@ NOT NULL DEFAULT 0,
  part TEXT NOT NULL DEFAULT '',
  station TEXT NOT NULL DEFAULT '',
  port TEXT NOT NULL DEFAULT '',
  holder TEXT NOT NULL DEFAULT '',
  time TEXT NOT NULL DEFAULT '',
  serial @INT@,
  log_id @INT@,
  PRIMARY KEY (list, row_number));
CREATE INDEX unit_rows_unused ON unit_rows (list, row_number) WHERE state = 'unused';
CREATE INDEX unit_rows_reserved ON unit_rows (state) WHERE state = 'reserved';
ALTER TABLE production_log ADD COLUMN unit_list TEXT NOT NULL DEFAULT '';
ALTER TABLE production_log ADD COLUMN unit_row @INT@;
ALTER TABLE production_log ADD COLUMN bytes_written TEXT NOT NULL DEFAULT '';
)sql",
    // What a reworked part kept of what it already held: its serial numbers, its unit data.
    R"sql(
ALTER TABLE production_log ADD COLUMN kept TEXT NOT NULL DEFAULT '';
)sql",
};
static_assert(std::size(kSchemaSteps) == kSchemaVersion);

}  // namespace

std::vector<UnitField> StoredFields(const std::string& shownName, const std::string& list, int64_t row,
                                    const std::string& text) {
  std::optional<std::vector<UnitField>> fields = ParseUnitFields(text);
  if (!fields) {
    throw StoreError("store '" + shownName + "': row " + std::to_string(row) + " of the unit list '" + list +
                     "' holds no fields it can read");
  }
  return std::move(*fields);
}

UnitRow ReservedRow(const std::string& shownName, const std::string& list, int64_t row, const std::string& text,
                    const Holder& holder) {
  UnitRow reserved;
  reserved.row = row;
  reserved.fields = StoredFields(shownName, list, row, text);
  reserved.state = "reserved";
  reserved.station = holder.station;
  reserved.port = holder.port;
  return reserved;
}

void AddCount(UnitCounts& counts, const std::string& state, int64_t rows, int64_t returned) {
  if (state == "unused") counts.unused += rows;
  if (state == "reserved") counts.reserved += rows;
  if (state == "used") counts.used += rows;
  if (state == "spoiled") counts.spoiled += rows;
  counts.returned += returned;
}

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

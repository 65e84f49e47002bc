// One JSON object a line on standard output: the events of a run for a line controller
// (torvu-cli --json). Keys and event names are listed in doc/json-events.md.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace torvu {

// Text as a JSON string, quotes included. Bytes that are not valid UTF-8 become U+FFFD.
std::string JsonQuoted(const std::string& text);

// Builds one object: JsonObject("status").Add("text", t).Line().
class JsonObject {
 public:
  // The event's name, and the port of the board it comes from while several run at once
  // (empty: none).
  explicit JsonObject(const char* event, const std::string& board = {});
  JsonObject& Add(const char* key, const std::string& value);
  JsonObject& Add(const char* key, const char* value) { return Add(key, std::string(value)); }
  JsonObject& Add(const char* key, int64_t value);
  JsonObject& Add(const char* key, int value) { return Add(key, static_cast<int64_t>(value)); }
  JsonObject& Add(const char* key, bool value);
  JsonObject& Add(const char* key, const std::optional<int64_t>& value);
  // A value that is already JSON (an object or an array).
  JsonObject& AddRaw(const char* key, const std::string& json);
  std::string Text() const { return m_text + "}"; }
  // Writes the object and a line end to `out` and flushes it.
  void Write(std::FILE* out) const;

 private:
  JsonObject& Key(const char* key);
  std::string m_text = "{";
};

}  // namespace torvu

// The service's JSON: events in the shape torvu-cli --json writes them (the event's name first,
// then the board's port, then its keys; the job that caused it last), and the production log's
// records keyed by the column table.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "production/store.h"

namespace torvu::service {

class EventBuilder {
 public:
  // `port` empty: an event of no one board; `job` 0: of no job.
  EventBuilder(const char* event, const std::string& port, int64_t job);
  template <typename T>
  EventBuilder& Add(const char* key, const T& value) {
    m_json[key] = value;
    return *this;
  }
  // Every key of `object`, in its order.
  EventBuilder& Merge(const nlohmann::ordered_json& object);
  // The event with its job last.
  nlohmann::ordered_json json() const;

 private:
  nlohmann::ordered_json m_json;
  int64_t m_job;
};

// A record as its JSON object: one key a column of the log, a missing number null.
nlohmann::ordered_json RecordJson(const production::LogRecord& record);

// A JSON text of `value` that never throws: bytes that are no UTF-8 become U+FFFD.
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace torvu::service

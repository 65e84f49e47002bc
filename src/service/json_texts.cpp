/*
 * Builds the service's JSON. EventBuilder collects an event's keys in insertion order and adds its
 * job only when json() is asked for; RecordJson writes a log record with one key per LogTable
 * column; JsonText dumps any value with bytes that are not UTF-8 replaced.
 */
#include "service/json_texts.h"

#include "production/log_columns.h"

namespace torvu::service {

EventBuilder::EventBuilder(const char* event, const std::string& port, int64_t job) : m_job(job) {
  m_json["event"] = event;
  if (!port.empty()) m_json["port"] = port;
}

EventBuilder& EventBuilder::Merge(const nlohmann::ordered_json& object) {
  // A key already present is overwritten in its first position, because ordered_json keeps
  // insertion order.
  for (const auto& [key, value] : object.items()) m_json[key] = value;
  return *this;
}

nlohmann::ordered_json EventBuilder::json() const {
  nlohmann::ordered_json event = m_json;
  // A "job" key set explicitly takes precedence; m_job 0 adds none.
  if (m_job != 0 && !event.contains("job")) event["job"] = m_job;
  return event;
}

nlohmann::ordered_json RecordJson(const production::LogRecord& record) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const production::LogColumn& column : production::LogTable()) {
    if (column.kind == production::LogKind::Number) {
      const std::optional<int64_t>& number = record.*column.number;
      object[column.name] = number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(nullptr);
    } else {
      // A missing text value becomes "", while a missing number becomes null.
      object[column.name] = production::LogValue(column, record).value_or("");
    }
  }
  return object;
}

std::string JsonText(const nlohmann::ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace torvu::service

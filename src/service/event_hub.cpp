#include "service/event_hub.h"

namespace torvu::service {

int64_t EventHub::Publish(const nlohmann::ordered_json& event) {
  // Texts come from the part and the person's files: bytes that are no UTF-8 are replaced, never
  // thrown over.
  // Stamped with the time it was published (milliseconds since 1970), so that a follower can tell
  // how late it sees it.
  nlohmann::ordered_json stamped = event;
  stamped["at"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string text = stamped.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  int64_t number = 0;
  {
    std::lock_guard lock(m_mutex);
    number = ++m_last;
    m_kept.push_back(Event{number, std::move(text)});
    if (m_kept.size() > kKept) m_kept.pop_front();
  }
  m_published.notify_all();
  return number;
}

int64_t EventHub::Last() const {
  std::lock_guard lock(m_mutex);
  return m_last;
}

std::vector<Event> EventHub::After(int64_t after, std::chrono::milliseconds timeout, size_t most) const {
  std::unique_lock lock(m_mutex);
  m_published.wait_for(lock, timeout, [&] { return m_closed || m_last > after; });
  std::vector<Event> events;
  if (m_closed) return events;
  if (m_kept.empty()) return events;
  // The kept events are numbered without a gap.
  const int64_t first = m_kept.front().number;
  for (size_t i = after < first ? 0 : static_cast<size_t>(after - first + 1); i < m_kept.size() && events.size() < most; ++i) {
    events.push_back(m_kept[i]);
  }
  return events;
}

void EventHub::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_published.notify_all();
}

bool EventHub::closed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

}  // namespace torvu::service

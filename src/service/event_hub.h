// The events of every board, fanned out to whoever follows them (the event stream of each HTTP
// client, the ASCII dialect's waits). Each event gets the next number; the last ones are kept,
// so a follower that reconnects with the number it saw last gets what it missed, as far as it
// is still kept. A follower never slows a board down: publishing only appends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace torvu::service {

struct Event {
  int64_t number = 0;
  std::string json;  // one JSON object, no line end
};

class EventHub {
 public:
  // How many of the last events are kept for followers that fall behind or reconnect.
  static constexpr size_t kKept = 4096;

  // Numbers the event, keeps it and wakes the followers: its number.
  int64_t Publish(const nlohmann::ordered_json& event);
  // The number of the last event published, 0 before the first.
  int64_t Last() const;
  // The events after `after` that are still kept, at most `most`; waits up to `timeout` for the
  // first when there is none yet. Empty after the timeout, or at once after Close.
  std::vector<Event> After(int64_t after, std::chrono::milliseconds timeout, size_t most = 256) const;
  // Ends every wait; After returns at once from then on.
  void Close();
  bool closed() const;

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_published;
  std::deque<Event> m_kept;
  int64_t m_last = 0;
  bool m_closed = false;
};

}  // namespace torvu::service

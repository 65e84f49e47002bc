// A list of callbacks that a core object calls after it changed, so that whoever shows it (a
// hex pane, a label, the main window's title) can refresh without the core knowing widgets.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace torvu {

template <typename... Args>
class ListenerList {
 public:
  using Listener = std::function<void(Args...)>;

  // Returns an id for Remove.
  int Add(Listener listener) {
    m_listeners.emplace_back(++m_lastId, std::move(listener));
    return m_lastId;
  }

  void Remove(int id) {
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
  }

  // Calls every listener in the order they were added. A listener may add or remove
  // listeners; those take effect from the next call.
  void Notify(Args... args) const {
    const auto listeners = m_listeners;
    for (const auto& entry : listeners) entry.second(args...);
  }

 private:
  std::vector<std::pair<int, Listener>> m_listeners;
  int m_lastId = 0;
};

}  // namespace torvu

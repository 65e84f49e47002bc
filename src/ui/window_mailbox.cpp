#include "window_mailbox.h"

#include <utility>

namespace torvu {

WindowMailbox::WindowMailbox(QObject* owner) : QObject(owner) {}

void WindowMailbox::Post(std::function<void()> work) {
  bool first = false;
  {
    std::lock_guard lock(m_mutex);
    first = m_queue.empty();
    m_queue.push_back(std::move(work));
  }
  // One call drains everything posted before it runs; later work posts the next call.
  if (first) QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void WindowMailbox::Deliver() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(m_mutex);
    due.swap(m_queue);
  }
  for (auto& work : due) work();
}

}  // namespace torvu

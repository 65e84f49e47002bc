// Work handed to the interface thread from any thread. The work waits in a queue behind a
// mutex and one queued call of the toolkit drains it, so what a worker wrote before posting is
// seen by the interface thread through that mutex, not through the toolkit's own queue. The
// mailbox is a child of the object it serves: posted work is dropped with it.
#pragma once

#include <QObject>
#include <functional>
#include <mutex>
#include <vector>

namespace torvu {

class WindowMailbox : public QObject {
  Q_OBJECT

 public:
  explicit WindowMailbox(QObject* owner);

  // Runs `work` on the interface thread, in the order posted.
  void Post(std::function<void()> work);

 private:
  Q_INVOKABLE void Deliver();

  std::mutex m_mutex;
  std::vector<std::function<void()>> m_queue;
};

}  // namespace torvu

#pragma once
// First-in, first-out queue between the scan worker and the window.
// Threads: shared — any thread may post, the window's thread takes without
// ever waiting.
#include <deque>
#include <mutex>
#include <utility>

namespace varnel::gui {

template <typename T>
class MessageQueue {
 public:
  void post(T message) {
    const std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }

  // Every message posted so far, oldest first, in one short lock: a poll
  // that finds thousands of messages does not take the lock thousands of times.
  std::deque<T> take_all() {
    std::deque<T> taken;
    const std::lock_guard lock(mutex_);
    taken.swap(messages_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::deque<T> messages_;
};

}  // namespace varnel::gui

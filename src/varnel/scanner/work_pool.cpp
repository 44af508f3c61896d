#include "varnel/scanner/work_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "varnel/platform/processors.hpp"

namespace varnel {

unsigned worker_count(unsigned jobs, std::size_t tasks) {
  std::size_t wanted = jobs != 0 ? jobs : platform::usable_processor_count();
  wanted = std::min(wanted, tasks);
  return static_cast<unsigned>(std::max<std::size_t>(wanted, 1));
}

bool run_tasks(std::size_t count, unsigned workers, const std::stop_token& stop,
               const std::function<void(std::size_t, unsigned)>& task,
               const std::function<void()>& done) {
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (stop.stop_requested()) return false;
      task(i, 0);
      if (done) done();
    }
    return !stop.stop_requested();
  }

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::mutex mutex;
  std::condition_variable_any changed;
  std::exception_ptr failure;  // guarded by mutex

  // Workers wake the caller only for news it must act on at once (a failure,
  // the last task); in between it looks at the count a few times a second,
  // so thousands of small tasks do not cost thousands of wake-ups.
  auto work = [&](const std::stop_token& halt, unsigned worker) {
    while (!halt.stop_requested() && !stop.stop_requested()) {
      const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= count) return;
      try {
        task(index, worker);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        changed.notify_all();
        return;
      }
      if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        const std::lock_guard lock(mutex);  // so the caller cannot miss the wake-up
        changed.notify_all();
      }
    }
  };

  // Declared last so that leaving this function in any way first asks every
  // thread to stop and waits for it, while the state above is still alive.
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&work, w](const std::stop_token& halt) { work(halt, w); });

  constexpr auto POLL = std::chrono::milliseconds(20);
  std::size_t reported = 0;
  std::unique_lock lock(mutex);
  while (reported < count) {
    changed.wait_for(lock, stop, POLL, [&] {
      return finished.load(std::memory_order_acquire) == count || failure != nullptr;
    });
    if (failure || stop.stop_requested()) break;
    const std::size_t now_finished = finished.load(std::memory_order_acquire);
    lock.unlock();
    // done() may itself ask to stop (the window closing between two files).
    while (reported < now_finished && !stop.stop_requested()) {
      ++reported;
      if (done) done();
    }
    lock.lock();
  }
  lock.unlock();
  threads.clear();  // stop and join
  if (failure) std::rethrow_exception(failure);
  return !stop.stop_requested();
}

}  // namespace varnel

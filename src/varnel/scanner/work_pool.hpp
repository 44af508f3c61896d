#pragma once
// Numbered tasks on a few threads, with the calling thread left free to
// report progress: the scan's only source of parallelism.
#include <cstddef>
#include <functional>
#include <stop_token>

namespace varnel {

// Threads to use for `tasks` tasks when `jobs` were asked for (0: one per
// core the process may use). Never more threads than tasks, never fewer than one.
unsigned worker_count(unsigned jobs, std::size_t tasks);

// Calls task(index, worker) once for every index in [0, count), on `workers`
// threads numbered from 0 (on the calling thread alone when `workers` is 1),
// and done() on the calling thread once per finished task. A task that
// throws keeps the others from starting new tasks; its exception is rethrown
// here once every thread has finished the task in hand. Returns false,
// equally promptly, when `stop` was requested before this returns (also from
// done() after the last task): the caller treats the work as abandoned.
// Tasks must only touch state of their own index or of their worker number.
bool run_tasks(std::size_t count, unsigned workers, const std::stop_token& stop,
               const std::function<void(std::size_t index, unsigned worker)>& task,
               const std::function<void()>& done = {});

}  // namespace varnel

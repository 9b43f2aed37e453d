#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The number of threads a pass over the rows reads files on: every core, at least one.
inline unsigned DefaultRowWorkers() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs `job(i)` for every i in [0, count) on `workers` threads and hands each result to
// `take(i, result)` on the calling thread, in the order the jobs finish. Jobs are claimed in
// ascending order, so the first rows are read first. `idle()` runs on the calling thread after
// each round of results and at least every `idleEvery` while none arrive (a caller flushes its
// batches there). Only `job` runs on the workers: it must touch nothing that the caller or
// `take` writes while the run lasts.
//
// Stopping: a worker claims no further job once `stop` is set (or a job failed); results of
// jobs already running are still handed over. An exception from a job ends the run like a stop
// and is rethrown here once every worker has ended. Workers never outlive the call, also when
// `take` throws. When no thread can be started, the calling thread runs the jobs itself.
template <class TResult, class TJob, class TTake, class TIdle>
void RunRowsInParallel(std::size_t count, unsigned workers, const std::atomic<bool>& stop,
                       TJob&& job, TTake&& take, TIdle&& idle,
                       std::chrono::milliseconds idleEvery) {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<std::size_t, TResult>> done;  // guarded by `lock`
  unsigned running = 0;                               // guarded by `lock`
  std::exception_ptr error;                           // guarded by `lock`
  std::atomic<std::size_t> next{0};
  std::atomic<bool> abort{false};

  const auto work = [&] {
    try {
      while (!stop.load(std::memory_order_relaxed) && !abort.load(std::memory_order_relaxed)) {
        const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
        if (index >= count) break;
        TResult result = job(index);
        const std::lock_guard guard(lock);
        done.emplace_back(index, std::move(result));
        changed.notify_one();
      }
    } catch (...) {
      abort = true;
      const std::lock_guard guard(lock);
      if (!error) error = std::current_exception();
    }
    const std::lock_guard guard(lock);
    --running;
    changed.notify_one();
  };

  std::vector<std::thread> threads;
  // Joins on every way out; `abort` keeps a worker from claiming more once the caller leaves.
  struct TJoin {
    std::vector<std::thread>& Threads;
    std::atomic<bool>& Abort;
    ~TJoin() {
      Abort = true;
      for (std::thread& thread : Threads) thread.join();
    }
  } join{threads, abort};

  const unsigned wanted =
      static_cast<unsigned>(std::min<std::size_t>(std::max(1u, workers), count));
  threads.reserve(wanted);
  for (unsigned i = 0; i < wanted; ++i) {
    {
      const std::lock_guard guard(lock);
      ++running;
    }
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      const std::lock_guard guard(lock);
      --running;
      break;
    }
  }
  if (threads.empty() && count > 0) {
    {
      const std::lock_guard guard(lock);
      ++running;
    }
    work();
  }

  std::vector<std::pair<std::size_t, TResult>> taken;
  for (;;) {
    bool finished = false;
    {
      std::unique_lock guard(lock);
      changed.wait_for(guard, idleEvery, [&] { return !done.empty() || running == 0; });
      taken.swap(done);
      finished = running == 0;
    }
    for (auto& [index, result] : taken) take(index, std::move(result));
    taken.clear();
    idle();
    if (finished) break;
  }
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  if (error) std::rethrow_exception(error);
}

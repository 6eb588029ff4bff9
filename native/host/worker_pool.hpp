#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zelk {

// A fixed set of threads for blocking work (file writes, probes, child processes). The event loop
// never waits on it: results come back through `post_to_main_loop`.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> work);
  // Waits until nothing is queued or running; false when `timeout` passed first.
  bool wait_idle(std::chrono::milliseconds timeout);
  std::size_t thread_count() const { return threads_.size(); }

  // Runs `work` on the pool, then `done(result)` on the GLib main loop of the default context.
  template <class Work, class Done>
  void run(Work work, Done done) {
    submit([work = std::move(work), done = std::move(done)]() mutable {
      auto result = work();
      post_to_main_loop([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
  }

  // The short lane (own commands, file calls, asset reads): one thread per core, 2 to 8, since
  // most of its calls are quick and a few (a keychain prompt, a slow disk) may block for a while.
  static std::size_t default_thread_count();
  // The long lane (trims, portable export and import): 2 threads. Each FFmpeg run already uses
  // several cores and a folder copy saturates the disk, so more at once only splits the same
  // resources; further long calls wait in the queue, never on a short thread.
  static constexpr std::size_t kLongLaneThreads = 2;

 private:
  void worker_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Schedules `task` on the default GLib main context, always deferred to its loop (safe from any
// thread).
void post_to_main_loop(std::function<void()> task);

}  // namespace zelk

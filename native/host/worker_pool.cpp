/*
 * Threads take tasks from one queue in the order they were submitted; the mutex guards the queue,
 * the running count and the stopping flag. Submitting wakes one thread through wake_, and each
 * finished task signals idle_, where wait_idle watches. Destruction lets the queue drain before it
 * joins the threads. Results go back to the GLib loop through post_to_main_loop.
 */
#include "worker_pool.hpp"

#include <glib.h>

#include <algorithm>

namespace zelk {

WorkerPool::WorkerPool(std::size_t threads) {
  threads = std::max<std::size_t>(1, threads);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { worker_loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

std::size_t WorkerPool::default_thread_count() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

void WorkerPool::worker_loop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to finish
      work = std::move(queue_.front());
      queue_.pop_front();
      // Counted under the same lock as the pop, so wait_idle can't see an empty queue and a zero
      // count while this task has yet to run.
      ++running_;
    }
    work();
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

bool WorkerPool::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && running_ == 0; });
}

void post_to_main_loop(std::function<void()> task) {
  // An idle source always runs in the loop's own thread; g_main_context_invoke would run the task
  // right here whenever the loop is between iterations.
  auto* boxed = new std::function<void()>(std::move(task));
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where a busy loop could hold results back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, nullptr);
  // The context holds its own reference by now; when the source is removed after its one run,
  // boxed is deleted with it.
  g_source_unref(source);
}

}  // namespace zelk

/*
 * Drives a three-thread pool from a running GLib main loop: six sleeping jobs go out, each result
 * handler appends to a plain vector on the loop's thread, and the sixth answer quits the loop so
 * that the checks can run.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/worker_pool.hpp"

namespace zelk {
namespace {

// Blocking work runs beside the main loop and every answer comes back on the loop's thread.
TEST(WorkerPool, BlockingWorkRunsOffTheLoopAndAnswersOnIt) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const auto loop_thread = std::this_thread::get_id();
  WorkerPool pool(3);
  std::vector<int> answers;
  std::atomic<int> running{0}, peak{0};
  int ticks_while_blocked = 0;

  // The loop keeps turning while the workers sleep.
  guint ticker = g_timeout_add(
      5, [](gpointer count) -> gboolean { return ++*static_cast<int*>(count), G_SOURCE_CONTINUE; },
      &ticks_while_blocked);

  for (int i = 0; i < 6; ++i) {
    pool.run(
        [i, &running, &peak] {
          int now = ++running;
          // Raises peak to now without losing a larger value stored by another worker: a failed
          // exchange reloads seen.
          for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
          --running;
          return i * i;
        },
        [&, loop_thread](int result) {
          EXPECT_EQ(std::this_thread::get_id(), loop_thread);
          answers.push_back(result);
          if (answers.size() == 6) g_main_loop_quit(loop);
        });
  }
  g_main_loop_run(loop);
  g_source_remove(ticker);
  g_main_loop_unref(loop);

  // Jobs may finish in any order, so the squares are sorted first.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<int>{0, 1, 4, 9, 16, 25}));
  EXPECT_EQ(peak.load(), 3) << "the pool is bounded by its thread count";
  // Six 60 ms jobs on three threads take about 120 ms, room for some 24 ticks.
  EXPECT_GE(ticks_while_blocked, 10);
}

}  // namespace
}  // namespace zelk

/*
 * Drives a real pool from the test thread and watches it through its thread count and the tasks'
 * own counters. Blocker tasks keep threads busy until release(), which makes growth and a full
 * queue repeatable, and Eventually polls for what other threads bring about.
 */
#include "webui/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace torvan::webui {
namespace {

using std::chrono::milliseconds;

// Tasks that wait until released.
struct Blocker {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  // Counted before the wait, so running == 6 means six threads are inside a task at once.
  std::atomic<int> running{0};
  WorkerPool::Task task() {
    return [this] {
      ++running;
      std::unique_lock lock(m);
      cv.wait(lock, [this] { return open; });
    };
  }
  void release() {
    {
      // Set under the mutex, so that a task between its test of open and its sleep cannot miss the
      // wake-up.
      std::lock_guard lock(m);
      open = true;
    }
    cv.notify_all();
  }
};

template <class Pred>
bool Eventually(Pred pred) {
  // At most 500 sleeps of 10 ms, about five seconds; the last call decides the result.
  for (int i = 0; i < 500 && !pred(); ++i) std::this_thread::sleep_for(milliseconds(10));
  return pred();
}

TEST(WorkerPool, GrowsPastTheCoreWhileTasksBlockAndShrinksWhenIdle) {
  WorkerPool pool({.coreThreads = 2, .maxThreads = 6, .maxQueued = 0, .idleTimeout = milliseconds(50)});
  EXPECT_EQ(pool.threads(), 2u);
  Blocker b;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(pool.post(b.task()));
  EXPECT_TRUE(Eventually([&] { return b.running == 6; }));
  EXPECT_EQ(pool.threads(), 6u);
  // Past the maximum, tasks wait for a thread.
  std::atomic<bool> late{false};
  ASSERT_TRUE(pool.post([&] { late = true; }));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(late);
  b.release();
  EXPECT_TRUE(Eventually([&] { return late.load(); }));
  EXPECT_TRUE(Eventually([&] { return pool.threads() == 2; }));
}

TEST(WorkerPool, ABoundedQueueRefusesWhenFullAndJoinRunsWhatWasQueued) {
  WorkerPool pool({.coreThreads = 1, .maxThreads = 1, .maxQueued = 2});
  Blocker b;
  ASSERT_TRUE(pool.post(b.task()));
  // The single thread must have taken the blocker first: still queued, it would use one of the two
  // places and the second counting task would be refused.
  ASSERT_TRUE(Eventually([&] { return b.running == 1; }));
  std::atomic<int> done{0};
  EXPECT_TRUE(pool.post([&] { ++done; }));
  EXPECT_TRUE(pool.post([&] { ++done; }));
  EXPECT_FALSE(pool.post([&] { ++done; }));
  b.release();
  pool.join();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(pool.threads(), 0u);
  EXPECT_FALSE(pool.post([&] { ++done; }));
}

TEST(WorkerPool, AFailingTaskLeavesTheThreadServing) {
  WorkerPool pool({.coreThreads = 1, .maxThreads = 1});
  std::atomic<bool> ran{false};
  pool.post([] { throw std::runtime_error("task failed"); });
  pool.post([&] { ran = true; });
  EXPECT_TRUE(Eventually([&] { return ran.load(); }));
}

}  // namespace
}  // namespace torvan::webui

#pragma once
// WorkerPool: threads for work that may block. A core of threads stays; a task that finds no
// idle thread gets a new one up to a maximum, so one slow peer never holds up unrelated work; the
// extra threads leave once idle for a while. Past the maximum, tasks wait in a queue that may be
// bounded (post() then refuses instead of letting waits pile up).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace torvan::webui {

class WorkerPool {
 public:
  using Task = std::function<void()>;
  struct Limits {
    std::size_t coreThreads = 1;  // started at once and kept
    std::size_t maxThreads = 1;   // at most this many at a time (at least coreThreads)
    std::size_t maxQueued = 0;    // tasks waiting for a thread; 0: no bound
    std::chrono::milliseconds idleTimeout{10000};  // an extra thread leaves after this long idle
  };

  explicit WorkerPool(Limits limits);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on a pool thread; false (the task is dropped) when the queue is full or the pool
  // is joined. A task that throws is logged; its thread goes on.
  bool post(Task task);
  // Refuses new tasks, runs the queued ones, and waits for every thread to end.
  void join();
  std::size_t threads() const;

 private:
  void spawn();  // with mutex_ held
  void work();
  void reapFinished();

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;   // a task arrived or the pool stops
  std::condition_variable ended_;  // a thread ended
  std::deque<Task> queue_;
  std::unordered_map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> finished_;  // ended threads, joined outside the lock
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace torvan::webui

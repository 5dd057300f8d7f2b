/*
 * Runs posted tasks on threads whose number grows and shrinks under one mutex. post queues a task
 * and may spawn a thread; work takes tasks from the queue and runs them with the lock released. A
 * leaving thread moves its own handle to finished_, where post or join later picks it up and joins
 * it outside the lock.
 */
#include "webui/worker_pool.h"

#include <algorithm>
#include <exception>

#include "util/log.h"

namespace torvan::webui {

namespace {
const util::Logger kLog("webui");
}

WorkerPool::WorkerPool(Limits limits) : limits_([&] {
  limits.coreThreads = std::max<std::size_t>(1, limits.coreThreads);
  limits.maxThreads = std::max(limits.maxThreads, limits.coreThreads);
  return limits;
}()) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < limits_.coreThreads; ++i) spawn();
}

WorkerPool::~WorkerPool() { join(); }

void WorkerPool::spawn() {
  std::thread t([this] { work(); });
  // The id is read before the move empties t. The caller's lock keeps the new thread from looking
  // itself up before it is in the map.
  const auto id = t.get_id();
  threads_.emplace(id, std::move(t));
}

bool WorkerPool::post(Task task) {
  bool reap = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    reap = !finished_.empty();
    // Every queued task beyond the idle threads needs a thread of its own, or must wait.
    const bool needsThread = queue_.size() >= idle_;
    // needsThread keeps the subtraction from going below zero. With all threads busy and maxQueued
    // 2, two tasks wait and the third is refused.
    if (needsThread && threads_.size() >= limits_.maxThreads && limits_.maxQueued != 0 &&
        queue_.size() - idle_ >= limits_.maxQueued)
      return false;
    queue_.push_back(std::move(task));
    if (needsThread && threads_.size() < limits_.maxThreads) spawn();
  }
  wake_.notify_one();
  if (reap) reapFinished();
  return true;
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken = wake_.wait_for(lock, limits_.idleTimeout,
                                      [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!queue_.empty()) {
      Task task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (const std::exception& e) {
        kLog.error("worker.task_failed", {{"error", e.what()}});
      } catch (...) {
        kLog.error("worker.task_failed", {{"error", "unknown exception"}});
      }
      task = nullptr;  // its captures go before the lock is taken again
      lock.lock();
      continue;
    }
    // Queued tasks are taken before this test, so stopping still drains the queue.
    if (stopping_ || (!woken && threads_.size() > limits_.coreThreads)) break;
  }
  auto self = threads_.find(std::this_thread::get_id());
  // A thread cannot join itself, so it leaves its handle for another.
  finished_.push_back(std::move(self->second));
  threads_.erase(self);
  ended_.notify_all();
}

void WorkerPool::reapFinished() {
  std::vector<std::thread> done;
  {
    std::lock_guard lock(mutex_);
    done.swap(finished_);
  }
  for (auto& t : done) t.join();
}

void WorkerPool::join() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    ended_.wait(lock, [this] { return threads_.empty(); });
  }
  reapFinished();
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

}  // namespace torvan::webui

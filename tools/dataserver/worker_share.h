#pragma once
// The memory the supervisor and its worker processes share: the connection count of the whole
// server (so that --max-connections holds across workers) and one slot per worker where it leaves
// its latest /metrics figures for the supervisor to add up.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "util/result.h"

namespace torvan::dataserver {

// The connections of one process counted against a cap for the whole server. A worker's own
// count lets the supervisor give back what a worker that died still held. Both counts move
// so that an interrupted worker can only leave the total too low by one, never hold a place for
// good.
class ConnectionCount {
 public:
  ConnectionCount(std::atomic<std::int64_t>& total, std::atomic<std::int64_t>* own, std::size_t cap)
      : total_(&total), own_(own), cap_(static_cast<std::int64_t>(cap)) {}
  // False when the cap is reached.
  bool take();
  void give();

 private:
  std::atomic<std::int64_t>* total_;
  std::atomic<std::int64_t>* own_;
  std::int64_t cap_;
};

class WorkerShare {
 public:
  static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
                "counters shared between processes must not need a lock");
  // Bytes of figures one worker can leave; the pages are only used as far as the text goes.
  static constexpr std::size_t kFiguresBytes = 1u << 20;

  // New memory for `workers` workers, as a descriptor the workers inherit.
  static util::Result<WorkerShare> Create(std::size_t workers);
  // The memory behind an inherited descriptor; the error says why it cannot be used.
  static util::Result<WorkerShare> Attach(int fd);

  WorkerShare(WorkerShare&& other) noexcept;
  WorkerShare& operator=(WorkerShare&&) = delete;
  ~WorkerShare();

  int fd() const { return fd_; }
  std::size_t workers() const;
  ConnectionCount connections(std::size_t worker, std::size_t cap);
  // True when another worker holds fewer connections than `worker` does.
  bool aheadOfAnother(std::size_t worker) const;
  // After a worker has ended: its connections are given back and its figures dropped.
  void release(std::size_t worker);

  // A worker's figures, as of request `asked`; only that worker writes its slot.
  void publish(std::size_t worker, std::string_view figures, std::uint32_t asked);
  // The latest figures of a worker (empty before the first, or while its slot cannot be read).
  std::string figures(std::size_t worker) const;

  // Fresh figures: the supervisor asks every worker and waits (at most `patience`) until each
  // running one has answered; a worker waits for the next request at most `timeout`.
  std::uint32_t lastRequest() const;
  void awaitRequest(std::uint32_t seen, std::chrono::milliseconds timeout) const;
  void requestFigures(std::chrono::milliseconds patience);

 private:
  struct Header;
  struct Slot;
  static std::size_t SlotOffset(std::size_t worker);
  WorkerShare(int fd, void* base, std::size_t bytes) : fd_(fd), base_(base), bytes_(bytes) {}
  Header& header() const;
  Slot& slot(std::size_t worker) const;

  int fd_ = -1;
  void* base_ = nullptr;
  std::size_t bytes_ = 0;
};

// Leaves this worker's figures in its slot now, every second after and whenever the supervisor
// asks, until destroyed.
class FiguresPublisher {
 public:
  FiguresPublisher(WorkerShare& share, std::size_t worker);
  ~FiguresPublisher();
  FiguresPublisher(const FiguresPublisher&) = delete;
  FiguresPublisher& operator=(const FiguresPublisher&) = delete;

 private:
  WorkerShare& share_;
  std::jthread thread_;
};

}  // namespace torvan::dataserver

#include "dataserver/worker_share.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <stop_token>

#include "util/metrics.h"

namespace torvan::dataserver {

namespace {
constexpr std::uint32_t kMagic = 0x54445331;  // "TDS1"
}

struct WorkerShare::Header {
  std::uint32_t magic;
  std::uint32_t workers;
  std::atomic<std::int64_t> connections;  // of the whole server
  std::atomic<std::uint32_t> requested;   // fresh figures asked for; a futex word of all processes
};

// A slot's figures are guarded by a sequence number, odd while its worker writes them: a reader
// that saw it change or odd reads again.
struct WorkerShare::Slot {
  std::atomic<std::int64_t> connections;  // held by this worker
  std::atomic<std::uint64_t> sequence;
  std::atomic<std::uint64_t> length;
  std::atomic<std::uint32_t> answered;  // the request the figures answer
  char figures[kFiguresBytes];
};

std::size_t WorkerShare::SlotOffset(std::size_t worker) {
  constexpr std::size_t head = (sizeof(Header) + 63) / 64 * 64;
  return head + worker * ((sizeof(Slot) + 63) / 64 * 64);
}

namespace {

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool ConnectionCount::take() {
  // The own count first: a worker stopped between the two steps leaves the total one too low.
  if (own_) own_->fetch_add(1, std::memory_order_relaxed);
  std::int64_t now = total_->load(std::memory_order_relaxed);
  while (now < cap_)
    if (total_->compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) return true;
  if (own_) own_->fetch_sub(1, std::memory_order_relaxed);
  return false;
}

void ConnectionCount::give() {
  total_->fetch_sub(1, std::memory_order_relaxed);
  if (own_) own_->fetch_sub(1, std::memory_order_relaxed);
}

util::Result<WorkerShare> WorkerShare::Create(std::size_t workers) {
  int fd = ::memfd_create("torvan-dataserver-share", MFD_CLOEXEC);
  if (fd < 0) return util::Result<WorkerShare>::failure(SystemError("cannot create the workers' shared memory"));
  const std::size_t bytes = SlotOffset(workers);
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    auto error = SystemError("cannot size the workers' shared memory");
    ::close(fd);
    return util::Result<WorkerShare>::failure(error);
  }
  void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    auto error = SystemError("cannot map the workers' shared memory");
    ::close(fd);
    return util::Result<WorkerShare>::failure(error);
  }
  // The new file is all zeros, which is what every counter starts from.
  new (base) Header{kMagic, static_cast<std::uint32_t>(workers), {0}, {0}};
  // Default construction writes the counters only, so the figures' pages stay untouched until used.
  for (std::size_t i = 0; i < workers; ++i) new (static_cast<char*>(base) + SlotOffset(i)) Slot;
  return WorkerShare(fd, base, bytes);
}

util::Result<WorkerShare> WorkerShare::Attach(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < SlotOffset(0))
    return util::Result<WorkerShare>::failure("descriptor " + std::to_string(fd) + " is not the workers' shared memory");
  const auto bytes = static_cast<std::size_t>(st.st_size);
  void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return util::Result<WorkerShare>::failure(SystemError("cannot map the workers' shared memory"));
  WorkerShare share(fd, base, bytes);
  if (share.header().magic != kMagic || SlotOffset(share.workers()) > bytes)
    return util::Result<WorkerShare>::failure("descriptor " + std::to_string(fd) + " is not the workers' shared memory");
  return share;
}

WorkerShare::WorkerShare(WorkerShare&& other) noexcept : fd_(other.fd_), base_(other.base_), bytes_(other.bytes_) {
  other.fd_ = -1;
  other.base_ = nullptr;
}

WorkerShare::~WorkerShare() {
  if (base_) ::munmap(base_, bytes_);
  if (fd_ >= 0) ::close(fd_);
}

WorkerShare::Header& WorkerShare::header() const { return *static_cast<Header*>(base_); }

WorkerShare::Slot& WorkerShare::slot(std::size_t worker) const {
  return *reinterpret_cast<Slot*>(static_cast<char*>(base_) + SlotOffset(worker));
}

std::size_t WorkerShare::workers() const { return header().workers; }

ConnectionCount WorkerShare::connections(std::size_t worker, std::size_t cap) {
  return ConnectionCount(header().connections, &slot(worker).connections, cap);
}

bool WorkerShare::aheadOfAnother(std::size_t worker) const {
  const auto mine = slot(worker).connections.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < workers(); ++i)
    if (i != worker && slot(i).connections.load(std::memory_order_relaxed) < mine) return true;
  return false;
}

void WorkerShare::release(std::size_t worker) {
  Slot& s = slot(worker);
  header().connections.fetch_sub(s.connections.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
  s.length.store(0, std::memory_order_relaxed);
  s.answered.store(0, std::memory_order_relaxed);
  s.sequence.store(0, std::memory_order_release);
}

void WorkerShare::publish(std::size_t worker, std::string_view figures, std::uint32_t asked) {
  Slot& s = slot(worker);
  // Only whole lines, should the figures ever outgrow the slot.
  if (figures.size() > kFiguresBytes) {
    figures = figures.substr(0, kFiguresBytes);
    figures = figures.substr(0, figures.rfind('\n') + 1);
  }
  const std::uint64_t seq = s.sequence.load(std::memory_order_relaxed);
  s.sequence.store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(s.figures, figures.data(), figures.size());
  s.length.store(figures.size(), std::memory_order_relaxed);
  s.sequence.store(seq + 2, std::memory_order_release);
  s.answered.store(asked, std::memory_order_release);
}

std::uint32_t WorkerShare::lastRequest() const { return header().requested.load(std::memory_order_acquire); }

void WorkerShare::awaitRequest(std::uint32_t seen, std::chrono::milliseconds timeout) const {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  timespec ts{static_cast<time_t>(s.count()), static_cast<long>((timeout - s).count()) * 1000000};
  // A shared (not process-private) futex, so that a request of the supervisor wakes the workers.
  ::syscall(SYS_futex, &header().requested, FUTEX_WAIT, seen, &ts, nullptr, 0);
}

void WorkerShare::requestFigures(std::chrono::milliseconds patience) {
  const std::uint32_t asked = header().requested.fetch_add(1, std::memory_order_acq_rel) + 1;
  ::syscall(SYS_futex, &header().requested, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
  // A slot that has never been written since its worker started has no worker to answer.
  auto waiting = [&] {
    for (std::size_t i = 0; i < workers(); ++i) {
      const Slot& s = slot(i);
      if (s.sequence.load(std::memory_order_acquire) != 0 &&
          static_cast<std::int32_t>(s.answered.load(std::memory_order_acquire) - asked) < 0)
        return true;
    }
    return false;
  };
  for (auto until = std::chrono::steady_clock::now() + patience; waiting() && std::chrono::steady_clock::now() < until;)
    ::usleep(500);
}

std::string WorkerShare::figures(std::size_t worker) const {
  const Slot& s = slot(worker);
  // A worker that died while writing leaves the number odd until the slot is released.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t before = s.sequence.load(std::memory_order_acquire);
    if (before & 1) {
      ::usleep(100);
      continue;
    }
    const std::size_t n = std::min<std::uint64_t>(s.length.load(std::memory_order_relaxed), kFiguresBytes);
    std::string text(s.figures, n);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.sequence.load(std::memory_order_relaxed) == before) return text;
  }
  return {};
}

FiguresPublisher::FiguresPublisher(WorkerShare& share, std::size_t worker)
    : share_(share), thread_([&share, worker](std::stop_token stop) {
        while (!stop.stop_requested()) {
          const std::uint32_t asked = share.lastRequest();
          share.publish(worker, util::metrics::Text(), asked);
          share.awaitRequest(asked, std::chrono::seconds(1));
        }
      }) {}

FiguresPublisher::~FiguresPublisher() {
  thread_.request_stop();
  // Wakes the thread from its wait (and the other workers' for one extra writing, which is harmless).
  share_.requestFigures(std::chrono::milliseconds(0));
}

}  // namespace torvan::dataserver

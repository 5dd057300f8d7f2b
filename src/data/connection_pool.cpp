#include "data/connection_pool.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "util/text.h"

namespace torvan::data {

namespace {
std::atomic<std::size_t> gPoolSize{kDefaultPoolSize};

// A data server drops idle connections after whole seconds at the least; a connection given back
// more recently than this cannot have met that time-out, so it is lent without a look at its
// socket. An older one is looked at once, so that a dropped connection is replaced before a call
// is sent on it rather than failing the call.
constexpr std::chrono::milliseconds kRecheckAfter{500};

// Every connection stayed lent for a whole call time-out: trying again would only wait as long.
struct PoolExhausted : RemoteError {
  using RemoteError::RemoteError;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<ConnectionPool>> pools;
};
Registry& Pools() {
  static Registry r;
  return r;
}
}  // namespace

std::size_t PoolSizeFromSettings(const util::TextList& settings) {
  const auto n = util::TryStrToInt(settings.value(kDataPoolSizeKey));
  return n && *n > 0 ? static_cast<std::size_t>(*n) : kDefaultPoolSize;
}

void SetDefaultPoolSize(std::size_t connections) { gPoolSize = connections > 0 ? connections : kDefaultPoolSize; }

// Shelves beyond the connections could never all hold one; beyond 64 they only cost memory.
constexpr std::size_t kMaxShelves = 64;

ConnectionPool::ConnectionPool(std::string host, std::string port, std::size_t size)
    : host_(std::move(host)),
      port_(std::move(port)),
      size_(size > 0 ? size : 1),
      shelves_(std::make_unique<Shelf[]>(std::min(size_, kMaxShelves))),
      shelfCount_(std::min(size_, kMaxShelves)) {}

ConnectionPool::~ConnectionPool() = default;

std::shared_ptr<ConnectionPool> ConnectionPool::Shared(const std::string& host, const std::string& port) {
  auto& r = Pools();
  const std::string key = host + "\n" + port;
  std::lock_guard lock(r.mutex);
  for (auto it = r.pools.begin(); it != r.pools.end();)
    it = it->second.expired() ? r.pools.erase(it) : std::next(it);
  if (auto pool = r.pools[key].lock()) return pool;
  auto pool = std::make_shared<ConnectionPool>(host, port, gPoolSize.load());
  r.pools[key] = pool;
  return pool;
}

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<RemoteConnection> conn)
    : pool_(&pool), conn_(std::move(conn)) {}

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), conn_(std::move(other.conn_)) {}

ConnectionPool::Lease::~Lease() {
  if (conn_) pool_->giveBack(std::move(conn_));
}

// Threads are spread over the shelves in the order they first call.
ConnectionPool::Shelf& ConnectionPool::homeShelf() {
  static std::atomic<std::size_t> nextThread{0};
  thread_local const std::size_t thread = nextThread++;
  return shelves_[thread % shelfCount_];
}

void ConnectionPool::wakeWaiter() {
  if (waiting_.load() == 0) return;
  // Taking the lock orders the wake-up after a waiter's last look at the shelves.
  std::lock_guard lock(waitMutex_);
  returned_.notify_one();
}

void ConnectionPool::released() {
  --open_;
  wakeWaiter();
}

void ConnectionPool::giveBack(std::unique_ptr<RemoteConnection> conn) {
  if (!conn->connected()) return released();
  Shelf& shelf = homeShelf();
  {
    std::lock_guard lock(shelf.mutex);
    shelf.idle.push_back({std::move(conn), std::chrono::steady_clock::now()});
    shelf.count = shelf.idle.size();
  }
  wakeWaiter();
}

std::size_t ConnectionPool::openCount() const { return open_.load(); }

std::unique_ptr<RemoteConnection> ConnectionPool::takeFrom(Shelf& shelf) {
  if (shelf.count.load() == 0) return nullptr;
  std::lock_guard lock(shelf.mutex);
  while (!shelf.idle.empty()) {
    Idle i = std::move(shelf.idle.back());
    shelf.idle.pop_back();
    shelf.count = shelf.idle.size();
    if (std::chrono::steady_clock::now() - i.since < kRecheckAfter || i.conn->usable()) return std::move(i.conn);
    // Its slot is free for the caller, who is borrowing: a waiter learns of it at the next
    // give-back, which wakes it.
    --open_;
  }
  return nullptr;
}

std::unique_ptr<RemoteConnection> ConnectionPool::takeAny() {
  const std::size_t home = static_cast<std::size_t>(&homeShelf() - shelves_.get());
  for (std::size_t k = 0; k < shelfCount_; ++k)
    if (auto conn = takeFrom(shelves_[(home + k) % shelfCount_])) return conn;
  return nullptr;
}

// A slot for one more connection while the pool is below its size.
bool ConnectionPool::reserveSlot() {
  std::size_t n = open_.load();
  while (n < size_)
    if (open_.compare_exchange_weak(n, n + 1)) return true;
  return false;
}

ConnectionPool::Lease ConnectionPool::openNew(const RemoteTimeouts& timeouts) {
  auto conn = std::make_unique<RemoteConnection>();
  try {
    {
      std::lock_guard lock(endpointsMutex_);
      if (!endpoints_) endpoints_ = Endpoints::resolve(host_, port_);
      conn->setEndpoints(*endpoints_);
    }
    conn->setTimeouts(timeouts);
    conn->open();
  } catch (const NetError& e) {
    released();
    throw RemoteError(RemoteError::Kind::Connect, e.what());
  } catch (...) {
    released();
    throw;
  }
  return Lease(*this, std::move(conn));
}

ConnectionPool::Lease ConnectionPool::borrow(const RemoteTimeouts& timeouts) {
  // The pool grows only when every open connection is lent: a thread whose shelf is empty takes
  // another's idle one first, so threads that call now and then share a few connections, and
  // threads that call at once soon each keep their own.
  if (auto conn = takeAny()) return Lease(*this, std::move(conn));
  if (reserveSlot()) return openNew(timeouts);
  const auto deadline = std::chrono::steady_clock::now() + timeouts.call;
  std::unique_lock lock(waitMutex_);
  ++waiting_;
  struct Leave {
    std::atomic<int>& waiting;
    ~Leave() { --waiting; }
  } leave{waiting_};
  for (bool timedOut = false;;) {
    if (auto conn = takeAny()) return Lease(*this, std::move(conn));
    if (reserveSlot()) {
      lock.unlock();
      return openNew(timeouts);
    }
    if (timedOut)
      throw PoolExhausted(RemoteError::Kind::Connect,
                          "all " + std::to_string(size_) + " connections to the data server " + host_ + ":" +
                              port_ + " stayed in use for " + std::to_string(timeouts.call.count()) + " ms");
    timedOut = returned_.wait_until(lock, deadline) == std::cv_status::timeout;
  }
}

wire::Value ConnectionPool::call(std::string_view method, std::span<const wire::Value> params,
                                 const RemoteTimeouts& timeouts, std::size_t maxFrame) {
  // A failed call is tried once more on another connection only when the server cannot have run
  // it: no connection could be opened, not one byte of the request had left when sending failed,
  // or the server refused the connection as busy before reading anything. Once any byte may have
  // reached the server the failure is reported as it is, for reads as for writes: a write must
  // never run twice, and a read cannot be told from a write here (any SQL text may write).
  for (int attempt = 0;; ++attempt) {
    try {
      Lease lease = borrow(timeouts);
      lease->setTimeouts(timeouts);
      lease->setMaxFrame(maxFrame);
      return lease->call(method, params);
    } catch (const PoolExhausted&) {
      throw;
    } catch (const RemoteError& e) {
      if (attempt > 0 || !e.notRun()) throw;
    }
  }
}

}  // namespace torvan::data

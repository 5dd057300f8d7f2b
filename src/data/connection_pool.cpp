#include "data/connection_pool.h"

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

ConnectionPool::ConnectionPool(std::string host, std::string port, std::size_t size)
    : host_(std::move(host)), port_(std::move(port)), size_(size > 0 ? size : 1) {}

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

void ConnectionPool::giveBack(std::unique_ptr<RemoteConnection> conn) {
  {
    std::lock_guard lock(mutex_);
    if (conn->connected()) {
      idle_.push_back({std::move(conn), std::chrono::steady_clock::now()});
    } else {
      --open_;
    }
  }
  returned_.notify_one();
}

std::size_t ConnectionPool::openCount() const {
  std::lock_guard lock(mutex_);
  return open_;
}

ConnectionPool::Lease ConnectionPool::borrow(const RemoteTimeouts& timeouts) {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + timeouts.call;
  for (;;) {
    while (!idle_.empty()) {
      Idle i = std::move(idle_.back());
      idle_.pop_back();
      if (std::chrono::steady_clock::now() - i.since < kRecheckAfter || i.conn->usable())
        return Lease(*this, std::move(i.conn));
      --open_;
    }
    if (open_ < size_) break;
    if (returned_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= size_)
      throw PoolExhausted(RemoteError::Kind::Connect,
                          "all " + std::to_string(size_) + " connections to the data server " + host_ + ":" +
                              port_ + " stayed in use for " + std::to_string(timeouts.call.count()) + " ms");
  }
  if (!endpoints_) {
    try {
      endpoints_ = Endpoints::resolve(host_, port_);
    } catch (const NetError& e) {
      throw RemoteError(RemoteError::Kind::Connect, e.what());
    }
  }
  ++open_;
  auto conn = std::make_unique<RemoteConnection>();
  conn->setEndpoints(*endpoints_);
  lock.unlock();
  conn->setTimeouts(timeouts);
  try {
    conn->open();
  } catch (...) {
    giveBack(std::move(conn));
    throw;
  }
  return Lease(*this, std::move(conn));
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

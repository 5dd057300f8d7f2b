#pragma once
// Data-server connections shared by the sessions of a runtime. Every call carries its user and
// connection string, so any connection can serve any session's call: a pool per data-server
// address lends one connection for the length of one call. A session costs no socket, thread or
// buffer of its own; the pool opens connections as calls overlap, up to its size, resolves the
// address once, and replaces a connection that failed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/remote_connection.h"
#include "util/text_list.h"

namespace torvan::data {

// The setting for the most connections one pool holds open; absent or not positive: 64 (an idle
// pooled connection costs the data server about 2 KB and no thread; fewer would queue busy sessions).
inline constexpr std::string_view kDataPoolSizeKey = "DataPoolSize";
inline constexpr std::size_t kDefaultPoolSize = 64;
std::size_t PoolSizeFromSettings(const util::TextList& settings);
// The size of pools made from now on; set once at start-up, before sessions exist.
void SetDefaultPoolSize(std::size_t connections);

class ConnectionPool {
 public:
  ConnectionPool(std::string host, std::string port, std::size_t size);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The pool of that address that sessions share, made when no session holds one.
  static std::shared_ptr<ConnectionPool> Shared(const std::string& host, const std::string& port);

  // One connection, lent until the lease ends; it goes back to the pool while it is open and is
  // forgotten (its slot freed) once a failure has closed it.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    RemoteConnection& operator*() { return *conn_; }
    RemoteConnection* operator->() { return conn_.get(); }

   private:
    friend class ConnectionPool;
    Lease(ConnectionPool& pool, std::unique_ptr<RemoteConnection> conn);
    ConnectionPool* pool_;
    std::unique_ptr<RemoteConnection> conn_;
  };

  // A connection for one call: the one this thread gave back last if idle, else another thread's
  // idle one, else a new one while the pool is below its size, else the first one given back,
  // waited for at most the call time-out. Raises RemoteError of kind Connect.
  Lease borrow(const RemoteTimeouts& timeouts);

  // Calls a method on a borrowed connection, trying once more where the first try cannot have
  // run on the server. Raises RemoteError as RemoteConnection::call does.
  wire::Value call(std::string_view method, std::span<const wire::Value> params,
                   const RemoteTimeouts& timeouts, std::size_t maxFrame);

  std::size_t size() const { return size_; }
  // Connections open now, lent or idle.
  std::size_t openCount() const;

 private:
  struct Idle {
    std::unique_ptr<RemoteConnection> conn;
    std::chrono::steady_clock::time_point since;
  };
  // Idle connections are kept on shelves by the threads that gave them back: a thread takes back
  // the connection it used last from its own shelf, so calling threads do not meet on one lock
  // and each keeps its socket (and the data server's side of it) warm.
  struct Shelf {
    std::mutex mutex;
    std::vector<Idle> idle;              // the most recently used last
    std::atomic<std::size_t> count{0};  // idle.size(), read without the lock to skip empty shelves
  };

  const std::string host_, port_;
  const std::size_t size_;
  std::unique_ptr<Shelf[]> shelves_;
  const std::size_t shelfCount_;
  std::atomic<std::size_t> open_{0};  // lent, idle or being opened
  // Only a caller that found every connection lent waits; givers look at `waiting_` first.
  std::mutex waitMutex_;
  std::condition_variable returned_;
  std::atomic<int> waiting_{0};
  std::mutex endpointsMutex_;
  std::optional<Endpoints> endpoints_;  // resolved at the first connection

  Shelf& homeShelf();
  std::unique_ptr<RemoteConnection> takeFrom(Shelf& shelf);
  std::unique_ptr<RemoteConnection> takeAny();
  bool reserveSlot();
  Lease openNew(const RemoteTimeouts& timeouts);
  void released();
  void wakeWaiter();
  void giveBack(std::unique_ptr<RemoteConnection> conn);
};

}  // namespace torvan::data

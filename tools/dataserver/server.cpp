#include "dataserver/server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "data/wire.h"
#include "dataserver/connection.h"
#include "net/listen.h"

namespace torvan::dataserver {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
namespace wire = data::wire;

namespace {

// Pauses of 1 ms a worker ahead of another makes before accepting all the same.
constexpr int kMostAcceptPauses = 20;

const std::string kBusy = "the data server is busy (too many connections)";

bool OutOfDescriptors(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system;
}

// A descriptor held in reserve: when the process runs out, it is given up for a moment to accept
// a waiting client and tell it the server is busy, rather than leave it hanging in the backlog.
int OpenSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

}  // namespace

struct DataServer::Impl {
  ServerOptions options;
  CredentialStore credentials;
  util::Logger log{"dataserver"};
  // The listener and the signals have a context and thread of their own, so a long call never
  // holds up accepting. Each worker thread runs its own context with its share of the
  // connections: no lock or wake-up is shared between workers on the way of a call.
  asio::io_context io{1};
  using Worker = std::pair<std::unique_ptr<asio::io_context>, asio::executor_work_guard<asio::io_context::executor_type>>;
  std::vector<Worker> workers;
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  asio::steady_timer acceptPause{io};
  std::atomic<bool> stopping{false};
  std::uint64_t nextId = 1;  // used by the accepting handler only
  SharedAllowance loginAllowance{options.loginBuffer};
  // The connections of this process, or of all workers when it is one of several.
  std::atomic<std::int64_t> ownTotal{0};
  ConnectionCount admitted{ownTotal, nullptr, options.maxConnections};
  std::optional<std::size_t> workerIndex;
  WorkerShare* share = nullptr;
  int spare = OpenSpare();

  struct Entry {
    std::weak_ptr<Connection> conn;
    std::size_t worker;
  };
  std::mutex connMutex;
  std::unordered_map<std::uint64_t, Entry> conns;
  std::vector<std::size_t> load;  // connections per worker
  ConnectionContext context{options, credentials, log, loginAllowance, stopping, [this](std::uint64_t id) {
                              std::lock_guard lock(connMutex);
                              if (auto it = conns.find(id); it != conns.end()) {
                                --load[it->second.worker];
                                conns.erase(it);
                                admitted.give();
                              }
                            }};

  explicit Impl(ServerOptions o) : options(std::move(o)), credentials(options.backend.dataDir) {
    options.backend.interrupt = &stopping;
  }
  ~Impl() {
    if (spare >= 0) ::close(spare);
  }

  void accept(int yielded = 0);
  std::size_t leastLoaded();
  void admit(tcp::socket socket, std::size_t worker);
  void acceptFailed(const boost::system::error_code& ec);
  void pauseAccepting();
  void refuse(int fd, const std::string& reason);
  void closeAll();
};

DataServer::DataServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
DataServer::~DataServer() = default;

util::Status DataServer::listen() { return net::Listen(impl_->acceptor, impl_->options.host, impl_->options.port); }

util::Status DataServer::adopt(const WorkerRole& role) {
  auto& I = *impl_;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(role.listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return util::Status::failure("descriptor " + std::to_string(role.listenFd) + " is not a listening socket");
  boost::system::error_code ec;
  I.acceptor.assign(addr.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), role.listenFd, ec);
  if (ec) return util::Status::failure("cannot accept on descriptor " + std::to_string(role.listenFd) + ": " + ec.message());
  I.workerIndex = role.index;
  I.share = role.share;
  if (role.share) I.admitted = role.share->connections(role.index, I.options.maxConnections);
  return util::Status::success();
}

std::uint16_t DataServer::port() const {
  boost::system::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void DataServer::run() {
  auto& I = *impl_;
  net::StopOnSignals(I.signals, I.log, [this] { stop(); });
  std::size_t threads = I.options.threads ? I.options.threads : std::max(1u, std::thread::hardware_concurrency());
  for (std::size_t i = 0; i < threads; ++i) {
    auto io = std::make_unique<asio::io_context>(1);
    // Sets up the worker's event loop (and the descriptors it needs) now rather than on its first
    // connection, when descriptors may have run out.
    { tcp::socket warm(*io); }
    auto guard = asio::make_work_guard(*io);
    I.workers.emplace_back(std::move(io), std::move(guard));
  }
  I.load.assign(threads, 0);
  // A worker's line must not look like the supervisor's "listening", from which the port is read.
  if (I.workerIndex)
    I.log.info("worker.started", {{"worker", std::to_string(*I.workerIndex)},
                                  {"pid", std::to_string(::getpid())},
                                  {"threads", std::to_string(threads)}});
  else
    I.log.info("listening", {{"address", net::LocalAddress(I.acceptor)},
                             {"data", I.options.backend.dataDir.string()},
                             {"threads", std::to_string(threads)}});
  auto serve = [&I](asio::io_context& io) {
    for (;;) {
      try {
        io.run();
        return;
      } catch (const std::exception& e) {
        // Connections catch their own failures; whatever still escapes ends one event, not the server.
        I.log.error("internal.error", {{"error", e.what()}});
      }
    }
  };
  std::vector<std::thread> pool;
  for (auto& w : I.workers) pool.emplace_back([&serve, &w] { serve(*w.first); });
  I.accept();
  serve(I.io);
  for (auto& t : pool) t.join();
  if (I.workerIndex) I.log.info("worker.stopped", {{"worker", std::to_string(*I.workerIndex)}});
  else I.log.info("stopped");
}

void DataServer::stop() {
  auto& I = *impl_;
  if (I.stopping.exchange(true)) return;
  asio::post(I.io, [&I] {
    boost::system::error_code ignored;
    I.acceptor.close(ignored);
    I.signals.cancel(ignored);
    I.acceptPause.cancel(ignored);
    I.closeAll();
    // Workers return once their connections have closed.
    for (auto& w : I.workers) w.second.reset();
  });
}

void DataServer::Impl::accept(int yielded) {
  // The reserve comes before new connections: a descriptor freed while it was lost goes to it, or
  // under lasting pressure the clients in the backlog would wait instead of hearing "busy".
  if (spare < 0) spare = OpenSpare();
  // Workers all accept on one socket, and the first to wake would take a whole burst of waiting
  // clients: one that holds more connections than another lets the others take the next first,
  // for a while (a worker that stopped accepting must not hold the others up for long).
  if (share && yielded < kMostAcceptPauses && share->aheadOfAnother(*workerIndex)) {
    acceptPause.expires_after(std::chrono::milliseconds(1));
    acceptPause.async_wait([this, yielded](boost::system::error_code e) {
      if (!e && !stopping) accept(yielded + 1);
    });
    return;
  }
  // A new connection goes to the worker with the fewest; a worker's connections run on its thread.
  const std::size_t worker = leastLoaded();
  try {
    acceptor.async_accept(workers[worker].first->get_executor(), [this, worker](boost::system::error_code ec, tcp::socket socket) {
      if (stopping) return;
      if (ec) return acceptFailed(ec);
      admit(std::move(socket), worker);
      accept();
    });
  } catch (const std::exception&) {
    // Out of memory or descriptors for the accept itself: acceptFailed tries again shortly.
    acceptFailed(asio::error::no_memory);
  }
}

std::size_t DataServer::Impl::leastLoaded() {
  std::lock_guard lock(connMutex);
  return static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
}

void DataServer::Impl::admit(tcp::socket socket, std::size_t worker) {
  if (!admitted.take()) return refuse(socket.release(), "too many connections");
  const std::uint64_t id = nextId++;
  try {
    auto c = std::make_shared<Connection>(context, id, std::move(socket));
    {
      std::lock_guard lock(connMutex);
      conns.emplace(id, Entry{c, worker});
      ++load[worker];
    }
    c->start();
  } catch (const std::exception& e) {
    // Its place is given back by `ended` once it is in the table; before that, here.
    std::lock_guard lock(connMutex);
    if (!conns.count(id)) admitted.give();
    log.warn("connection.refused", {{"reason", std::string("cannot serve the connection: ") + e.what()}});
  }
}

void DataServer::Impl::acceptFailed(const boost::system::error_code& ec) {
  if (OutOfDescriptors(ec)) {
    // accept() fails so whether or not a client waits: wait for one, then answer it with the
    // descriptor held in reserve.
    acceptor.async_wait(tcp::acceptor::wait_read, [this](boost::system::error_code e) {
      if (e || stopping) return;
      if (spare < 0) spare = OpenSpare();
      if (spare >= 0) {
        ::close(spare);
        int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) refuse(fd, "out of file descriptors");
        spare = OpenSpare();
      }
      if (spare >= 0) return accept();
      pauseAccepting();
    });
    return;
  }
  if (ec == asio::error::connection_aborted) return accept();
  log.warn("accept.failed", {{"error", ec.message()}});
  pauseAccepting();
}

// Until descriptors or memory are free again, accepting would fail at once: try a little later.
void DataServer::Impl::pauseAccepting() {
  acceptPause.expires_after(std::chrono::milliseconds(50));
  acceptPause.async_wait([this](boost::system::error_code e) {
    if (!e && !stopping) accept();
  });
}

// Told why before being dropped, so the client shows a reason rather than a reset.
void DataServer::Impl::refuse(int fd, const std::string& reason) {
  static const std::string frame = wire::encode(wire::Error{0, kBusy});
  [[maybe_unused]] auto n = ::send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(fd);
  log.warn("connection.refused", {{"reason", reason}});
}

void DataServer::Impl::closeAll() {
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(connMutex);
    for (auto& [id, entry] : conns)
      if (auto c = entry.conn.lock()) live.push_back(std::move(c));
  }
  for (auto& c : live) c->stop();
}

}  // namespace torvan::dataserver

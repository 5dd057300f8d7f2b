#include "dataserver/server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <mutex>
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
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  asio::steady_timer acceptPause{io};
  std::atomic<bool> stopping{false};
  std::uint64_t nextId = 1;  // used by the accepting handler only
  SharedAllowance loginAllowance{options.loginBuffer};
  int spare = OpenSpare();

  std::mutex connMutex;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> conns;
  ConnectionContext context{options, credentials, log, loginAllowance, stopping, [this](std::uint64_t id) {
                              std::lock_guard lock(connMutex);
                              conns.erase(id);
                            }};

  explicit Impl(ServerOptions o) : options(std::move(o)), credentials(options.backend.dataDir) {
    options.backend.interrupt = &stopping;
  }
  ~Impl() {
    if (spare >= 0) ::close(spare);
  }

  void accept();
  void admit(tcp::socket socket);
  void acceptFailed(const boost::system::error_code& ec);
  void refuse(int fd, const std::string& reason);
  void closeAll();
  std::size_t liveCount() {
    std::lock_guard lock(connMutex);
    return conns.size();
  }
};

DataServer::DataServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
DataServer::~DataServer() = default;

util::Status DataServer::listen() { return net::Listen(impl_->acceptor, impl_->options.host, impl_->options.port); }

std::uint16_t DataServer::port() const {
  boost::system::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void DataServer::run() {
  auto& I = *impl_;
  net::StopOnSignals(I.signals, I.log, [this] { stop(); });
  std::size_t threads = I.options.threads ? I.options.threads : std::max(1u, std::thread::hardware_concurrency());
  I.log.info("listening", {{"address", net::LocalAddress(I.acceptor)},
                           {"data", I.options.backend.dataDir.string()},
                           {"threads", std::to_string(threads)}});
  I.accept();
  auto work = [&I] {
    for (;;) {
      try {
        I.io.run();
        return;
      } catch (const std::exception& e) {
        // Connections catch their own failures; whatever still escapes ends one event, not the server.
        I.log.error("internal.error", {{"error", e.what()}});
      }
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  I.log.info("stopped");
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
  });
}

void DataServer::Impl::accept() {
  // Each connection gets its own strand: its events run one at a time, on any pool thread.
  acceptor.async_accept(asio::make_strand(io), [this](boost::system::error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (ec) return acceptFailed(ec);
    admit(std::move(socket));
    accept();
  });
}

void DataServer::Impl::admit(tcp::socket socket) {
  if (liveCount() >= options.maxConnections) return refuse(socket.release(), "too many connections");
  try {
    std::uint64_t id = nextId++;
    auto c = std::make_shared<Connection>(context, id, std::move(socket));
    {
      std::lock_guard lock(connMutex);
      conns.emplace(id, c);
    }
    c->start();
  } catch (const std::exception& e) {
    log.warn("connection.refused", {{"reason", std::string("cannot serve the connection: ") + e.what()}});
  }
}

void DataServer::Impl::acceptFailed(const boost::system::error_code& ec) {
  if (OutOfDescriptors(ec)) {
    if (spare < 0) spare = OpenSpare();
    if (spare >= 0) {
      ::close(spare);
      int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) refuse(fd, "out of file descriptors");
      spare = OpenSpare();
    }
    if (spare >= 0) return accept();
  } else if (ec == asio::error::connection_aborted) {
    return accept();
  } else {
    log.warn("accept.failed", {{"error", ec.message()}});
  }
  // Until descriptors or memory are free again, accepting would fail at once: try a little later.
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
    for (auto& [id, weak] : conns)
      if (auto c = weak.lock()) live.push_back(std::move(c));
  }
  for (auto& c : live) c->stop();
}

}  // namespace torvan::dataserver

#include "dataserver/server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/write.hpp>
#include <csignal>
#include <system_error>

#include "data/timed_socket.h"
#include "data/wire.h"
#include "dataserver/frame_input.h"
#include "net/listen.h"
#include "util/metrics.h"

namespace torvan::dataserver {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
namespace wire = data::wire;

struct DataServer::Impl {
  ServerOptions options;
  CredentialStore credentials;
  util::Logger log{"dataserver"};
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> nextId{1};
  SharedAllowance loginAllowance{options.loginBuffer};

  struct Conn {
    std::uint64_t id;
    int fd;  // -1 once the connection has closed its socket
    std::thread thread;
    bool finished = false;
  };
  std::mutex connMutex;
  std::list<Conn> conns;

  explicit Impl(ServerOptions o) : options(std::move(o)), credentials(options.backend.dataDir) {
    options.backend.interrupt = &stopping;
  }

  void accept();
  void serve(std::uint64_t id, int fd);
  void reap(bool all);
  void closeAll();
  std::size_t liveCount();
};

DataServer::DataServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
DataServer::~DataServer() {
  stop();
  impl_->reap(true);
}

util::Status DataServer::listen() { return net::Listen(impl_->acceptor, impl_->options.host, impl_->options.port); }

std::uint16_t DataServer::port() const {
  boost::system::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void DataServer::run() {
  auto& I = *impl_;
  net::StopOnSignals(I.signals, I.log, [this] { stop(); });
  I.log.info("listening", {{"address", net::LocalAddress(I.acceptor)}, {"data", I.options.backend.dataDir.string()}});
  I.accept();
  I.io.run();
  I.closeAll();
  I.reap(true);
  I.log.info("stopped");
}

void DataServer::stop() {
  auto& I = *impl_;
  if (I.stopping.exchange(true)) return;
  asio::post(I.io, [&I] {
    boost::system::error_code ignored;
    I.acceptor.close(ignored);
    I.signals.cancel(ignored);
    I.closeAll();
  });
}

void DataServer::Impl::accept() {
  acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec != asio::error::operation_aborted && !stopping) {
        log.warn("accept.failed", {{"error", ec.message()}});
        accept();
      }
      return;
    }
    reap(false);
    if (stopping) return;
    if (liveCount() >= options.maxConnections) {
      // Told why before being dropped, so the client shows a reason rather than a reset.
      std::string frame = wire::encode(wire::Error{0, "the data server is busy (too many connections)"});
      boost::system::error_code ignored;
      asio::write(socket, asio::buffer(frame), ignored);
      log.warn("connection.refused", {{"reason", "too many connections"}});
      accept();
      return;
    }
    std::uint64_t id = nextId++;
    int fd = socket.release();
    {
      std::lock_guard lock(connMutex);
      conns.push_back(Conn{id, fd, {}, false});
      try {
        conns.back().thread = std::thread([this, id, fd] { serve(id, fd); });
      } catch (const std::system_error& e) {
        // Out of threads: this connection is dropped, the server goes on.
        conns.pop_back();
        ::close(fd);
        log.warn("connection.refused", {{"reason", std::string("cannot start a thread: ") + e.what()}});
      }
    }
    accept();
  });
}

std::size_t DataServer::Impl::liveCount() {
  std::lock_guard lock(connMutex);
  std::size_t n = 0;
  for (const auto& c : conns)
    if (!c.finished) ++n;
  return n;
}

void DataServer::Impl::reap(bool all) {
  std::list<Conn> done;
  {
    std::lock_guard lock(connMutex);
    for (auto it = conns.begin(); it != conns.end();) {
      if (all || it->finished) {
        auto next = std::next(it);
        done.splice(done.end(), conns, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  for (auto& c : done)
    if (c.thread.joinable()) c.thread.join();
}

void DataServer::Impl::closeAll() {
  std::lock_guard lock(connMutex);
  // Shutting the sockets down wakes every connection thread blocked in a read.
  for (auto& c : conns)
    if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
}

void DataServer::Impl::serve(std::uint64_t id, int fd) {
  data::TimedSocket sock;
  try {
    sock.adopt(fd);
  } catch (const std::exception& e) {
    ::close(fd);
    log.error("connection.failed", {{"error", e.what()}});
    std::lock_guard lock(connMutex);
    for (auto& c : conns)
      if (c.id == id) c.fd = -1, c.finished = true;
    return;
  }
  std::string conn = std::to_string(id);
  std::string peer = sock.remoteAddress();
  log.info("connection.open", {{"conn", conn}, {"peer", peer}});
  MethodHandler handler(options.backend, credentials);
  FrameInput input(sock);
  const auto loginBy = FrameRules::Clock::now() + options.loginTimeout;
  std::string reason = "closed by client";
  std::uint64_t calls = 0;
  try {
    for (;;) {
      if (stopping) {
        reason = "server stopping";
        break;
      }
      FrameRules rules;
      rules.maxFrame = options.maxFrame;
      rules.finishWithin = options.frameTimeout;
      if (handler.loggedIn()) {
        rules.ownBytes = options.maxFrame;
        rules.startBy = FrameRules::Clock::now() + options.idleTimeout;
      } else {
        rules.ownBytes = std::min(options.loginMaxFrame, options.maxFrame);
        rules.allowance = &loginAllowance;
        rules.limitContext = " for a connection that has not logged in yet";
        rules.startBy = loginBy;
        rules.notAfter = loginBy;
      }
      auto frame = input.next(rules);
      if (!frame) break;
      wire::Message msg = wire::decodePayload(frame->payload);
      auto* call = std::get_if<wire::Call>(&msg);
      if (!call) throw wire::ProtocolError("expected a call frame");
      auto start = std::chrono::steady_clock::now();
      wire::Message reply = handler.handle(*call);
      std::string out = wire::encode(reply);
      if (out.size() - wire::kHeaderSize > options.maxFrame)
        out = wire::encode(wire::Error{call->requestId, "the reply is larger than the frame limit of " +
                                                            std::to_string(options.maxFrame) + " bytes"});
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      bool failed = std::holds_alternative<wire::Error>(reply);
      log.write(failed ? util::LogLevel::Warn : util::LogLevel::Debug, "call",
                {{"conn", conn},
                 {"method", call->method},
                 {"db", handler.lastDatabase()},
                 {"ms", std::to_string(ms.count())},
                 {"outcome", failed ? std::get<wire::Error>(reply).message : std::string("answered")}});
      ++calls;
      util::metrics::CountRemoteCall(handler.lastDatabase(), std::chrono::steady_clock::now() - start, failed);
      sock.writeAll(out, options.frameTimeout);
    }
  } catch (const wire::ProtocolError& e) {
    reason = std::string("protocol error: ") + e.what();
    std::string frame = wire::encode(wire::Error{0, e.what()});
    try {
      sock.writeAll(frame, std::chrono::milliseconds(1000));
    } catch (const data::NetError&) {
    }
  } catch (const data::NetError& e) {
    reason = e.kind() == data::NetError::Kind::Timeout ? std::string("time-out: ") + e.what() : e.what();
    if (e.kind() == data::NetError::Kind::Timeout && !handler.loggedIn() && FrameRules::Clock::now() >= loginBy)
      reason = "time-out: not logged in within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options.loginTimeout).count()) + " s";
    if (stopping) reason = "server stopping";
  } catch (const std::exception& e) {
    reason = std::string("internal error: ") + e.what();
  }
  {
    std::lock_guard lock(connMutex);
    for (auto& c : conns)
      if (c.id == id) c.fd = -1;
    sock.close();
  }
  log.info("connection.close", {{"conn", conn}, {"calls", std::to_string(calls)}, {"reason", reason}});
  std::lock_guard lock(connMutex);
  for (auto& c : conns)
    if (c.id == id) c.finished = true;
}

}  // namespace torvan::dataserver

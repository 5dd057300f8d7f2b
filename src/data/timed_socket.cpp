#include "data/timed_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace torvan::data {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A lone call polls for its reply a little before it sleeps: a reply that lands while the thread
// is still on its core saves waking it, which on an idle machine is most of a call's time. Only
// while no other call of the process waits, so that many callers never spin for the cores they
// and the data server need; and briefly, so a slow call costs this much CPU at most.
constexpr auto kLoneCallSpin = std::chrono::microseconds(100);
std::atomic<int> gWaitingCalls{0};

struct WaitingCall {
  WaitingCall() : alone(gWaitingCalls.fetch_add(1, std::memory_order_relaxed) == 0) {}
  ~WaitingCall() { gWaitingCalls.fetch_sub(1, std::memory_order_relaxed); }
  bool stillAlone() const { return gWaitingCalls.load(std::memory_order_relaxed) == 1; }
  const bool alone;
};

// What a non-blocking recv() found, or nothing when no byte came within the spin.
std::optional<ssize_t> SpinForBytes(int fd, char* buffer, std::size_t size, const WaitingCall& call) {
  const auto until = std::chrono::steady_clock::now() + kLoneCallSpin;
  do {
    ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
  } while (call.stillAlone() && std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

}  // namespace

struct Endpoints::Impl {
  std::string host, port;
  tcp::resolver::results_type results;
};

Endpoints Endpoints::resolve(const std::string& host, const std::string& port) {
  auto impl = std::make_shared<Impl>();
  impl->host = host;
  impl->port = port;
  asio::io_context io;
  tcp::resolver resolver(io);
  boost::system::error_code ec;
  impl->results = resolver.resolve(host, port, ec);
  if (ec) throw NetError(NetError::Kind::Connect, "cannot resolve " + host + ":" + port + ": " + ec.message());
  Endpoints e;
  e.impl_ = std::move(impl);
  return e;
}

const std::string& Endpoints::host() const { return impl_->host; }
const std::string& Endpoints::port() const { return impl_->port; }

struct TimedSocket::Impl {
  asio::io_context io;
  tcp::socket socket{io};
  // The receive and send time-outs the kernel holds now (none yet): a blocking call carries its
  // own time-out, so the client waits for a reply in one recv() and sets the time-out again only
  // when it moved by more than a hundredth.
  Duration rcvTimeout{0}, sndTimeout{0};

  // Connecting is the one asynchronous operation: it runs until it completes or the time-out
  // passes; a late connect is cancelled and its handler drained before returning.
  template <class Start>
  boost::system::error_code run(Start start, Duration timeout, bool& timedOut) {
    boost::system::error_code result;
    bool done = false;
    io.restart();
    start([&](boost::system::error_code ec) {
      result = ec;
      done = true;
    });
    io.run_for(timeout);
    timedOut = false;
    if (!done) {
      timedOut = true;
      boost::system::error_code ignored;
      socket.cancel(ignored);
      io.restart();
      io.run();
    }
    return result;
  }

  // Calls after connecting block in the kernel, bounded by the socket's time-outs.
  void useBlockingCalls() {
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    socket.non_blocking(false, ignored);
    rcvTimeout = sndTimeout = Duration{0};
  }

  // False when the kernel refused the time-out (the socket failed).
  bool bound(int option, Duration& held, Duration timeout) {
    const auto gap = timeout > held ? timeout - held : held - timeout;
    if (held.count() > 0 && gap * 100 <= held) return true;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    if (::setsockopt(socket.native_handle(), SOL_SOCKET, option, &tv, sizeof tv) != 0) return false;
    held = timeout;
    return true;
  }
};

TimedSocket::TimedSocket() : impl_(std::make_unique<Impl>()) {}
TimedSocket::~TimedSocket() { close(); }

void TimedSocket::adopt(int nativeSocket) {
  close();
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  bool v6 = ::getsockname(nativeSocket, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
            addr.ss_family == AF_INET6;
  impl_->socket.assign(v6 ? tcp::v6() : tcp::v4(), nativeSocket);
  impl_->useBlockingCalls();
}

void TimedSocket::connect(const std::string& host, const std::string& port, Duration timeout) {
  connect(Endpoints::resolve(host, port), timeout);
}

void TimedSocket::connect(const Endpoints& to, Duration timeout) {
  close();
  const std::string where = to.host() + ":" + to.port();
  bool timedOut = false;
  auto ec = impl_->run(
      [&](auto done) {
        asio::async_connect(impl_->socket, to.impl_->results,
                            [done](boost::system::error_code e, const tcp::endpoint&) { done(e); });
      },
      timeout, timedOut);
  if (timedOut) {
    close();
    throw NetError(NetError::Kind::Timeout, "connecting to " + where + " timed out");
  }
  if (ec) {
    close();
    throw NetError(NetError::Kind::Connect, "cannot connect to " + where + ": " + ec.message());
  }
  impl_->useBlockingCalls();
}

void TimedSocket::writeAll(std::string_view data, Duration timeout) {
  if (!isOpen()) throw NetError(NetError::Kind::Closed, "the connection is closed");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t sent = 0;
  while (sent < data.size()) {
    const auto left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw NetError(NetError::Kind::Timeout, "sending timed out", sent == 0);
    if (!impl_->bound(SO_SNDTIMEO, impl_->sndTimeout, left))
      throw NetError(NetError::Kind::Io, std::string("sending failed: ") + std::strerror(errno), sent == 0);
    ssize_t n = ::send(impl_->socket.native_handle(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) throw NetError(NetError::Kind::Timeout, "sending timed out", sent == 0);
    throw NetError(NetError::Kind::Io, std::string("sending failed: ") + std::strerror(errno), sent == 0);
  }
}

std::size_t TimedSocket::readSome(char* buffer, std::size_t size, Duration timeout) {
  if (!isOpen()) throw NetError(NetError::Kind::Closed, "the connection is closed");
  if (timeout.count() <= 0) throw NetError(NetError::Kind::Timeout, "waiting for data timed out");
  if (!impl_->bound(SO_RCVTIMEO, impl_->rcvTimeout, timeout))
    throw NetError(NetError::Kind::Io, std::string("receiving failed: ") + std::strerror(errno));
  const int fd = impl_->socket.native_handle();
  WaitingCall waiting;
  std::optional<ssize_t> spun = waiting.alone ? SpinForBytes(fd, buffer, size, waiting) : std::nullopt;
  for (;;) {
    ssize_t n = spun ? *spun : ::recv(fd, buffer, size, 0);
    spun.reset();
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) throw NetError(NetError::Kind::Timeout, "waiting for data timed out");
    throw NetError(NetError::Kind::Io, std::string("receiving failed: ") + std::strerror(errno));
  }
}

bool TimedSocket::peerGone() {
  if (!isOpen()) return true;
  pollfd p{impl_->socket.native_handle(), POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  if (r < 0) return true;
  if (r == 0) return false;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
  // Readable while idle: either the peer closed (0 bytes) or it sent something unasked for;
  // both make the connection unfit for the next call.
  return true;
}

bool TimedSocket::isOpen() const { return impl_->socket.is_open(); }

void TimedSocket::close() {
  if (!impl_->socket.is_open()) return;
  boost::system::error_code ignored;
  impl_->socket.shutdown(tcp::socket::shutdown_both, ignored);
  impl_->socket.close(ignored);
}

int TimedSocket::nativeHandle() { return impl_->socket.native_handle(); }

std::string TimedSocket::remoteAddress() const {
  boost::system::error_code ec;
  auto ep = impl_->socket.remote_endpoint(ec);
  if (ec) return "?";
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

}  // namespace torvan::data

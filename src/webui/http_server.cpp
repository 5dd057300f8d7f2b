#include "webui/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "util/log.h"
#include "util/metrics.h"

namespace torvan::webui {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {

const util::Logger kLog("webui");

// How long the accept loop waits when the process or the system is out of descriptors or memory;
// retrying at once would only spin.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

bool OutOfResources(const beast::error_code& ec) {
  static const beast::error_code kErrors[] = {
      net::error::no_descriptors, make_error_code(boost::system::errc::too_many_files_open_in_system),
      net::error::no_buffer_space, net::error::no_memory};
  for (const auto& e : kErrors)
    if (ec == e) return true;
  return false;
}

// Parse errors that mean the request itself is malformed (answered 400).
bool Malformed(const beast::error_code& ec) {
  static constexpr http::error kErrors[] = {
      http::error::bad_line_ending, http::error::bad_method, http::error::bad_target,
      http::error::bad_version, http::error::bad_field, http::error::bad_value,
      http::error::bad_content_length, http::error::bad_transfer_encoding, http::error::bad_chunk,
      http::error::bad_chunk_extension, http::error::bad_obs_fold};
  for (auto e : kErrors)
    if (ec == e) return true;
  return false;
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One I/O thread as the watcher sees it: since when its current handler runs (0: none).
struct IoSlot {
  std::atomic<std::int64_t> since{0};
  std::atomic<bool> done{false};  // the thread has left its loop and only returns
  bool extra = false;
  std::thread thread;
};

thread_local IoSlot* tSlot = nullptr;

// Marks the calling I/O thread busy for the lifetime of the guard (the outermost guard counts).
class HandlerScope {
 public:
  HandlerScope() : slot_(tSlot != nullptr && tSlot->since.load(std::memory_order_relaxed) == 0 ? tSlot : nullptr) {
    if (slot_) slot_->since.store(NowNs(), std::memory_order_relaxed);
  }
  ~HandlerScope() {
    if (slot_) slot_->since.store(0, std::memory_order_relaxed);
  }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  IoSlot* slot_;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket&& socket, const HttpHandler& handler, const HttpLimits& limits)
      : stream_(std::move(socket)), handler_(handler), limits_(limits) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = ep.address().to_string();
    stream_.socket().set_option(tcp::no_delay(true), ec);
  }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
  }

 private:
  using Serializer = std::variant<std::monostate, http::response_serializer<http::string_body>,
                                  http::response_serializer<http::file_body>>;

  void readHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerLimit));
    // Beast checks a Content-Length against the body limit while the header is read, before the
    // target (and so the limit that applies) is known; onHeader makes that check instead.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(limits_.idleTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->onHeader(ec);
                            });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    const auto& header = parser_->get();
    // Two lengths leave the end of the body to whoever reads it (request smuggling).
    if (header.count(http::field::content_length) > 1) return reject(http::status::bad_request);
    const std::size_t limit =
        limits_.bodyLimitFor ? limits_.bodyLimitFor(SV(header.target())) : limits_.bodyLimit;
    if (auto length = parser_->content_length(); length && *length > limit)
      return reject(http::status::payload_too_large);
    parser_->body_limit(limit);
    stream_.expires_after(limits_.readTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code e, std::size_t) {
                       self->onRead(e);
                     });
  }

  void fail(beast::error_code ec) {
    if (ec == http::error::body_limit) return reject(http::status::payload_too_large);
    if (ec == http::error::header_limit)
      return reject(http::status::request_header_fields_too_large);
    if (Malformed(ec)) return reject(http::status::bad_request);
    // end of stream, time-out, reset: just close.
    close();
  }

  void reject(http::status status) {
    StringResponse res{status, 11};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set(http::field::connection, "close");
    res.body() = std::string(http::obsolete_reason(status));
    res.keep_alive(false);
    res.prepare_payload();
    write(HttpResponse(std::move(res)));
  }

  void onRead(beast::error_code ec) {
    if (ec) return fail(ec);
    stream_.expires_never();
    HttpRequest req = parser_->release();
    keepAlive_ = req.keep_alive();
    HandlerScope scope;
    handler_(std::move(req), remote_, [self = shared_from_this()](HttpResponse res) {
      self->write(std::move(res));
    });
  }

  // Answers come from any thread; the write and its timer belong to the strand. An answer given
  // inside the handler is already there and starts at once, without a hand-off.
  void write(HttpResponse&& res) {
    net::dispatch(stream_.get_executor(),
                  [self = shared_from_this(), r = std::move(res)]() mutable { self->startWrite(std::move(r)); });
  }

  void startWrite(HttpResponse&& res) {
    response_.emplace(std::move(res));
    std::visit(
        [this](auto& msg) {
          using Message = std::decay_t<decltype(msg)>;
          util::metrics::CountHttpStatus(static_cast<int>(msg.result_int()));
          msg.keep_alive(keepAlive_ && msg.keep_alive());
          closeAfter_ = !msg.keep_alive();
          serializer_.emplace<http::response_serializer<typename Message::body_type>>(msg);
        },
        *response_);
    writeSome();
  }

  // The write time-out restarts with every piece: a slow reader is served, one that stopped
  // reading is dropped.
  void writeSome() {
    stream_.expires_after(limits_.writeTimeout);
    std::visit(
        [this](auto& sr) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(sr)>, std::monostate>) {
            http::async_write_some(stream_, sr,
                                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                     self->onWriteSome(ec);
                                   });
          }
        },
        serializer_);
  }

  void onWriteSome(beast::error_code ec) {
    if (ec) return close();
    const bool done = std::visit(
        [](auto& sr) {
          if constexpr (std::is_same_v<std::decay_t<decltype(sr)>, std::monostate>) return true;
          else return sr.is_done();
        },
        serializer_);
    if (!done) return writeSome();
    serializer_ = std::monostate{};
    response_.reset();
    if (closeAfter_) return close();
    readHeader();
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<HttpResponse> response_;
  Serializer serializer_;  // writes *response_
  const HttpHandler& handler_;
  const HttpLimits& limits_;
  std::string remote_;
  bool keepAlive_ = true;
  bool closeAfter_ = false;
};

}  // namespace

struct HttpServer::Impl {
  HttpHandler handler;
  HttpLimits limits;
  net::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::steady_timer> acceptRetry;  // on the acceptor's strand
  bool acceptFailing = false;
  std::uint16_t port = 0;
  bool stopped = false;

  // The I/O threads and their watcher.
  IoThreads limits_;
  mutable std::mutex threadsMutex;
  std::condition_variable watchWake;
  std::list<IoSlot> slots;  // stable addresses: each thread holds its own
  std::atomic<int> live{0};     // slots whose thread has not left its loop
  std::atomic<int> blocked{0};  // of those, held by one handler past blockedAfter (last look)
  bool watching = false;
  std::thread watcher;

  void spawn(bool extra) {  // with threadsMutex held
    IoSlot& slot = slots.emplace_back();
    slot.extra = extra;
    ++live;
    slot.thread = std::thread([this, &slot] {
      tSlot = &slot;
      if (!slot.extra) {
        ioc.run();
        --live;
      } else {
        // An added thread serves like the others and leaves once the others suffice again.
        for (;;) {
          ioc.run_one_for(limits_.idleTimeout);
          if (ioc.stopped()) {
            --live;
            break;
          }
          if (leaveIfSurplus()) {
            // Work the last handler queued as its own continuation (a read that completed at
            // once) went to the shared queue without waking a thread, for this one to run next.
            // Posted from outside the loop, this wakes a thread that stays, which runs it too;
            // without it a request could wait for the next one to arrive.
            net::post(ioc, [] {});
            break;
          }
        }
      }
      slot.done = true;
    });
  }

  // Counts the calling thread out when enough others are free without it.
  bool leaveIfSurplus() {
    int n = live.load();
    while (n - blocked.load() > limits_.threads)
      if (live.compare_exchange_weak(n, n - 1)) return true;
    return false;
  }

  void watch() {
    const auto tick = std::max(std::chrono::milliseconds(1), limits_.blockedAfter);
    const std::int64_t after = std::chrono::duration_cast<std::chrono::nanoseconds>(limits_.blockedAfter).count();
    std::unique_lock lock(threadsMutex);
    while (watching) {
      watchWake.wait_for(lock, tick);
      if (!watching) break;
      const std::int64_t now = NowNs();
      int running = 0, held = 0, extras = 0;
      for (auto it = slots.begin(); it != slots.end();) {
        if (it->done) {
          it->thread.join();
          it = slots.erase(it);
          continue;
        }
        ++running;
        if (it->extra) ++extras;
        const std::int64_t since = it->since.load(std::memory_order_relaxed);
        if (since != 0 && now - since >= after) ++held;
        ++it;
      }
      blocked = held;
      for (; running - held < limits_.threads && extras < limits_.maxExtra; ++running, ++extras) spawn(true);
    }
  }

  void accept() {
    acceptor->async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket s) {
      if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
      if (ec && OutOfResources(ec)) {
        if (!acceptFailing) kLog.warn("accept.failed", {{"error", ec.message()}});
        acceptFailing = true;
        acceptRetry->expires_after(kAcceptRetryDelay);
        acceptRetry->async_wait([this](beast::error_code e) {
          if (!e && acceptor->is_open()) accept();
        });
        return;
      }
      if (!ec) {
        acceptFailing = false;
        std::make_shared<Connection>(std::move(s), handler, limits)->start();
      }
      accept();
    });
  }
};

HttpServer::HttpServer(HttpHandler handler, HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->limits = std::move(limits);
}

HttpServer::~HttpServer() { stop(); }

util::Status HttpServer::listen(const std::string& address, std::uint16_t port) {
  const std::string where = (address.find(':') != std::string::npos ? "[" + address + "]" : address) +
                            ":" + std::to_string(port);
  beast::error_code ec;
  const auto addr = net::ip::make_address(address, ec);
  if (ec) return util::Status::failure("cannot listen on " + where + ": not an IP address");
  const tcp::endpoint ep{addr, port};
  tcp::acceptor acceptor(net::make_strand(impl_->ioc));
  acceptor.open(ep.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::string reason = ec.message();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return util::Status::failure("cannot listen on " + where + ": " + reason);
  }
  impl_->port = acceptor.local_endpoint().port();
  impl_->acceptRetry.emplace(acceptor.get_executor());
  impl_->acceptor.emplace(std::move(acceptor));
  impl_->accept();
  return util::Status::success();
}

std::uint16_t HttpServer::port() const { return impl_->port; }

void HttpServer::run(IoThreads threads) {
  auto& m = *impl_;
  threads.threads = std::max(1, threads.threads);
  threads.maxExtra = std::max(0, threads.maxExtra);
  m.limits_ = threads;
  std::lock_guard lock(m.threadsMutex);
  for (int i = 0; i < threads.threads; ++i) m.spawn(false);
  if (threads.maxExtra > 0) {
    m.watching = true;
    m.watcher = std::thread([this] { impl_->watch(); });
  }
}

void HttpServer::post(std::function<void()> task) {
  net::post(impl_->ioc, [task = std::move(task)] {
    HandlerScope scope;
    task();
  });
}

std::size_t HttpServer::threads() const { return static_cast<std::size_t>(std::max(0, impl_->live.load())); }

void HttpServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->acceptor) {
    net::post(impl_->acceptor->get_executor(), [this] {
      beast::error_code ec;
      impl_->acceptor->close(ec);
      impl_->acceptRetry->cancel();
    });
  }
  {
    std::lock_guard lock(impl_->threadsMutex);
    impl_->watching = false;
  }
  impl_->watchWake.notify_all();
  if (impl_->watcher.joinable()) impl_->watcher.join();
  impl_->ioc.stop();
  for (auto& slot : impl_->slots)
    if (slot.thread.joinable()) slot.thread.join();
  impl_->slots.clear();
}

StringResponse HttpServer::MakeResponse(const HttpRequest& req, http::status status,
                                        std::string_view contentType, std::string body) {
  StringResponse res{status, req.version()};
  res.set(http::field::content_type, BV(contentType));
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

}  // namespace torvan::webui

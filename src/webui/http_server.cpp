#include "webui/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace torvan::webui {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {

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
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerLimit));
    parser_->body_limit(limits_.bodyLimit);
    stream_.expires_after(limits_.idleTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->onHeader(ec);
                            });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    if (limits_.bodyLimitFor) parser_->body_limit(limits_.bodyLimitFor(SV(parser_->get().target())));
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
    if (ec == http::error::bad_target || ec == http::error::bad_method ||
        ec == http::error::bad_version || ec == http::error::bad_field ||
        ec == http::error::bad_value || ec == http::error::bad_chunk)
      return reject(http::status::bad_request);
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
    handlerThread_ = std::this_thread::get_id();
    inHandler_ = true;
    handler_(std::move(req), remote_, [self = shared_from_this()](HttpResponse res) {
      // Nothing else touches this connection until the answer is written (no pipelining), so the
      // answering thread may start the write itself; its completion runs on the strand. This
      // saves a hand-over to an I/O thread before the bytes leave.
      self->write(std::move(res));
    });
    inHandler_ = false;
  }

  void write(HttpResponse&& res) {
    response_.emplace(std::move(res));
    const bool onStrand = inHandler_.load() && handlerThread_ == std::this_thread::get_id();
    std::visit(
        [this, onStrand](auto& msg) {
          msg.keep_alive(keepAlive_ && msg.keep_alive());
          closeAfter_ = !msg.keep_alive();
          auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->onWrite(ec);
          };
          if (onStrand) {
            stream_.expires_after(limits_.readTimeout);
            http::async_write(stream_, msg, std::move(done));
          } else {
            // From a worker: the stream's timers belong to the strand, so write on the bare
            // socket (its completion still runs on the strand). A reply normally leaves in this
            // call; the idle time-out of the next read covers a peer that stops reading.
            http::async_write(stream_.socket(), msg, std::move(done));
          }
        },
        *response_);
  }

  void onWrite(beast::error_code ec) {
    response_.reset();
    if (ec || closeAfter_) return close();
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
  const HttpHandler& handler_;
  const HttpLimits& limits_;
  std::string remote_;
  bool keepAlive_ = true;
  bool closeAfter_ = false;
  // Set while the handler is called on the strand, to tell an inline answer from a worker's.
  std::atomic<bool> inHandler_{false};
  std::thread::id handlerThread_;
};

}  // namespace

struct HttpServer::Impl {
  HttpHandler handler;
  HttpLimits limits;
  net::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  std::vector<std::thread> threads;
  std::uint16_t port = 0;
  bool stopped = false;

  void accept() {
    acceptor->async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket s) {
      if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
      if (!ec) std::make_shared<Connection>(std::move(s), handler, limits)->start();
      accept();
    });
  }
};

HttpServer::HttpServer(HttpHandler handler, HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->limits = std::move(limits);
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::listen(const std::string& address, std::uint16_t port) {
  auto addr = net::ip::make_address(address);
  tcp::endpoint ep{addr, port};
  impl_->acceptor.emplace(net::make_strand(impl_->ioc));
  impl_->acceptor->open(ep.protocol());
  impl_->acceptor->set_option(net::socket_base::reuse_address(true));
  impl_->acceptor->bind(ep);
  impl_->acceptor->listen(net::socket_base::max_listen_connections);
  impl_->port = impl_->acceptor->local_endpoint().port();
  impl_->accept();
}

std::uint16_t HttpServer::port() const { return impl_->port; }

void HttpServer::run(int threads) {
  if (threads < 1) threads = 1;
  for (int i = 0; i < threads; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void HttpServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->acceptor) {
    net::post(impl_->acceptor->get_executor(), [this] {
      beast::error_code ec;
      impl_->acceptor->close(ec);
    });
  }
  impl_->ioc.stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  impl_->threads.clear();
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

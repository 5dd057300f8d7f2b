/*
 * Runs the push server on one io_context served by a pool of threads. Each accepted socket becomes
 * a Conn on its own strand, which reads the HTTP request, upgrades to WebSocket and then handles
 * one frame after another. Logins and sends go through the shared hub, and frames for a link are
 * queued and written one at a time. Pending handlers keep a Conn alive, and its destructor lowers
 * the connection count that stopping waits on. PushServer::listen has to come before run, which
 * returns after stop or a signal.
 */
#include "push/server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <csignal>
#include <ctime>
#include <deque>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "push/frames.h"
#include "push/hub.h"
#include "push/relay.h"
#include "net/listen.h"
#include "util/log.h"
#include "util/metrics.h"
#include "util/push_token.h"

namespace torvan::push {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

class Conn;

// The value of "t" in the query of a request target (empty when absent).
std::string TokenOf(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  // Looks at one item at a time and returns the first match as it stands, without
  // percent-decoding: "/p?x=1&t=abc&y=2" skips "x=1" and gives "abc".
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    if (item.starts_with("t=")) return std::string(item.substr(2));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// What every link shares: the settings, the hub, the count and the list of live links.
struct ServerCore {
  ServerOptions options;
  util::Logger log{"push"};
  // Built from options, which therefore has to be declared before it.
  Hub hub{options.maxUsers};
  // Raised in accept before the Conn exists and lowered in its destructor, so refused links count
  // too until they are gone.
  std::atomic<std::size_t> connections{0};
  std::atomic<bool> stopping{false};
  std::mutex liveMutex;
  // Weak pointers, so that the list keeps no link alive. The raw pointer is the key because a Conn
  // removes itself in its destructor, when its weak pointer can no longer be locked.
  std::unordered_map<Conn*, std::weak_ptr<Conn>> live;
  // Declared after the hub, which it hands messages to: it stops first.
  std::unique_ptr<RedisRelay> relay;
  explicit ServerCore(ServerOptions o) : options(std::move(o)) {
    if (options.redisAddress.empty()) return;
    // The listening thread starts inside this constructor, so the inbox functions may run before
    // SetRelay. They use only the hub and the log, which are built already.
    relay = std::make_unique<RedisRelay>(
        options.redisAddress, options.redisPassword,
        RelayInbox{[this](const std::string& receiver, std::string frame) {
                     if (hub.DeliverHere(receiver, std::move(frame)) != SendOutcome::Ok)
                       log.info("relay.undelivered", {{"receiver", receiver}});
                   },
                   [this](const std::string& name) { hub.CloseHere(name); }});
    hub.SetRelay(relay.get());
    log.info("relay.joined", {{"redis", options.redisAddress}, {"server", relay->id()}});
  }
};

// Counts a send by its outcome, for /metrics.
SendOutcome Counted(SendOutcome o) {
  // Counts sends made by this server's own clients; frames that arrive through the relay do not
  // pass here. The outcome is returned unchanged so that the call can be nested in ReplyOf.
  switch (o) {
    case SendOutcome::Ok: util::metrics::Count("push_sent_total", "Messages handed to their receiver's link"); break;
    case SendOutcome::NoName: util::metrics::Count("push_no_name_total", "Messages for a name nobody holds"); break;
    case SendOutcome::Fail: util::metrics::Count("push_failed_total", "Messages refused (no login, full queue)"); break;
  }
  return o;
}

std::string_view ReplyOf(SendOutcome o) {
  switch (o) {
    case SendOutcome::Ok: return kSendOk;
    case SendOutcome::NoName: return kSendNoName;
    case SendOutcome::Fail: break;
  }
  return kSendFail;
}

}  // namespace

namespace {

// One client link, all of its work on its own strand. Frames for it may come from any thread
// (Deliver); they are counted against its queue limit before they are posted to the strand.
class Conn : public Peer, public std::enable_shared_from_this<Conn> {
 public:
  // The socket comes from accept with a strand as its executor, so whatever is posted to
  // ws_.get_executor() runs on that strand.
  Conn(tcp::socket socket, ServerCore& server) : ws_(std::move(socket)), server_(server) {}
  ~Conn() override {
    {
      std::lock_guard lock(server_.liveMutex);
      server_.live.erase(this);
    }
    server_.connections.fetch_sub(1);
  }

  // Separate from the constructor because shared_from_this and weak_from_this work only once a
  // shared_ptr owns the object. A link to be refused still has its request read first, so that it
  // can be answered with a 503.
  void Start(bool refuse) {
    refuse_ = refuse;
    {
      std::lock_guard lock(server_.liveMutex);
      server_.live.emplace(this, weak_from_this());
    }
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(0);
    // This timer stays set on the refusal path and so bounds the writing of the refusal as well;
    // OnRequest switches it off before the upgrade.
    beast::get_lowest_layer(ws_).expires_after(server_.options.handshakeTimeout);
    http::async_read(ws_.next_layer(), buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
  }

  bool Deliver(std::string frame) override {
    if (closing_) return false;
    const std::size_t size = frame.size();
    // The bytes are reserved before the check, so two senders cannot both use the same free space.
    // With a limit of 1048576 and 1048000 bytes queued, a frame of 1000 makes 1049000: it is
    // refused and its bytes are given back. True means accepted for the queue, not written;
    // Enqueue may still drop the frame if the link closes.
    if (queued_.fetch_add(size) + size > server_.options.maxQueuedBytes) {
      queued_.fetch_sub(size);
      return false;
    }
    asio::post(ws_.get_executor(), [self = shared_from_this(), f = std::move(frame)]() mutable {
      self->Enqueue(std::move(f));
    });
    return true;
  }

  void CloseByServer(std::string frame) override {
    asio::post(ws_.get_executor(), [self = shared_from_this(), f = std::move(frame)]() mutable {
      if (!self->open_ || self->closeAfterWrites_) return;
      self->closing_ = true;
      self->closeAfterWrites_ = true;
      self->LeaveHub();
      // Added without a look at the limit, so that a full queue cannot hold back the closing
      // frame. Frames queued earlier are written before it, and OnWrite starts the close once the
      // queue is empty.
      self->queued_.fetch_add(f.size());
      self->Enqueue(std::move(f));
    });
  }

  // The server stops: the link ends without a server close, so that clients reconnect when it
  // is back.
  void Shutdown() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      self->closing_ = true;
      // Before the upgrade is complete there is no WebSocket to close, so the socket itself is
      // closed and the pending operation ends with an error.
      if (!self->open_) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws_).socket().close(ignored);
        return;
      }
      self->closeCode_ = websocket::close_code::going_away;
      self->closeAfterWrites_ = true;
      // With frames still queued, the close is left to OnWrite after the last of them.
      if (self->queue_.empty()) self->CloseNow();
    });
  }

 private:
  websocket::stream<beast::tcp_stream> ws_;
  ServerCore& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  // A member because it has to live until the asynchronous write of it has finished.
  http::response<http::string_body> refusal_;
  std::deque<std::string> queue_;
  // Bytes accepted but not yet written, including frames posted and not yet in queue_. Each
  // addition is taken back once: when Deliver refuses, when Enqueue drops the frame, or in
  // OnWrite.
  std::atomic<std::size_t> queued_{0};
  // Once set, Deliver refuses new frames. It is atomic because Deliver reads it from other
  // threads, while the plain flags below belong to the strand.
  std::atomic<bool> closing_{false};
  bool refuse_ = false;
  bool open_ = false;
  bool closeAfterWrites_ = false;
  // The close has begun or a write has failed; nothing more is queued or written after that.
  bool closed_ = false;
  websocket::close_code closeCode_ = websocket::close_code::normal;
  std::string name_;   // the login name, empty until a login succeeded
  std::string token_;  // from the address, checked at login when the server has a secret

  void OnRequest(beast::error_code ec) {
    if (ec) return;  // time-out, reset or a request beyond the limits: the link just goes
    auto& req = parser_->get();
    if (refuse_) return Refuse(http::status::service_unavailable, "too many connections\n");
    if (!websocket::is_upgrade(req)) return Refuse(http::status::bad_request, "torvan-push speaks WebSocket only\n");
    token_ = TokenOf(std::string_view(req.target().data(), req.target().size()));
    if (token_.size() > 256) token_.clear();
    // The WebSocket stream keeps its own time-outs, so the timer of the TCP stream has to be off
    // or it would cut the open link after the handshake time.
    beast::get_lowest_layer(ws_).expires_never();
    // The final false turns off keep-alive pings, so a silent client is closed after idleTimeout
    // even if its connection still works.
    ws_.set_option(websocket::stream_base::timeout{server_.options.handshakeTimeout,
                                                   server_.options.idleTimeout, false});
    ws_.read_message_max(server_.options.maxFrame);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "torvan-push"); }));
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code e) { self->OnAccept(e); });
  }

  void Refuse(http::status status, const char* why) {
    refusal_.result(status);
    refusal_.version(11);
    refusal_.keep_alive(false);
    refusal_.set(http::field::server, "torvan-push");
    refusal_.set(http::field::content_type, "text/plain");
    refusal_.body() = why;
    refusal_.prepare_payload();
    if (status == http::status::service_unavailable)
      server_.log.warn("connection.refused", {{"reason", "too many connections"}});
    // No further operation is started after this write, so the Conn is released with its handler.
    http::async_write(ws_.next_layer(), refusal_, [self = shared_from_this()](beast::error_code, std::size_t) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
  }

  void OnAccept(beast::error_code ec) {
    if (ec) return;
    open_ = true;
    // Shutdown may have run after the upgrade succeeded but before this handler did. It saw open_
    // still false, so the going-away close is made up for here.
    if (closing_) {
      closeAfterWrites_ = true;
      closeCode_ = websocket::close_code::going_away;
      CloseNow();
      return;
    }
    Read();
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  // Exactly one read is pending at a time. After an error no new one starts, which lets the Conn
  // go once its other handlers are done.
  void OnRead(beast::error_code ec) {
    if (ec) {
      // Closed by the client, idle too long, a frame beyond the limit, or a protocol error.
      closing_ = true;
      LeaveHub();
      if (ec != websocket::error::closed) server_.log.debug("link.end", {{"reason", ec.message()}, {"name", name_}});
      return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    // Emptied so that the next message does not get appended to this one.
    buffer_.consume(buffer_.size());
    Handle(text, ws_.got_text());
    if (!closeAfterWrites_) Read();
  }

  void Handle(std::string_view text, bool isText) {
    ClientFrame f = isText ? ParseClientFrame(text) : ClientFrame{};
    switch (f.kind) {
      case FrameKind::Heartbeat: return;  // its arrival alone keeps the link from idling out
      case FrameKind::Login: return Login(f);
      case FrameKind::Message:
        // A message carries the sender's login name, so it needs a login. A simple send carries
        // its own tag instead and is allowed without one.
        if (name_.empty()) return Reply(kSendFail);
        return Reply(ReplyOf(Counted(server_.hub.Send(f.name, DeliveredMessage(name_, f.body)))));
      case FrameKind::SimpleSend:
        return Reply(ReplyOf(Counted(server_.hub.Send(f.name, DeliveredSimpleSend(f.tag, f.body)))));
      case FrameKind::Invalid: break;
    }
    Reply(kSendFail);
  }

  void Login(const ClientFrame& f) {
    if (!IsValidName(f.name)) return Reply(kLoginFail);
    if (!server_.options.secret.empty() &&
        !util::CheckPushLoginToken(server_.options.secret, f.name, token_, std::time(nullptr))) {
      server_.log.debug("login.refused", {{"name", f.name}, {"reason", "no valid token"}});
      return Reply(kLoginFail);
    }
    // A link holds one name at most, so logging in under another gives up the first. This comes
    // before the new login, so the old name is gone even if that login then finds the server full.
    if (!name_.empty() && name_ != f.name) LeaveHub();
    if (server_.hub.Login(f.name, shared_from_this()) == LoginOutcome::Full) {
      server_.log.warn("login.wait", {{"name", f.name}, {"reason", "too many names logged in"}});
      CloseByServer(std::string(kWaitForConnect));
      return;
    }
    // Set only after the hub took the login, so LeaveHub does not log out a name this link never
    // got.
    name_ = f.name;
    util::metrics::SetGauge("push_users", "Names logged in on this server", static_cast<double>(server_.hub.Users()));
    Reply(kLoginOk);
  }

  // An answer to this link's own frame. A client whose queue is full reads nothing: it goes.
  void Reply(std::string_view text) {
    // Deliver also fails while the link is closing, and then there is nothing to do. With a full
    // queue the socket is closed outright, since a closing frame would have to wait behind frames
    // the client does not read; pending operations then end with errors.
    if (!Deliver(std::string(text)) && !closing_) {
      closing_ = true;
      LeaveHub();
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
    }
  }

  void LeaveHub() {
    // Several ending paths call this, some of them one after another; clearing name_ makes the
    // later calls do nothing.
    if (name_.empty()) return;
    // The link passes itself along with the name, because a newer login may hold the name by now.
    server_.hub.Logout(name_, this);
    name_.clear();
    util::metrics::SetGauge("push_users", "Names logged in on this server", static_cast<double>(server_.hub.Users()));
  }

  void Enqueue(std::string frame) {
    if (!open_ || closed_) {
      queued_.fetch_sub(frame.size());
      return;
    }
    queue_.push_back(std::move(frame));
    // Beast allows one write at a time. A size of 1 means that none was running; otherwise OnWrite
    // goes on to this frame when its turn comes.
    if (queue_.size() == 1) Write();
  }

  void Write() {
    ws_.text(true);
    // The buffer points into the front element, which has to stay in place until OnWrite removes
    // it. Appending to a deque does not move its elements.
    ws_.async_write(asio::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
  }

  void OnWrite(beast::error_code ec) {
    queued_.fetch_sub(queue_.front().size());
    queue_.pop_front();
    if (ec) {
      closing_ = true;
      closed_ = true;
      LeaveHub();
      // The frames that will not be written give back their bytes too, so queued_ stays exact.
      for (auto& f : queue_) queued_.fetch_sub(f.size());
      queue_.clear();
      return;
    }
    if (!queue_.empty()) return Write();
    if (closeAfterWrites_) CloseNow();
  }

  void CloseNow() {
    // Shutdown, OnAccept and OnWrite can each get here, but the close may start only once.
    if (closed_) return;
    closed_ = true;
    ws_.async_close(closeCode_, [self = shared_from_this()](beast::error_code) {});
  }
};

}  // namespace

// ServerCore is the base and so outlives io. That matters when io is stopped at the deadline:
// handlers left in it may hold the last reference to a Conn, whose destructor still uses the live
// list, its mutex and the count.
struct PushServer::Impl : ServerCore {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  asio::steady_timer stopTimer{io};

  explicit Impl(ServerOptions o) : ServerCore(std::move(o)) {}
  void accept();
  void shutdownAll();
  // Stops once every link has gone, or at the deadline: peers that do not answer the close are
  // not waited for long.
  void waitForLinks(std::chrono::steady_clock::time_point deadline) {
    // Checked again every 20 ms. Stopping io makes run return on every thread of the pool, even
    // with handlers still waiting.
    if (connections == 0 || std::chrono::steady_clock::now() >= deadline) return io.stop();
    stopTimer.expires_after(std::chrono::milliseconds(20));
    stopTimer.async_wait([this, deadline](beast::error_code) { waitForLinks(deadline); });
  }
};

void PushServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      // Closing the acceptor aborts a pending accept; the stopping flag also covers one started
      // after the close, which fails with a different error.
      if (ec == asio::error::operation_aborted || stopping) return;
      // Out of descriptors or memory: retrying at once would only spin, so wait a little.
      log.warn("accept.failed", {{"error", ec.message()}});
      // The handler holds the timer through the shared pointer, which keeps it alive until it
      // fires.
      auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(100));
      timer->async_wait([this, timer](beast::error_code) { accept(); });
      return;
    }
    // fetch_add returns the count before this link: with a limit of 2 the third link sees 2 and is
    // refused.
    bool over = connections.fetch_add(1) >= options.maxConnections;
    std::make_shared<Conn>(std::move(socket), *this)->Start(over);
    accept();
  });
}

void PushServer::Impl::shutdownAll() {
  // The links are collected under the lock but released after it. If the last reference to a Conn
  // went away while liveMutex was held, its destructor would lock the same mutex again and hang.
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard lock(liveMutex);
    for (auto& [raw, weak] : live)
      if (auto c = weak.lock()) conns.push_back(std::move(c));
  }
  for (auto& c : conns) c->Shutdown();
}

PushServer::PushServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
PushServer::~PushServer() = default;

util::Status PushServer::listen() { return net::Listen(impl_->acceptor, impl_->options.host, impl_->options.port); }

// With port "0" this gives the port the system picked, once listen has succeeded; before that the
// error is swallowed and the result is 0.
std::uint16_t PushServer::port() const {
  boost::system::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void PushServer::run() {
  auto& I = *impl_;
  net::StopOnSignals(I.signals, I.log, [this] { stop(); });
  I.log.info("listening", {{"address", net::LocalAddress(I.acceptor)},
                           {"threads", std::to_string(I.options.threads)},
                           {"logins", I.options.secret.empty() ? "by name" : "by token"}});
  I.accept();
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread serves as well: 8 threads means 7 extra ones. The
  // accept above is already pending, so run has work and does not return at once.
  for (unsigned i = 1; i < std::max(1u, I.options.threads); ++i) pool.emplace_back([&I] { I.io.run(); });
  I.io.run();
  for (auto& t : pool) t.join();
  I.log.info("stopped");
}

void PushServer::stop() {
  auto& I = *impl_;
  // Only the first call acts. The rest is posted to io, so the caller may be on any thread.
  if (I.stopping.exchange(true)) return;
  asio::post(I.io, [&I] {
    boost::system::error_code ignored;
    // The acceptor is closed before the live links are told to end, so that no new accept succeeds
    // afterwards.
    I.acceptor.close(ignored);
    I.signals.cancel(ignored);
    I.shutdownAll();
    I.waitForLinks(std::chrono::steady_clock::now() + std::chrono::seconds(2));
  });
}

}  // namespace torvan::push

#include "dataserver/connection.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "data/wire.h"
#include "util/metrics.h"

namespace torvan::dataserver {

namespace asio = boost::asio;
namespace wire = data::wire;
using tcp = asio::ip::tcp;

namespace {

bool Printed(util::LogLevel level) { return static_cast<int>(level) >= static_cast<int>(util::GetLogLevel()); }

std::string Seconds(std::chrono::milliseconds d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

// Bytes that are ready are read here, so a connection keeps no read buffer of its own.
char* Scratch(std::size_t& size) {
  thread_local std::array<char, 64 * 1024> scratch;
  size = scratch.size();
  return scratch.data();
}

}  // namespace

Connection::Connection(ConnectionContext& context, std::uint64_t id, tcp::socket socket)
    : ctx_(context),
      id_(id),
      socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      handler_(context.options.backend, context.credentials) {}

Connection::~Connection() = default;

void Connection::start() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ec;
    self->socket_.non_blocking(true, ec);
    self->socket_.set_option(tcp::no_delay(true), ec);
    self->loginBy_ = Clock::now() + self->ctx_.options.loginTimeout;
    if (Printed(util::LogLevel::Info)) {
      auto peer = self->socket_.remote_endpoint(ec);
      std::string where = ec ? std::string("?") : peer.address().to_string() + ":" + std::to_string(peer.port());
      self->ctx_.log.info("connection.open", {{"conn", std::to_string(self->id_)}, {"peer", where}});
    }
    if (self->beginFrame()) self->run(false);
  });
}

void Connection::stop() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->finish("server stopping"); });
}

// Sets the rules of the next frame and takes in the bytes that came after the last one; false
// when the connection has closed.
bool Connection::beginFrame() {
  if (closed_) return false;
  if (ctx_.stopping) {
    finish("server stopping");
    return false;
  }
  const auto& o = ctx_.options;
  rules_ = FrameRules{};
  rules_.maxFrame = o.maxFrame;
  rules_.finishWithin = o.frameTimeout;
  if (handler_.loggedIn()) {
    rules_.ownBytes = o.maxFrame;
    rules_.startBy = Clock::now() + o.idleTimeout;
  } else {
    rules_.ownBytes = std::min(o.loginMaxFrame, o.maxFrame);
    rules_.allowance = &ctx_.loginAllowance;
    rules_.limitContext = " for a connection that has not logged in yet";
    rules_.startBy = loginBy_;
    rules_.notAfter = loginBy_;
  }
  try {
    input_.begin(rules_);
  } catch (const wire::ProtocolError& e) {
    refuseFrame(e.what());
    return false;
  }
  if (input_.started()) frameStarted_ = Clock::now();
  return true;
}

// Answers every complete frame and reads what has arrived, in a loop (so that pipelined calls
// never nest); returns once the connection waits for the peer or has closed. `drain`: more bytes
// may be waiting in the socket (the small buffer came back full).
void Connection::run(bool drain) {
  std::size_t size = 0;
  char* buffer = Scratch(size);
  while (!closed_) {
    if (input_.complete()) {
      if (!answer() || !beginFrame()) return;
      drain = false;  // the next wait's first read looks for a pipelined call
      continue;
    }
    if (!drain) return awaitBytes();
    boost::system::error_code ec;
    std::size_t n = socket_.read_some(asio::buffer(buffer, size), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) return awaitBytes();
    if (ec) return readFailed(ec);
    received(buffer, n);
  }
}

// Waits for the next bytes within the frame's deadline. They land in the connection's small
// buffer, which holds a whole ordinary call; a large frame is read on from the scratch buffer.
void Connection::awaitBytes() {
  auto bounded = [&](Clock::time_point t) { return rules_.notAfter ? std::min(t, *rules_.notAfter) : t; };
  auto deadline = input_.started() ? bounded(frameStarted_ + rules_.finishWithin) : bounded(rules_.startBy);
  if (Clock::now() >= deadline) return timerFired();
  waitUntil(deadline);
  socket_.async_read_some(asio::buffer(small_), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
    if (self->closed_) return;
    if (ec) return self->readFailed(ec);
    self->received(self->small_.data(), n);
    self->run(n == self->small_.size());
  });
}

void Connection::received(const char* bytes, std::size_t n) {
  const bool wasStarted = input_.started();
  try {
    input_.feed(std::string_view(bytes, n));
  } catch (const wire::ProtocolError& e) {
    return refuseFrame(e.what());
  }
  if (!wasStarted && input_.started()) frameStarted_ = Clock::now();
}

void Connection::readFailed(const boost::system::error_code& ec) {
  if (ec == asio::error::eof)
    return finish(input_.started() ? "client closed the connection in the middle of a frame" : "closed by client");
  finish("receiving failed: " + ec.message());
}

// Runs the call of the complete frame and sends the reply; false unless the reply went out at
// once (the rest is then sent as the peer reads it) and the connection is still open.
bool Connection::answer() {
  deadline_ = Clock::time_point::max();
  Frame frame = input_.take();
  const auto& o = ctx_.options;
  try {
    wire::Message msg = wire::decodePayload(frame.payload);
    auto* call = std::get_if<wire::Call>(&msg);
    if (!call) throw wire::ProtocolError("expected a call frame");
    auto start = Clock::now();
    wire::Message reply = handler_.handle(*call);
    out_ = wire::encode(reply);
    if (out_.size() - wire::kHeaderSize > o.maxFrame)
      out_ = wire::encode(wire::Error{call->requestId, "the reply is larger than the frame limit of " +
                                                           std::to_string(o.maxFrame) + " bytes"});
    const auto* error = std::get_if<wire::Error>(&reply);
    const auto level = error ? util::LogLevel::Warn : util::LogLevel::Debug;
    if (Printed(level)) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      ctx_.log.write(level, "call",
                     {{"conn", std::to_string(id_)},
                      {"method", call->method},
                      {"db", handler_.lastDatabase()},
                      {"ms", std::to_string(ms.count())},
                      {"outcome", error ? error->message : std::string("answered")}});
    }
    ++calls_;
    counted_.count(handler_.lastDatabase(), Clock::now() - start, error != nullptr);
  } catch (const wire::ProtocolError& e) {
    refuseFrame(e.what());
    return false;
  } catch (const std::exception& e) {
    finish(std::string("internal error: ") + e.what());
    return false;
  }
  sent_ = 0;
  return flush();
}

// Writes what the socket takes at once; true when the whole reply went out.
bool Connection::flush() {
  while (sent_ < out_.size()) {
    boost::system::error_code ec;
    std::size_t n = socket_.write_some(asio::buffer(out_.data() + sent_, out_.size() - sent_), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) break;
    if (ec) {
      finish("sending failed: " + ec.message());
      return false;
    }
    sent_ += n;
  }
  if (sent_ == out_.size()) {
    // A large reply's buffer is given back rather than kept by an idle connection.
    if (out_.capacity() > 64 * 1024) std::string().swap(out_);
    out_.clear();
    sent_ = 0;
    return true;
  }
  waitUntil(Clock::now() + ctx_.options.frameTimeout);
  socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](boost::system::error_code ec) {
    if (self->closed_) return;
    if (ec) return self->finish("sending failed: " + ec.message());
    if (self->flush() && self->beginFrame()) self->run(false);
  });
  return false;
}

// Arms the timer for `deadline`. A later deadline than the timer's leaves it as it is: when it
// fires early it is set again, so calls answered in one go never touch the timer.
void Connection::waitUntil(Clock::time_point deadline) {
  deadline_ = deadline;
  if (deadline >= timerAt_) return;
  timerAt_ = deadline;
  timer_.expires_at(deadline);
  timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec == asio::error::operation_aborted || self->closed_) return;
    self->timerAt_ = Clock::time_point::max();
    if (Clock::now() < self->deadline_) {
      if (self->deadline_ != Clock::time_point::max()) self->waitUntil(self->deadline_);
      return;
    }
    self->timerFired();
  });
}

void Connection::timerFired() {
  std::string reason = sent_ < out_.size() ? "time-out: sending timed out" : "time-out: waiting for data timed out";
  if (!handler_.loggedIn() && Clock::now() >= loginBy_)
    reason = "time-out: not logged in within " + Seconds(ctx_.options.loginTimeout) + " s";
  finish(reason);
}

// A frame beyond the limits or not a call: the client is told why, then the connection closes.
void Connection::refuseFrame(const std::string& message) {
  std::string frame = wire::encode(wire::Error{0, message});
  boost::system::error_code ignored;
  if (out_.empty()) socket_.write_some(asio::buffer(frame), ignored);
  finish("protocol error: " + message);
}

void Connection::finish(const std::string& reason) {
  if (closed_) return;
  closed_ = true;
  boost::system::error_code ignored;
  timer_.cancel(ignored);
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  ctx_.log.info("connection.close", {{"conn", std::to_string(id_)}, {"calls", std::to_string(calls_)}, {"reason", reason}});
  ctx_.ended(id_);
}

}  // namespace torvan::dataserver

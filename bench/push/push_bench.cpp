// bench_push: the push server on loopback, in one process with its load generator.
//   1. messages per second routed between N connected clients (each logged in, each sending to
//      the next one round the ring, one message in flight per client), and the delivery latency
//      (sender's write to receiver's read) at p50 and p99;
//   2. the same clients against a bare Beast WebSocket echo server with as many threads: echoes per
//      second and round-trip latency, the baseline of the same run.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "push/server.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the steady clock, so a change of the wall clock cannot distort a latency. Sender and
// receiver share one process, which makes their readings comparable.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The bare baseline: every frame is written back as it came.
class EchoSession : public std::enable_shared_from_this<EchoSession> {
 public:
  // A session is owned by its pending handler: each one captures a shared_ptr, and the session is
  // freed once a handler returns on an error without starting another operation.
  explicit EchoSession(tcp::socket s) : ws_(std::move(s)) {}
  void start() {
    ws_.async_accept([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->read();
    });
  }

 private:
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buf_;
  void read() {
    ws_.async_read(buf_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->ws_.text(true);
      self->ws_.async_write(self->buf_.data(), [self](beast::error_code e, std::size_t) {
        if (e) return;
        // The write sends straight from buf_, so the bytes are released only when it has
        // completed, and the next read starts after that.
        self->buf_.consume(self->buf_.size());
        self->read();
      });
    });
  }
};

// The baseline server. It listens on a loopback port chosen by the system, which port() reports,
// and runs its handlers on n threads.
struct EchoServer {
  asio::io_context io;
  tcp::acceptor acceptor{io, {asio::ip::address_v4::loopback(), 0}};
  std::vector<std::thread> threads;
  explicit EchoServer(int n) {
    // The accept is queued before the threads start; with no work pending, io.run() would return
    // at once and the threads would end.
    accept();
    for (int i = 0; i < n; ++i) threads.emplace_back([this] { io.run(); });
  }
  ~EchoServer() {
    // stop() makes every run() return, and the joins finish before the acceptor and io are
    // destroyed, so no thread still uses them.
    io.stop();
    for (auto& t : threads) t.join();
  }
  void accept() {
    // Each connection gets its own strand, because several threads run io and a WebSocket stream
    // must not be used by two handlers at once.
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket s) {
      if (!ec) std::make_shared<EchoSession>(std::move(s))->start();
      accept();
    });
  }
  int port() const { return acceptor.local_endpoint().port(); }
};

// What the clients count; latencies only while the window is open.
struct Stats {
  // Atomic because the clients' handlers update these on several threads while Drive reads them
  // from its own.
  std::atomic<long long> delivered{0}, failed{0};
  // measuring opens and closes the counting window; running, once false, stops further sends and
  // silences errors caused by shutting down.
  std::atomic<bool> measuring{false}, running{true};
  std::atomic<int> ready{0};
  // Zero: each client sends again as soon as its last message is answered; else this long after
  // it sent the last one (a paced load).
  std::chrono::nanoseconds interval{0};
  // Guards latenciesUs, which clients touch only in flush(). During the run each client collects
  // into its own lat_, so recording a latency takes no lock.
  std::mutex mutex;
  std::vector<double> latenciesUs;
};

// One load-generating connection, for either server. A send carries its time as text, and read()
// hands each frame to onFrame(), which records a latency, sends again, or both. Against the push
// server the sender continues on its acknowledgement while the receiving client records the
// delivery; against the echo server one frame does both jobs.
class Client : public std::enable_shared_from_this<Client> {
 public:
  // The timer takes the stream's executor, so its handlers run on the same strand as the socket's.
  // This needs ws_ declared before timer_.
  Client(asio::io_context& io, int id, int count, bool echo, Stats& stats)
      : ws_(asio::make_strand(io)), timer_(ws_.get_executor()), id_(id), count_(count), echo_(echo), stats_(stats) {}

  // Connects, shakes hands and starts reading before it logs in, so the login answer finds a read
  // waiting. An echo client is ready after the handshake, a push client only when Sys_Login_OK
  // arrives.
  void connect(int port, std::function<void()> onReady) {
    onReady_ = std::move(onReady);
    tcp::endpoint ep{asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)};
    beast::get_lowest_layer(ws_).async_connect(ep, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail("connect", ec);
      self->ws_.async_handshake("127.0.0.1", "/", [self](beast::error_code e) {
        if (e) return self->fail("handshake", e);
        self->read();
        if (self->echo_) return self->onReady_();
        self->write("MyWebSocket_Login<p>u" + std::to_string(self->id_) + "<p>Single");
      });
    });
  }

  void send() {
    if (!stats_.running) return;
    // The wait counts from the last send, not from its answer: with a 50 ms interval and an answer
    // after 3 ms, the next send waits 47 ms. If the interval has already passed, the timer fires
    // at once.
    if (stats_.interval.count() > 0 && sentAt_.time_since_epoch().count() != 0) {
      timer_.expires_at(sentAt_ + stats_.interval);
      timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->sendNow();
      });
      return;
    }
    sendNow();
  }

  // The first send; paced clients spread theirs over one interval, so the load has no bursts.
  void start(std::chrono::nanoseconds offset) {
    timer_.expires_after(offset);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->sendNow();
    });
  }

  void sendNow() {
    // Tested again here because a timer set earlier can expire after the run has ended.
    if (!stats_.running) return;
    sentAt_ = Clock::now();
    std::string ts = std::to_string(NowNs());
    if (echo_) return write(ts);
    // The modulo closes the ring: of 1,000 clients, number 999 sends to u0. The receiver reads the
    // time from the text after the first <c>.
    write("Single<p>u" + std::to_string((id_ + 1) % count_) + "<p>B<c>" + ts);
  }

  void flush() {
    std::lock_guard lock(stats_.mutex);
    stats_.latenciesUs.insert(stats_.latenciesUs.end(), lat_.begin(), lat_.end());
    lat_.clear();
  }

 private:
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  Clock::time_point sentAt_{};
  beast::flat_buffer buf_;
  std::string out_;
  int id_, count_;
  bool echo_;
  Stats& stats_;
  std::function<void()> onReady_;
  std::vector<double> lat_;

  void fail(const char* what, beast::error_code ec) {
    if (stats_.running) std::fprintf(stderr, "client %d: %s: %s\n", id_, what, ec.message().c_str());
  }

  void write(std::string text) {
    // asio::buffer only refers to the text, so it has to live in a member until the write
    // completes. With one such member, a second write must not start while one is pending.
    out_ = std::move(text);
    ws_.text(true);
    ws_.async_write(asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) self->fail("write", ec);
    });
  }

  void record(std::string_view ts) {
    // The difference in nanoseconds divided by 1000 gives microseconds: 1,250,000 ns is recorded
    // as 1250. A message counts if it arrives inside the window, even when it was sent before it.
    double us = static_cast<double>(NowNs() - std::strtoll(std::string(ts).c_str(), nullptr, 10)) / 1000.0;
    if (stats_.measuring) {
      lat_.push_back(us);
      stats_.delivered++;
    }
  }

  void read() {
    ws_.async_read(buf_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->fail("read", ec);
      // The frame is copied out before the buffer is emptied for the next read, which is started
      // once the frame has been handled.
      std::string text = beast::buffers_to_string(self->buf_.data());
      self->buf_.consume(self->buf_.size());
      self->onFrame(text);
      self->read();
    });
  }

  void onFrame(const std::string& text) {
    if (echo_) {
      record(text);
      return send();
    }
    // The two OK answers are matched before the general Sys_ test, which would count them as
    // failures. Any other Sys_ answer is a failed send, and the client sends again so that it does
    // not drop out of the load.
    if (text == "Sys_Login_OK") return onReady_();
    if (text == "Sys_Send_OK") return send();
    if (text.rfind("Sys_", 0) == 0) {
      stats_.failed++;
      return send();
    }
    auto c = text.find("<c>");
    if (c != std::string::npos) record(std::string_view(text).substr(c + 3));
  }
};

// The rate is per second of the window and the percentiles are in microseconds. The failed count
// also includes failures during the warm-up.
struct Result {
  double rate = 0, p50 = 0, p99 = 0;
  long long failed = 0;
};

// `pacedRate` messages per second in all (0: as fast as answers come).
Result Drive(int port, bool echo, int clients, int clientThreads, double seconds, double pacedRate = 0) {
  asio::io_context io;
  // Keeps run() from returning while no client has queued any work yet.
  auto guard = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < clientThreads; ++i) threads.emplace_back([&io] { io.run(); });
  Stats stats;
  // The total rate is shared out evenly: 1,000 clients at 20,000 messages/s get an interval of 50
  // ms each.
  if (pacedRate > 0)
    stats.interval = std::chrono::nanoseconds(static_cast<long long>(1e9 * clients / pacedRate));
  std::vector<std::shared_ptr<Client>> all;
  for (int i = 0; i < clients; ++i) all.push_back(std::make_shared<Client>(io, i, clients, echo, stats));
  for (auto& c : all) c->connect(port, [&stats] { stats.ready++; });
  // Waits at most 30 seconds for all clients; after that the run goes on with a warning.
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (stats.ready < clients && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (stats.ready < clients) std::fprintf(stderr, "only %d of %d clients ready\n", stats.ready.load(), clients);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Client i starts i/n of the way into the interval: with 50 ms and 1,000 clients, number 500
    // starts after 25 ms. Without pacing every offset is zero.
    auto offset = stats.interval * static_cast<long long>(i) / static_cast<long long>(all.size());
    asio::post(io, [c = all[i], offset] { c->start(offset); });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
  stats.measuring = true;
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stats.measuring = false;
  // Divides by the time that really passed, since sleep_for may sleep longer than asked.
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  Result r;
  r.rate = static_cast<double>(stats.delivered.load()) / elapsed;
  r.failed = stats.failed.load();
  // Shutdown goes in steps: sending stops, answers in flight get 200 ms, the clients merge their
  // latencies, and these merges get another 200 ms. Stopping io earlier would lose merges still
  // queued.
  stats.running = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto& c : all) asio::post(io, [c] { c->flush(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  guard.reset();
  // The clients' pending reads would keep run() going even without the guard, so io has to be
  // stopped explicitly.
  io.stop();
  for (auto& t : threads) t.join();
  // Read without the mutex, as all threads that could write to it have been joined.
  auto& v = stats.latenciesUs;
  std::sort(v.begin(), v.end());
  if (!v.empty()) {
    r.p50 = v[v.size() / 2];
    // With 1,000 sorted samples this takes index 990, and p50 takes index 500.
    r.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  }
  return r;
}

// Returns the number after the first match of name, or def when there is none. A name given last,
// without a value, is ignored, and atoi turns text that is not a number into 0.
int Arg(int argc, char** argv, const char* name, int def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return def;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = Arg(argc, argv, "--clients", 1000);
  const int serverThreads = Arg(argc, argv, "--server-threads", 4);
  const int clientThreads = Arg(argc, argv, "--client-threads", 4);
  // Parsed as an integer, so 2.5 is read as 2.
  const double seconds = Arg(argc, argv, "--seconds", 5);
  std::printf("clients %d, server threads %d, load generator threads %d, %.0f s windows\n", clients,
              serverThreads, clientThreads, seconds);

  torvan::push::ServerOptions o;
  o.port = "0";
  o.threads = static_cast<unsigned>(serverThreads);
  torvan::push::PushServer push(o);
  if (auto st = push.listen(); !st.ok()) {
    std::fprintf(stderr, "%s\n", st.error.c_str());
    return 1;
  }
  // run() gets a thread of its own so that main can drive the load; stop() and the join below end
  // it.
  std::thread pushThread([&push] { push.run(); });
  Result routed = Drive(push.port(), false, clients, clientThreads, seconds);
  std::printf("torvan-push routed:  %10.0f messages/s, delivery p50 %7.0f us, p99 %7.0f us (failed sends %lld)\n",
              routed.rate, routed.p50, routed.p99, routed.failed);
  // Latency under load rather than at saturation: both servers at 50% of the routed rate.
  const double paced = routed.rate / 2;
  Result routedPaced = Drive(push.port(), false, clients, clientThreads, seconds, paced);
  // The push server is gone before the echo server starts, so the two do not compete for the
  // processor.
  push.stop();
  pushThread.join();
  std::printf("  paced at %.0f/s:    %10.0f messages/s, delivery p50 %7.0f us, p99 %7.0f us\n", paced,
              routedPaced.rate, routedPaced.p50, routedPaced.p99);

  Result echoed, echoedPaced;
  {
    EchoServer echo(serverThreads);
    echoed = Drive(echo.port(), true, clients, clientThreads, seconds);
    // Paced at half the routed rate, not half the echo rate, so both servers are compared under
    // the same load.
    echoedPaced = Drive(echo.port(), true, clients, clientThreads, seconds, paced);
  }
  std::printf("bare Beast echo:     %10.0f echoes/s,   round trip p50 %7.0f us, p99 %7.0f us\n", echoed.rate,
              echoed.p50, echoed.p99);
  std::printf("  paced at %.0f/s:    %10.0f echoes/s,   round trip p50 %7.0f us, p99 %7.0f us\n", paced,
              echoedPaced.rate, echoedPaced.p50, echoedPaced.p99);
  // For example, 60,000 routed against 120,000 echoed prints 50%. An echo rate of zero prints 0%
  // instead of dividing by it.
  std::printf("ratio routed/echo:   %.0f%%\n", echoed.rate > 0 ? 100.0 * routed.rate / echoed.rate : 0.0);
  return 0;
}

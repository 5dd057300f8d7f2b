#pragma once
// The HTTP load generator the web benchmarks share: keep-alive connections on Beast, each sending
// its request bodies in turn, either as fast as the server answers or paced to a fixed rate. A
// paced request's latency counts from the time it was due to be sent, not from when it went out,
// so a server that falls behind is charged for the wait it caused (no coordinated omission).
// Also the process probes (resident memory, threads, descriptors) of /proc.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace torvan::bench {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct LoadShared {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> errors{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> measuring{false};
  bool recordLatency = false;
};

class LoadConnection : public std::enable_shared_from_this<LoadConnection> {
 public:
  LoadConnection(net::io_context& ioc, std::uint16_t port, std::string target,
                 std::vector<std::string> bodies, LoadShared& shared, Clock::duration interval,
                 Clock::duration offset)
      : stream_(ioc), timer_(ioc), port_(port), target_(std::move(target)), bodies_(std::move(bodies)),
        shared_(shared), interval_(interval), offset_(offset) {}

  void start() {
    stream_.socket().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_));
    stream_.socket().set_option(tcp::no_delay(true));
    // Paced connections start spread over one interval, so that the sends do not come in bursts.
    next_ = Clock::now() + offset_;
    schedule();
  }

  const std::vector<double>& latencies() const { return lat_; }

 private:
  void schedule() {
    if (shared_.stop) return;
    if (interval_.count() == 0) {
      due_ = Clock::now();
      return write();
    }
    due_ = next_;
    next_ += interval_;
    if (due_ <= Clock::now()) return write();
    timer_.expires_at(due_);
    timer_.async_wait([self = shared_from_this()](beast::error_code) { self->write(); });
  }

  void write() {
    if (shared_.stop) return;
    req_ = {beast::http::verb::post, target_, 11};
    req_.set(beast::http::field::host, "127.0.0.1");
    req_.set(beast::http::field::content_type, "application/json");
    req_.body() = bodies_[turn_++ % bodies_.size()];
    req_.prepare_payload();
    beast::http::async_write(stream_, req_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->fail();
      self->read();
    });
  }

  void read() {
    res_ = {};
    beast::http::async_read(stream_, buf_, res_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->fail();
      if (self->res_.result() != beast::http::status::ok) self->shared_.errors++;
      self->shared_.done++;
      if (self->shared_.recordLatency && self->shared_.measuring)
        self->lat_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - self->due_).count());
      self->schedule();
    });
  }

  void fail() { shared_.errors++; }

  beast::tcp_stream stream_;
  net::steady_timer timer_;
  std::uint16_t port_;
  std::string target_;
  std::vector<std::string> bodies_;
  LoadShared& shared_;
  Clock::duration interval_, offset_;
  Clock::time_point next_, due_;
  std::size_t turn_ = 0;
  beast::flat_buffer buf_;
  beast::http::request<beast::http::string_body> req_;
  beast::http::response<beast::http::string_body> res_;
  std::vector<double> lat_;
};

struct LoadResult {
  double rate = 0;
  double p50 = 0, p99 = 0;  // microseconds
  std::uint64_t errors = 0;
};

// POSTs to `target`: bodies[i] go to connection i % connections; targetRate 0: as fast as
// possible. One second of warm-up, then `seconds` measured.
inline LoadResult Drive(std::uint16_t port, const std::string& target, const std::vector<std::string>& bodies,
                        int connections, int threads, double seconds, double targetRate, bool latency) {
  net::io_context ioc;
  LoadShared shared;
  shared.recordLatency = latency;
  Clock::duration interval{0};
  if (targetRate > 0)
    interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(connections / targetRate));
  std::vector<std::shared_ptr<LoadConnection>> conns;
  for (int c = 0; c < connections; ++c) {
    std::vector<std::string> mine;
    for (std::size_t i = static_cast<std::size_t>(c); i < bodies.size(); i += static_cast<std::size_t>(connections))
      mine.push_back(bodies[i]);
    conns.push_back(std::make_shared<LoadConnection>(ioc, port, target, std::move(mine), shared, interval,
                                                     interval * c / connections));
  }
  for (auto& c : conns) c->start();
  std::vector<std::thread> ts;
  for (int i = 0; i < threads; ++i) ts.emplace_back([&] { ioc.run(); });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
  shared.measuring = true;
  const std::uint64_t d0 = shared.done;
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const std::uint64_t d1 = shared.done;
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  shared.measuring = false;
  shared.stop = true;
  ioc.stop();
  for (auto& t : ts) t.join();
  LoadResult r;
  r.rate = static_cast<double>(d1 - d0) / secs;
  r.errors = shared.errors;
  if (latency) {
    std::vector<double> all;
    for (auto& c : conns) all.insert(all.end(), c->latencies().begin(), c->latencies().end());
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
      r.p50 = all[all.size() / 2];
      r.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
  }
  return r;
}

// A GET on a connection of its own; the body ("" when the server did not answer 200).
inline std::string Get(std::uint16_t port, const std::string& target) {
  try {
    net::io_context ioc;
    beast::tcp_stream s(ioc);
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    beast::http::request<beast::http::string_body> req{beast::http::verb::get, target, 11};
    req.set(beast::http::field::host, "127.0.0.1");
    req.keep_alive(false);
    beast::http::write(s, req);
    beast::flat_buffer b;
    beast::http::response<beast::http::string_body> res;
    beast::http::read(s, b, res);
    return res.result() == beast::http::status::ok ? res.body() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

// The session id a boot page carries; empty when it carries none.
inline std::string SessionIdOf(const std::string& page) {
  static constexpr std::string_view kBoot = "Torvan.boot({\"s\":\"";
  auto p = page.find(kBoot);
  return p == std::string::npos ? std::string() : page.substr(p + kBoot.size(), 32);
}

inline std::string ClickBody(const std::string& sid, const std::string& control) {
  return "{\"s\":\"" + sid + "\",\"w\":\"w0\",\"c\":\"" + control + "\",\"e\":\"click\",\"p\":[],\"v\":{}}";
}

// Resident memory of a process in KiB ("self" for this one).
inline long RssKb(const std::string& pid = "self") {
  std::ifstream in("/proc/" + pid + "/statm");
  long pages = 0, rss = 0;
  in >> pages >> rss;
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// Entries of a folder of /proc ("task": threads, "fd": open descriptors).
inline long ProcEntries(const std::string& pid, const char* folder) {
  std::error_code ec;
  long n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + pid + "/" + folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

inline long Threads(const std::string& pid) { return ProcEntries(pid, "task"); }
inline long Descriptors(const std::string& pid) { return ProcEntries(pid, "fd"); }

}  // namespace torvan::bench

// bench_webui: measures the web UI layer on loopback against a minimal Beast server built from the
// same HTTP sources, in the same run:
//   1. no-op event round trips per second (web UI server vs. baseline, same threads/connections);
//   2. p99 latency with 1,000 active sessions driven at 70% of the measured maximum rate;
//   3. resident memory per idle session over 10,000 sessions, empty and with a 50-control window.
//
//   bench_webui [--seconds S] [--connections N] [--io-threads N] [--workers N] [--client-threads N]
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "webui/controls.h"
#include "webui/http_server.h"
#include "webui/session.h"
#include "webui/session_manager.h"
#include "webui/web_server.h"
#include "webui/window.h"

namespace {

using namespace torvan::webui;
namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
  int seconds = 5;
  int connections = 64;
  int ioThreads = 2;
  int workers = 2;
  int clientThreads = 2;
};

// One keep-alive connection that sends a fixed event body for each of its sessions in turn.
class LoadConnection : public std::enable_shared_from_this<LoadConnection> {
 public:
  struct Shared {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> errors{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> measuring{false};
    bool recordLatency = false;
  };

  LoadConnection(net::io_context& ioc, std::uint16_t port, std::vector<std::string> bodies,
                 Shared& shared, Clock::duration interval)
      : stream_(ioc), timer_(ioc), port_(port), bodies_(std::move(bodies)), shared_(shared),
        interval_(interval) {}

  void start() {
    stream_.socket().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_));
    stream_.socket().set_option(tcp::no_delay(true));
    next_ = Clock::now();
    send();
  }

  const std::vector<double>& latencies() const { return lat_; }

 private:
  void send() {
    if (shared_.stop) return;
    if (interval_.count() > 0) {
      next_ += interval_;
      const auto now = Clock::now();
      if (next_ > now) {
        timer_.expires_at(next_);
        timer_.async_wait([self = shared_from_this()](beast::error_code) { self->write(); });
        return;
      }
    }
    write();
  }

  void write() {
    if (shared_.stop) return;
    req_ = {beast::http::verb::post, "/x/event", 11};
    req_.set(beast::http::field::host, "127.0.0.1");
    req_.set(beast::http::field::content_type, "application/json");
    req_.body() = bodies_[turn_++ % bodies_.size()];
    req_.prepare_payload();
    sent_ = Clock::now();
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
        self->lat_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - self->sent_).count());
      self->send();
    });
  }

  void fail() { shared_.errors++; }

  beast::tcp_stream stream_;
  net::steady_timer timer_;
  std::uint16_t port_;
  std::vector<std::string> bodies_;
  Shared& shared_;
  Clock::duration interval_;
  Clock::time_point next_, sent_;
  std::size_t turn_ = 0;
  beast::flat_buffer buf_;
  beast::http::request<beast::http::string_body> req_;
  beast::http::response<beast::http::string_body> res_;
  std::vector<double> lat_;
};

struct RunResult {
  double rate = 0;
  double p50 = 0, p99 = 0;
  std::uint64_t errors = 0;
};

// bodies[i] go to connection i % connections. targetRate 0: as fast as possible.
RunResult Drive(std::uint16_t port, const std::vector<std::string>& bodies, int connections,
                int threads, int seconds, double targetRate, bool latency) {
  net::io_context ioc;
  LoadConnection::Shared shared;
  shared.recordLatency = latency;
  Clock::duration interval{0};
  if (targetRate > 0)
    interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(connections / targetRate));
  std::vector<std::shared_ptr<LoadConnection>> conns;
  for (int c = 0; c < connections; ++c) {
    std::vector<std::string> mine;
    for (std::size_t i = static_cast<std::size_t>(c); i < bodies.size(); i += static_cast<std::size_t>(connections))
      mine.push_back(bodies[i]);
    conns.push_back(std::make_shared<LoadConnection>(ioc, port, std::move(mine), shared, interval));
  }
  for (auto& c : conns) c->start();
  std::vector<std::thread> ts;
  for (int i = 0; i < threads; ++i) ts.emplace_back([&] { ioc.run(); });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
  shared.measuring = true;
  const std::uint64_t d0 = shared.done;
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::uint64_t d1 = shared.done;
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  shared.measuring = false;
  shared.stop = true;
  ioc.stop();
  for (auto& t : ts) t.join();
  RunResult r;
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

std::string EventBody(const std::string& sid, const std::string& control) {
  return "{\"s\":\"" + sid + "\",\"w\":\"w0\",\"c\":\"" + control + "\",\"e\":\"click\",\"p\":[],\"v\":{}}";
}

std::string Boot(std::uint16_t port) {
  net::io_context ioc;
  beast::tcp_stream s(ioc);
  s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  beast::http::request<beast::http::string_body> req{beast::http::verb::get, "/?HYDWID=bench", 11};
  req.set(beast::http::field::host, "127.0.0.1");
  beast::http::write(s, req);
  beast::flat_buffer b;
  beast::http::response<beast::http::string_body> res;
  beast::http::read(s, b, res);
  const std::string& page = res.body();
  auto p = page.find("Torvan.boot({\"s\":\"");
  return p == std::string::npos ? std::string() : page.substr(p + 18, 32);
}

long RssKb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, rss = 0;
  in >> pages >> rss;
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

void FiftyControls(WebSession& s) {
  Window& w = s.mainWindow();
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: { auto& c = w.create<TUniLabel>(); c.setName("Label" + n + "_1"); c.setCaption("Caption " + n); c.setBounds(10, i * 20, 100, 18); break; }
      case 1: { auto& c = w.create<TUniEdit>(); c.setName("Edit" + n + "_1"); c.setText("value " + n); c.setBounds(120, i * 20, 120, 22); break; }
      case 2: { auto& c = w.create<TUniButton>(); c.setName("Button" + n + "_1"); c.setCaption("Go " + n); c.on("click", [](EventArgs&) {}); break; }
      case 3: { auto& c = w.create<TUniCheckBox>(); c.setName("Check" + n + "_1"); c.setCaption("Option " + n); break; }
      default: { auto& c = w.create<TUniPanel>(); c.setName("Panel" + n + "_1"); c.setColor(0xC0C0C0); break; }
    }
  }
  s.takeReply();  // what the boot page would have carried
}

double MemoryPerSession(bool withControls, int count) {
  ServerConfig cfg;
  cfg.maxSessions = static_cast<std::size_t>(count) + 1;
  Hooks hooks;
  SessionManager m(cfg, hooks, nullptr);
  malloc_trim(0);
  const long before = RssKb();
  std::vector<std::shared_ptr<WebSession>> keep;
  keep.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto s = m.create(torvan::util::TextList{"HYDWID=bench"}, "127.0.0.1");
    if (withControls) FiftyControls(*s);
    else s->takeReply();
    keep.push_back(std::move(s));
  }
  const long after = RssKb();
  return static_cast<double>(after - before) * 1024.0 / count;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int v = std::stoi(argv[i + 1]);
    if (a == "--seconds") o.seconds = v;
    else if (a == "--connections") o.connections = v;
    else if (a == "--io-threads") o.ioThreads = v;
    else if (a == "--workers") o.workers = v;
    else if (a == "--client-threads") o.clientThreads = v;
  }
  std::printf("threads: web UI server I/O %d + workers %d, baseline %d, load generator %d; "
              "connections %d; %d s per run\n",
              o.ioThreads, o.workers, o.ioThreads + o.workers, o.clientThreads, o.connections, o.seconds);

  // Baseline: the same HTTP server code answering the same request inline.
  double baseRate = 0;
  HttpLimits limits;
  std::unique_ptr<HttpServer> basePtr;
  {
    basePtr = std::make_unique<HttpServer>([](HttpRequest&& req, const std::string&, Responder respond) {
      respond(HttpServer::MakeResponse(req, http::status::ok, "application/json; charset=utf-8", "{\"ops\":[]}"));
    }, limits);
    HttpServer& base = *basePtr;
    base.listen("127.0.0.1", 0);
    // As many server threads as the web UI server has (I/O + workers).
    base.run(o.ioThreads + o.workers);
    std::vector<std::string> bodies;
    for (int c = 0; c < o.connections; ++c) bodies.push_back(EventBody("00000000000000000000000000000000", "vx1"));
    auto r = Drive(base.port(), bodies, o.connections, o.clientThreads, o.seconds, 0, false);
    baseRate = r.rate;
    std::printf("baseline Beast server:      %10.0f requests/s (errors %llu)\n", r.rate,
                static_cast<unsigned long long>(r.errors));
  }

  ServerConfig cfg;
  cfg.bindAddress = "127.0.0.1";
  cfg.port = 0;
  cfg.ioThreads = o.ioThreads;
  cfg.workerThreads = o.workers;
  cfg.maxSessions = 20000;
  cfg.root = "/tmp";
  Hooks hooks;
  hooks.mainShown = [](WebSession& s) {
    auto& b = s.mainWindow().create<TUniButton>();
    b.setName("noop");
    b.on("click", [](EventArgs&) {});
  };
  WebServer server(cfg, hooks);
  server.start();
  std::vector<std::string> sids;
  for (int i = 0; i < 1000; ++i) sids.push_back(Boot(server.port()));

  double maxRate = 0;
  {
    std::vector<std::string> bodies;
    for (int c = 0; c < o.connections; ++c) bodies.push_back(EventBody(sids[static_cast<std::size_t>(c)], "vx1"));
    auto r = Drive(server.port(), bodies, o.connections, o.clientThreads, o.seconds, 0, false);
    maxRate = r.rate;
    std::printf("web UI no-op events:        %10.0f events/s   = %.0f%% of baseline (errors %llu)\n", r.rate,
                100.0 * r.rate / baseRate, static_cast<unsigned long long>(r.errors));
  }
  {
    // 1,000 active sessions spread over the connections, paced to 70% of the maximum rate.
    std::vector<std::string> bodies;
    for (const auto& sid : sids) bodies.push_back(EventBody(sid, "vx1"));
    const double target = 0.7 * maxRate;
    auto r = Drive(server.port(), bodies, o.connections, o.clientThreads, o.seconds, target, true);
    std::printf("1,000 sessions at 70%% of max (%.0f/s target): %.0f events/s, p50 %.0f us, p99 %.0f us (errors %llu)\n",
                target, r.rate, r.p50, r.p99, static_cast<unsigned long long>(r.errors));
  }
  server.stop();
  {
    // The baseline at the same paced rate and connections, for comparison.
    std::vector<std::string> bodies;
    for (int c = 0; c < 1000; ++c) bodies.push_back(EventBody("00000000000000000000000000000000", "vx1"));
    auto r = Drive(basePtr->port(), bodies, o.connections, o.clientThreads, o.seconds, 0.7 * maxRate, true);
    std::printf("baseline at the same rate:  %.0f requests/s, p50 %.0f us, p99 %.0f us\n", r.rate, r.p50, r.p99);
  }
  basePtr->stop();

  const double empty = MemoryPerSession(false, 10000);
  const double full = MemoryPerSession(true, 10000);
  std::printf("resident memory per idle session (10,000 sessions): empty %.0f bytes, 50 controls %.0f bytes\n",
              empty, full);
  return 0;
}

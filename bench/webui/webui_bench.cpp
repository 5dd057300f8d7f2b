// bench_webui: measures the web UI layer on loopback against a minimal Beast server built from the
// same HTTP sources, in the same run:
//   1. no-op event round trips per second (web UI server vs. baseline, same threads/connections);
//   2. p99 latency with 1,000 active sessions driven at 70% of the maximum rate they reach, timed
//      from each event's due time;
//   3. resident memory per idle session over 10,000 sessions, empty and with a 50-control window.
//
//   bench_webui [--seconds S] [--connections N] [--io-threads N] [--client-threads N]
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/http_load.h"
#include "webui/controls.h"
#include "webui/http_server.h"
#include "webui/session.h"
#include "webui/session_manager.h"
#include "webui/web_server.h"
#include "webui/window.h"

namespace {

using namespace torvan::webui;
using namespace torvan::bench;

// The server side defaults to the configuration the runtime ships.
struct Options {
  int seconds = 5;
  int connections = 64;
  int ioThreads = ServerConfig{}.ioThreads;
  int clientThreads = 2;
};

std::string Boot(std::uint16_t port) { return SessionIdOf(Get(port, "/?HYDWID=bench")); }

std::string EventBody(const std::string& sid, const std::string& control) { return ClickBody(sid, control); }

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
    else if (a == "--client-threads") o.clientThreads = v;
  }
  std::printf("threads: web UI server I/O %d (events run on them), baseline %d, load generator %d; "
              "connections %d; %d s per run\n",
              o.ioThreads, o.ioThreads, o.clientThreads, o.connections, o.seconds);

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
    // As many server threads as the web UI server has.
    base.run(o.ioThreads);
    std::vector<std::string> bodies;
    for (int c = 0; c < o.connections; ++c) bodies.push_back(EventBody("00000000000000000000000000000000", "vx1"));
    auto r = Drive(base.port(), "/x/event", bodies, o.connections, o.clientThreads, o.seconds, 0, false);
    baseRate = r.rate;
    std::printf("baseline Beast server:      %10.0f requests/s (errors %llu)\n", r.rate,
                static_cast<unsigned long long>(r.errors));
  }

  ServerConfig cfg;
  cfg.bindAddress = "127.0.0.1";
  cfg.port = 0;
  cfg.ioThreads = o.ioThreads;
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
    auto r = Drive(server.port(), "/x/event", bodies, o.connections, o.clientThreads, o.seconds, 0, false);
    maxRate = r.rate;
    std::printf("web UI no-op events:        %10.0f events/s   = %.0f%% of baseline (errors %llu)\n", r.rate,
                100.0 * r.rate / baseRate, static_cast<unsigned long long>(r.errors));
  }
  {
    // 1,000 active sessions spread over the connections, paced to 70% of the maximum rate that
    // these sessions reach (measured first, in the same minute).
    std::vector<std::string> bodies;
    for (const auto& sid : sids) bodies.push_back(EventBody(sid, "vx1"));
    maxRate = Drive(server.port(), "/x/event", bodies, o.connections, o.clientThreads, o.seconds, 0, false).rate;
    const double target = 0.7 * maxRate;
    auto r = Drive(server.port(), "/x/event", bodies, o.connections, o.clientThreads, o.seconds, target, true);
    std::printf("1,000 sessions at 70%% of their max %.0f/s (%.0f/s target): %.0f events/s, p50 %.0f us, p99 %.0f us (errors %llu)\n",
                maxRate, target, r.rate, r.p50, r.p99, static_cast<unsigned long long>(r.errors));
  }
  server.stop();
  {
    // The baseline at the same paced rate and connections, for comparison.
    std::vector<std::string> bodies;
    for (int c = 0; c < 1000; ++c) bodies.push_back(EventBody("00000000000000000000000000000000", "vx1"));
    auto r = Drive(basePtr->port(), "/x/event", bodies, o.connections, o.clientThreads, o.seconds, 0.7 * maxRate, true);
    std::printf("baseline at the same rate:  %.0f requests/s, p50 %.0f us, p99 %.0f us\n", r.rate, r.p50, r.p99);
  }
  basePtr->stop();

  const double empty = MemoryPerSession(false, 10000);
  const double full = MemoryPerSession(true, 10000);
  std::printf("resident memory per idle session (10,000 sessions): empty %.0f bytes, 50 controls %.0f bytes\n",
              empty, full);
  return 0;
}

// bench_runtime: the whole runtime as users meet it. The demo (demo/run: data server, directory,
// runtime and the stand-ins, in their shipped configuration) serves its start page with one button
// added whose 10-line script changes 3 controls; measured in one run, beside a bare Beast server
// with as many threads as the runtime's I/O threads:
//   1. typical events per second (64 sessions on 64 connections, as fast as they are answered);
//   2. p50/p99 latency with 1,000 sessions paced to 70% of the rate they reach, from each event's
//      due time;
//   3. resident memory, threads and descriptors per idle session of the start page, runtime and
//      data server, over 1,000 and then 10,000 sessions.
//
//   bench_runtime [--seconds S] [--connections N] [--client-threads N] [--idle N]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/http_load.h"
#include "support/browser_session.h"
#include "unit/data/test_process.h"
#include "webui/config.h"
#include "webui/http_server.h"

namespace {

using namespace torvan::bench;
namespace fs = std::filesystem;
namespace webui = torvan::webui;

struct Options {
  double seconds = 5;
  int connections = 64;
  int clientThreads = 2;
  int idle = 10000;
};

// The typical event: ten lines; three change a control on every click, reading three others.
constexpr const char* kBenchControl = R"(<Control_Home_Bench>
Start=16<c>600<c>9<c>358<c>40<c><c>Bench<c><c><c><c><c><c><c><c><c><c>微软雅黑<c>12<c>16777215<c><c>16742166<c><c><c><c><c>Home_Banner<c><c>
ExecLogical=OnlyLogical
ExecLogical.SQLString1=Calculated(@Home_ProductCount+1;Home_ProductCount;0)
ExecLogical.SQLString2=GoToLogical(3)
ExecLogical.SQLString3=Calculated(@Home_CustomerCount+@Home_OrderCount;Home_CustomerCount;0)
ExecLogical.SQLString4=GoToLogical(5)
ExecLogical.SQLString5=GetRadomNum(6;Home_Date;0;0)
ExecLogical.SQLString6=GoToLogical(7)
ExecLogical.SQLString7=SetControlFontColor(Home_Footer;10392975)
ExecLogical.SQLString8=GoToLogical(9)
ExecLogical.SQLString9=GoToLogical(10)
ExecLogical.SQLString10=SetControlFontColor(Home_Section;2695967)
</Control_Home_Bench>
)";

// Ends the measurement; main still stops the demo.
[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// The demo application with the bench button on its start page.
void WriteBenchApplication(const fs::path& to) {
  fs::copy(fs::path(TORVAN_SOURCE_DIR) / "demo" / "app", to, fs::copy_options::recursive);
  const fs::path page = to / "pages" / "MainPage.txt";
  std::ifstream in(page);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  const auto controlsEnd = s.find("</Controls>");
  if (controlsEnd == std::string::npos) Fail("the start page has no control list");
  s.insert(controlsEnd, "Home_Bench=Control\n");
  s += kBenchControl;
  std::ofstream(page, std::ios::trunc) << s;
}

// The pid of the child of `parent` whose command is `name`; empty when there is none.
std::vector<std::string> ChildrenNamed(const std::string& parent, const std::string& name) {
  std::vector<std::string> pids;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string pid, comm, state, ppid;
    if (!(stat >> pid >> comm >> state >> ppid)) continue;
    if (ppid == parent && comm == "(" + name.substr(0, 15) + ")") pids.push_back(pid);
  }
  return pids;
}

std::string ChildNamed(const std::string& parent, const std::string& name) {
  auto pids = ChildrenNamed(parent, name);
  return pids.empty() ? std::string() : pids.front();
}

// A program with the worker processes it started under the same name (the data server's
// supervisor and its workers): the figures are the sums, and the most threads of one process.
struct Process {
  std::string pid, name;
  long rssKb = 0, threads = 0, fds = 0, mostThreads = 0, processes = 0;
  void sample() {
    std::vector<std::string> all = ChildrenNamed(pid, name);
    all.insert(all.begin(), pid);
    rssKb = threads = fds = mostThreads = 0;
    for (const auto& p : all) {
      rssKb += RssKb(p);
      const long t = Threads(p);
      threads += t;
      mostThreads = std::max(mostThreads, t);
      fds += Descriptors(p);
    }
    processes = static_cast<long>(all.size());
  }
  // Samples until the figures hold still for 1.5 s (at most 10 s): a worker also grows at its
  // first publishing of figures, a second after it started.
  void settle() {
    sample();
    for (int i = 0, still = 0; i < 20 && still < 3; ++i) {
      const long before = rssKb, count = processes;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      sample();
      still = processes == count && std::labs(rssKb - before) < 64 ? still + 1 : 0;
    }
  }
};

// The client id of the control whose name starts with `prefix` in a session's ops; "" if none.
std::string ControlId(const nlohmann::json& ops, const std::string& prefix) {
  for (const auto& op : ops)
    if (op.value("op", "") == "create" && op.contains("p") && op["p"].value("name", "").rfind(prefix, 0) == 0)
      return op.value("id", "");
  return {};
}

// The soft limit of open files of a process; 0 when unknown.
long DescriptorLimit(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/limits");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Max open files", 0) == 0) return std::atol(line.c_str() + 14);
  return 0;
}

struct Opened {
  std::string session, button;  // the session's id and its bench button's client id
  bool started() const { return !button.empty(); }  // it shows the start page
};

// Opens `count` sessions of the start page as a browser does (boot page, screen size, the start
// requests the page asks for); the sessions that did not end.
// Stops early, before the runtime runs out of descriptors (it would then stop accepting).
std::vector<Opened> OpenSessions(int port, int count, int threads, const std::string& runtimePid, bool* limited) {
  const long fdLimit = DescriptorLimit(runtimePid);
  std::atomic<int> next{0};
  std::mutex m;
  std::vector<Opened> ids;
  std::vector<std::thread> ts;
  for (int t = 0; t < threads; ++t) {
    ts.emplace_back([&] {
      while (next++ < count) {
        if (fdLimit > 0 && Descriptors(runtimePid) > fdLimit - 64) {
          *limited = true;
          break;
        }
        try {
          torvan::testing::BrowserSession b(port, "HYDWID=demo");
          b.reportScreen(390, 844);
          b.follow();
          if (b.ended()) continue;
          Opened opened{b.id(), ControlId(b.history(), "Home_Bench")};
          std::lock_guard lock(m);
          ids.push_back(std::move(opened));
        } catch (const std::exception&) {
        }
      }
    });
  }
  for (auto& t : ts) t.join();
  return ids;
}

void Measure(const Options& o, torvan::testing::ChildProcess& demo);

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines as they come, also into a file
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seconds") o.seconds = std::atof(argv[i + 1]);
    else if (a == "--connections") o.connections = std::atoi(argv[i + 1]);
    else if (a == "--client-threads") o.clientThreads = std::atoi(argv[i + 1]);
    else if (a == "--idle") o.idle = std::atoi(argv[i + 1]);
  }
  // 10,000 sessions need more descriptors than a shell's default; the children inherit the limit.
  rlimit fl{};
  if (getrlimit(RLIMIT_NOFILE, &fl) == 0) {
    fl.rlim_cur = fl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &fl);
  }

  torvan::testing::TempDir work;
  WriteBenchApplication(work.path() / "app");
  setenv("TORVAN_DEMO_WORK", (work.path() / "run").c_str(), 1);
  setenv("TORVAN_DEMO_APP", (work.path() / "app").c_str(), 1);
  // TORVAN_BENCH_RUNTIME_CONFIG: more Config.ini lines of the runtime, for trying other settings.
  std::string extra = "MMaxSessions=" + std::to_string(o.idle + 2000);
  if (const char* more = std::getenv("TORVAN_BENCH_RUNTIME_CONFIG")) extra += std::string("\n") + more;
  setenv("TORVAN_DEMO_CONFIG", extra.c_str(), 1);
  for (const char* v : {"TORVAN_DEMO_HTTP_PORT", "TORVAN_DEMO_DATA_PORT", "TORVAN_DEMO_DIRECTORY_PORT",
                        "TORVAN_DEMO_MAP_PORT", "TORVAN_DEMO_ECHO_PORT", "TORVAN_DEMO_PUSH_PORT"})
    setenv(v, "0", 1);
  torvan::testing::ChildProcess demo({TORVAN_SOURCE_DIR "/demo/run", TORVAN_BUILD_DIR}, true);
  try {
    Measure(o, demo);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_runtime: %s\n", e.what());
    demo.terminate(std::chrono::seconds(20));  // demo/run stops what it started
    return 1;
  }
  demo.terminate(std::chrono::seconds(20));
  return 0;
}

namespace {
void Measure(const Options& o, torvan::testing::ChildProcess& demo) {
  const std::string line = demo.waitForLine("  runtime ", std::chrono::seconds(120));
  const auto colon = line.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  if (port <= 0) Fail("the demo did not start: " + demo.drain(std::chrono::seconds(1)));
  const std::uint16_t rport = static_cast<std::uint16_t>(port);
  // demo/run, the only child of this program, is the parent of every program it starts.
  std::string demoPid;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string pid, comm, state, ppid;
    if ((stat >> pid >> comm >> state >> ppid) && ppid == std::to_string(getpid())) demoPid = pid;
  }
  Process runtime{ChildNamed(demoPid, "torvan-runtime"), "torvan-runtime"},
      data{ChildNamed(demoPid, "torvan-dataserver"), "torvan-dataserver"};
  if (runtime.pid.empty() || data.pid.empty()) Fail("cannot find the runtime and data server processes");
  const int ioThreads = webui::ServerConfig{}.ioThreads;

  // Baseline: a bare Beast server of the same HTTP sources, answering inline.
  webui::HttpServer base(
      [](webui::HttpRequest&& req, const std::string&, webui::Responder respond) {
        respond(webui::HttpServer::MakeResponse(req, webui::http::status::ok,
                                                "application/json; charset=utf-8", "{\"ops\":[]}"));
      },
      webui::HttpLimits{});
  if (!base.listen("127.0.0.1", 0)) Fail("the baseline cannot listen");
  base.run(ioThreads);

  // Memory first, on a runtime that served nothing else yet: 1,000 sessions, then up to o.idle.
  // The data server's workers may still be starting: the baseline waits until they have settled.
  runtime.sample();
  data.settle();
  const Process runtime0 = runtime, data0 = data;
  std::printf("at start: runtime %ld KiB, %ld threads, %ld fds; data server %ld KiB, %ld threads (at most %ld in one"
              " of its %ld processes), %ld fds\n",
              runtime.rssKb, runtime.threads, runtime.fds, data.rssKb, data.threads, data.mostThreads, data.processes,
              data.fds);
  std::vector<Opened> sids;  // the sessions that show the start page
  int open = 0, started = 0;
  for (int target : {1000, o.idle}) {
    if (target <= open) continue;
    bool limited = false;
    for (auto& one : OpenSessions(port, target - open, 8, runtime.pid, &limited)) {
      ++open;
      if (!one.started()) continue;
      ++started;
      if (sids.size() < 1000) sids.push_back(std::move(one));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    runtime.sample();
    data.sample();
    const double n = std::max(1, open);
    const double rt = (runtime.rssKb - runtime0.rssKb) * 1024.0 / n, ds = (data.rssKb - data0.rssKb) * 1024.0 / n;
    std::printf("%d idle sessions asked for, %d held, %d of them show the start page: per session runtime %.0f B"
                " + data server %.0f B = %.1f KB (goal <= 20 KB); threads %ld + %ld (at most %ld in one process; %.3f per"
                " session); fds %ld + %ld (%.3f per session)\n",
                target, open, started, rt, ds, (rt + ds) / 1024.0, runtime.threads, data.threads,
                std::max(runtime.threads, data.mostThreads),
                (runtime.threads - runtime0.threads + data.threads - data0.threads) / n, runtime.fds, data.fds,
                (runtime.fds - runtime0.fds + data.fds - data0.fds) / n);
    if (limited) {
      std::printf("stopped opening sessions at %d: the runtime is at its descriptor limit (%ld)\n", open,
                  DescriptorLimit(runtime.pid));
      break;
    }
  }
  if (sids.size() < static_cast<std::size_t>(o.connections))
    Fail("only " + std::to_string(sids.size()) + " sessions show the start page");
  if (sids.size() < 1000)
    std::printf("the latency run below has %zu sessions, not 1,000: no more showed the start page\n", sids.size());

  std::vector<std::string> busy;
  for (int c = 0; c < o.connections; ++c) busy.push_back(ClickBody(sids[static_cast<std::size_t>(c)].session, sids[static_cast<std::size_t>(c)].button));
  std::vector<std::string> noop;
  for (int c = 0; c < o.connections; ++c) noop.push_back(ClickBody("00000000000000000000000000000000", "vx1"));

  const auto b = Drive(base.port(), "/x/event", noop, o.connections, o.clientThreads, o.seconds, 0, false);
  const auto t = Drive(rport, "/x/event", busy, o.connections, o.clientThreads, o.seconds, 0, false);
  std::printf("bare Beast (%d threads): %.0f req/s; typical event through the runtime: %.0f events/s "
              "(errors %llu) = %.2f of the baseline (goal >= 0.30)\n",
              ioThreads, b.rate, t.rate, static_cast<unsigned long long>(t.errors), t.rate / b.rate);

  std::vector<std::string> many;
  for (const auto& sid : sids) many.push_back(ClickBody(sid.session, sid.button));
  // Paced to 70% of the rate these sessions reach, measured first in the same minute.
  const double most = Drive(rport, "/x/event", many, o.connections, o.clientThreads, o.seconds, 0, false).rate;
  const double paced = 0.7 * most;
  const auto p = Drive(rport, "/x/event", many, o.connections, o.clientThreads, o.seconds, paced, true);
  const auto pb = Drive(base.port(), "/x/event", many, o.connections, o.clientThreads, o.seconds, paced, true);
  std::printf("%zu sessions (at most %.0f events/s) paced at %.0f/s (70%%): runtime %.0f events/s, p50 %.2f ms, p99 %.2f ms "
              "(goal <= 2 ms, errors %llu); bare Beast same rate p50 %.2f ms, p99 %.2f ms\n",
              sids.size(), most, paced, p.rate, p.p50 / 1000, p.p99 / 1000, static_cast<unsigned long long>(p.errors),
              pb.p50 / 1000, pb.p99 / 1000);
  runtime.sample();
  std::printf("runtime after the load: %ld threads, %ld fds\n", runtime.threads, runtime.fds);
  base.stop();
}
}  // namespace

// The real torvan-dataserver with several worker processes: connections spread over the workers,
// one connection cap for all of them, a worker that dies is replaced, a stop ends every worker,
// and /metrics adds up the workers' figures.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/exposition.h"
#include "unit/dataserver/raw_client.h"

namespace torvan::dataserver {
namespace {

using testing::ChildProcess;
using testing::Echo;
using testing::RawClient;
using testing::RunProgram;
using testing::TempDir;
namespace wire = data::wire;

// The value of `name=` in a log line (0 when absent).
int FieldOf(const std::string& line, const std::string& name) {
  auto at = line.find(" " + name + "=");
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + name.size() + 2);
}

// The port of the "address=HOST:PORT" of a log line (0 when absent).
int PortOf(const std::string& line) {
  auto at = line.find("address=");
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + line.find(':', at) + 1);
}

struct Server {
  TempDir dir;
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  std::map<int, int> workers;  // index → pid
  std::string metrics;         // the "metrics.serving" line, when asked for

  explicit Server(int processes, std::vector<std::string> extra = {}) {
    auto added = RunProgram({testing::kDataServerBin, "adduser", "--data", dir.str(), "TORVAN_demo", "demo", "secret"});
    if (added.status != 0) throw std::runtime_error(added.output);
    std::vector<std::string> argv = {testing::kDataServerBin, "serve", "--listen", "127.0.0.1:0", "--data", dir.str(),
                                     "--processes", std::to_string(processes), "--threads", "2"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process = std::make_unique<ChildProcess>(argv);
    for (const auto& e : extra)
      if (e == "--metrics-listen") metrics = process->waitForLine("metrics.serving");
    std::string listening = process->waitForLine("listening");
    EXPECT_NE(listening.find("processes=" + std::to_string(processes)), std::string::npos) << listening;
    port = PortOf(listening);
    for (int i = 0; i < processes; ++i) waitForWorker();
  }
  // The next "worker.started" line: its index and pid.
  std::pair<int, int> waitForWorker() {
    std::string line = process->waitForLine("worker.started");
    EXPECT_FALSE(line.empty()) << process->drain(std::chrono::milliseconds(200));
    workers[FieldOf(line, "worker")] = FieldOf(line, "pid");
    return {FieldOf(line, "worker"), FieldOf(line, "pid")};
  }
};

// Established connections on `port` whose server end belongs to process `pid`.
int ConnectionsOf(int pid, int port) {
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    auto target = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::set<std::string> ends;
  std::ifstream in("/proc/net/tcp");
  std::string text;
  std::getline(in, text);
  while (std::getline(in, text)) {
    std::istringstream f(text);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "01" && inodes.count(inode) && std::stoi(local.substr(local.find(':') + 1), nullptr, 16) == port)
      ends.insert(remote);
  }
  return static_cast<int>(ends.size());
}

// How many workers serve at least one connection now.
int BusyWorkers(const Server& s) {
  int busy = 0;
  for (const auto& [index, pid] : s.workers) busy += ConnectionsOf(pid, s.port) > 0;
  return busy;
}

// The text a call of "select N" answers on `c`, or why not.
std::string Ask(RawClient& c, std::uint32_t id, const std::string& sql) {
  c.send(wire::encode(Echo(id, sql)));
  auto reply = c.receive();
  if (!reply) return "(closed)";
  if (auto* r = std::get_if<wire::Result>(&*reply)) return r->value.asText();
  if (auto* e = std::get_if<wire::Error>(&*reply)) return "(error) " + e->message;
  return "(other frame)";
}

// A new connection is answered with the busy frame (and closed) before it sends anything.
bool Refused(int port) {
  RawClient c(port);
  auto reply = c.receive();
  auto* e = reply ? std::get_if<wire::Error>(&*reply) : nullptr;
  return e && e->message == "the data server is busy (too many connections)";
}

TEST(DataServerProcesses, ManyConnectionsFromSeveralThreadsAreAnsweredBySeveralWorkers) {
  Server s(3);
  ASSERT_GT(s.port, 0);
  ASSERT_EQ(s.workers.size(), 3u);
  constexpr int kThreads = 6, kEach = 8;
  std::mutex m;
  std::vector<std::unique_ptr<RawClient>> open;
  std::vector<std::string> wrong;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::unique_ptr<RawClient>> mine;
      for (int i = 0; i < kEach; ++i) mine.push_back(std::make_unique<RawClient>(s.port));
      for (int i = 0; i < kEach; ++i) {
        const int n = t * 100 + i;
        std::string answer = Ask(*mine[i], static_cast<std::uint32_t>(i + 1), "select " + std::to_string(n) + "*2");
        std::lock_guard lock(m);
        if (answer != std::to_string(n * 2)) wrong.push_back(std::to_string(n) + ": " + answer);
      }
      std::lock_guard lock(m);
      for (auto& c : mine) open.push_back(std::move(c));
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(wrong.empty()) << wrong.front();
  // All connections are still open: a burst spreads over every worker.
  EXPECT_EQ(BusyWorkers(s), 3);
  // Workers go by the program's name in ps and top.
  for (const auto& [index, pid] : s.workers) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "torvan-dataserv") << "worker " << index;
  }
  EXPECT_EQ(s.process->terminate(), 0);
}

TEST(DataServerProcesses, TheConnectionCapHoldsForAllWorkersTogether) {
  Server s(3, {"--max-connections", "4"});
  std::vector<std::unique_ptr<RawClient>> in;
  for (int i = 0; i < 4; ++i) {
    in.push_back(std::make_unique<RawClient>(s.port));
    ASSERT_EQ(Ask(*in.back(), 1, "select " + std::to_string(i)), std::to_string(i));
  }
  EXPECT_TRUE(Refused(s.port));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Ask(*in[i], 2, "select 'still " + std::to_string(i) + "'"), "still " + std::to_string(i));

  // A place given back by one worker is taken in whichever worker accepts next.
  in.pop_back();
  std::string answer;
  for (int attempt = 0; attempt < 50 && answer != "again"; ++attempt) {
    RawClient next(s.port);
    answer = Ask(next, 1, "select 'again'");
    if (answer != "again") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answer, "again");
  EXPECT_EQ(s.process->terminate(), 0);
}

TEST(DataServerProcesses, AKilledWorkerIsReplacedAndAStopEndsEveryWorker) {
  Server s(2, {"--max-connections", "4"});
  ASSERT_EQ(s.workers.size(), 2u);
  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < 4; ++i) {
    open.push_back(std::make_unique<RawClient>(s.port));
    ASSERT_EQ(Ask(*open.back(), 1, "select 1"), "1");
  }
  // The worker holding the most of the four holds at least two.
  int victimIndex = 0;
  for (const auto& [i, pid] : s.workers)
    if (ConnectionsOf(pid, s.port) > ConnectionsOf(s.workers[victimIndex], s.port)) victimIndex = i;
  const int victim = s.workers[victimIndex];
  const int lost = ConnectionsOf(victim, s.port);
  ASSERT_GE(lost, 2);
  ASSERT_EQ(::kill(victim, SIGKILL), 0);
  std::string exited = s.process->waitForLine("worker.exited");
  EXPECT_NE(exited.find("worker=" + std::to_string(victimIndex)), std::string::npos) << exited;
  EXPECT_NE(exited.find("signal 9"), std::string::npos) << exited;
  auto [index, pid] = s.waitForWorker();
  EXPECT_EQ(index, victimIndex);
  EXPECT_NE(pid, victim);

  // The places the dead worker held are free again, and the cap still holds.
  for (int i = 0; i < lost; ++i) {
    open.push_back(std::make_unique<RawClient>(s.port));
    EXPECT_EQ(Ask(*open.back(), 1, "select " + std::to_string(i)), std::to_string(i));
  }
  EXPECT_TRUE(Refused(s.port));
  open.clear();

  EXPECT_EQ(s.process->terminate(), 0);
  EXPECT_NE(s.process->drain().find(" stopped"), std::string::npos);
  for (const auto& [i, p] : s.workers) {
    EXPECT_EQ(::kill(p, 0), -1) << "worker " << i << " is still running";
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST(DataServerProcesses, AUsedPortIsRefusedAsWithOneProcess) {
  Server s(2);
  const std::string where = "127.0.0.1:" + std::to_string(s.port);
  for (const char* processes : {"1", "3"}) {
    auto r = RunProgram({testing::kDataServerBin, "serve", "--listen", where, "--data", s.dir.str(), "--processes", processes});
    EXPECT_EQ(r.status, 1) << processes;
    EXPECT_NE(r.output.find("torvan-dataserver: cannot listen on " + where + ": address already in use\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("worker.started"), std::string::npos) << r.output;
  }
}

TEST(DataServerProcesses, MetricsAddUpTheFiguresOfEveryWorker) {
  Server s(2, {"--metrics-listen", "127.0.0.1:0"});
  const int port = PortOf(s.metrics);
  ASSERT_GT(port, 0) << s.metrics;
  // Connections until both workers hold some (the kernel decides which worker accepts).
  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < 8; ++i) open.push_back(std::make_unique<RawClient>(s.port));
  for (auto& c : open) ASSERT_EQ(Ask(*c, 1, "select 1"), "1");
  while (BusyWorkers(s) < 2 && open.size() < 100) {
    open.push_back(std::make_unique<RawClient>(s.port));
    ASSERT_EQ(Ask(*open.back(), 1, "select 1"), "1");
  }
  ASSERT_EQ(BusyWorkers(s), 2) << "every worker must have served some of the calls";
  const double kCalls = static_cast<double>(open.size());
  const std::string series = "torvan_remote_call_latency_seconds_count{app=\"TORVAN_demo\"}";
  double counted = 0;
  std::string body;
  for (int attempt = 0; attempt < 100 && counted != kCalls; ++attempt) {
    body = testing::HttpCall(port, "GET", "/metrics").body;
    auto figures = testing::ParseExposition(body);
    counted = figures.count(series) ? figures[series] : 0;
    if (counted != kCalls) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(counted, kCalls) << body;
  // The families' comment lines come once.
  std::istringstream lines(body);
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# ", 0) == 0) {
      EXPECT_TRUE(seen.insert(line).second) << line;
    }
  }
  EXPECT_EQ(testing::HttpCall(port, "GET", "/healthz").status, 200u);
  EXPECT_EQ(s.process->terminate(), 0);
}

}  // namespace
}  // namespace torvan::dataserver

#pragma once
// A real torvan-dataserver on a free loopback port with the user "bench" of database
// "TORVAN_bench", and a session connected to it: what the benchmarks against the data server share.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/data_module.h"
#include "unit/data/test_process.h"
#include "util/connect_string.h"

namespace torvan::bench {

// The seconds per measured side from the first argument, 2 when absent or not positive.
inline double SecondsArg(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  return seconds > 0 ? seconds : 2.0;
}

// Calls `once(i)` until `seconds` have passed; calls per second.
template <class F>
double Rate(double seconds, F once) {
  using Clock = std::chrono::steady_clock;
  long n = 0;
  auto start = Clock::now();
  auto until = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    for (int k = 0; k < 50; ++k) once(n++);
  }
  return n / std::chrono::duration<double>(Clock::now() - start).count();
}

// Exits the benchmark with the reason when the server does not start or take the session.
struct BenchDataServer {
  testing::TempDir dir;  // the data server's folder; the database file is TORVAN_bench.sqlite3
  std::unique_ptr<testing::ChildProcess> server;
  data::SessionIdentity id{"bench", "bench_Mobile",
                           util::BuildConnectString("pw", "bench", "TORVAN_bench", "127.0.0.1", "", "MSSQL")};
  data::DataModule dm{id};

  // `extra`: more options for "serve".
  explicit BenchDataServer(std::vector<std::string> extra = {}) {
    auto add = testing::RunProgram({TORVAN_DATASERVER_BIN, "adduser", "--data", dir.str(), "TORVAN_bench", "bench", "pw"});
    if (add.status != 0) Fail("adduser failed: " + add.output);
    std::vector<std::string> argv{TORVAN_DATASERVER_BIN, "serve", "--listen", "127.0.0.1:0", "--data", dir.str()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    server = std::make_unique<testing::ChildProcess>(argv);
    const int port = server->waitForPort();
    if (port <= 0) Fail("the data server did not start");
    std::string why;
    if (!dm.ConnectDataBase(why, "127.0.0.1", std::to_string(port), 2)) Fail("connect failed: " + why);
  }
  ~BenchDataServer() {
    dm.SQLConnection1.close();
    if (server) server->terminate();
  }

 private:
  [[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    if (server) server->terminate();
    std::exit(1);
  }
};

}  // namespace torvan::bench

#pragma once
// Starts a real torvan-dataserver on a free loopback port with one database and account.

#include <memory>
#include <string>

#include "unit/data/test_process.h"
#include "util/connect_string.h"

namespace torvan::testing {

#ifndef TORVAN_DATASERVER_BIN
#error "TORVAN_DATASERVER_BIN must name the torvan-dataserver program"
#endif

inline constexpr const char* kDataServerBin = TORVAN_DATASERVER_BIN;

struct DataServerProcess {
  TempDir dir;
  std::unique_ptr<ChildProcess> process;
  int port = 0;

  // Records `database`/`user`/`password` and starts serving; extra options go to `serve`.
  explicit DataServerProcess(const std::string& database = "TORVAN_demo", const std::string& user = "demo",
                             const std::string& password = "secret", std::vector<std::string> extra = {}) {
    auto r = RunProgram({kDataServerBin, "adduser", "--data", dir.str(), database, user, password});
    if (r.status != 0) throw std::runtime_error("adduser failed: " + r.output);
    std::vector<std::string> argv = {kDataServerBin, "serve", "--listen", "127.0.0.1:0", "--data", dir.str()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process = std::make_unique<ChildProcess>(argv);
    port = process->waitForPort();
    if (port <= 0) throw std::runtime_error("the data server did not start: " + process->drain(std::chrono::seconds(1)));
  }

  static std::string ConnectString(const std::string& password = "secret", const std::string& user = "demo",
                                   const std::string& database = "TORVAN_demo") {
    return util::BuildConnectString(password, user, database, "127.0.0.1", "", "MSSQL");
  }
};

}  // namespace torvan::testing

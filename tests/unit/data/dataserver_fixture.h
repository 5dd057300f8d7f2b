#pragma once
// Starts a real torvan-dataserver on a free loopback port with one database and account, on the
// backend the environment names (see TestBackendOptions).

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "unit/data/test_process.h"
#include "util/connect_string.h"

namespace torvan::testing {

#ifndef TORVAN_DATASERVER_BIN
#error "TORVAN_DATASERVER_BIN must name the torvan-dataserver program"
#endif

inline constexpr const char* kDataServerBin = TORVAN_DATASERVER_BIN;

// TORVAN_TEST_POSTGRES=FILE runs the data server on PostgreSQL: the CTest fixture starts a
// throw-away server and writes its connection string to FILE. Every data server gets databases
// of its own there (a name prefix), so test programs can share the server. Answers the options
// that point `serve` and `adduser` at it (none for SQLite).
inline std::vector<std::string> TestBackendOptions(const TempDir& dir) {
  const char* file = std::getenv("TORVAN_TEST_POSTGRES");
  if (!file || !*file) return {};
  std::string connection;
  std::ifstream in(file);
  std::getline(in, connection);
  if (connection.empty())
    throw std::runtime_error(std::string("the PostgreSQL variant of this test needs the throw-away PostgreSQL that "
                                         "the test fixture postgres.start runs, but found no connection string in ") +
                             file + ": PostgreSQL did not start (see the output of postgres.start)");
  static int servers = 0;
  const std::string config = dir.str() + "/backend.conf";
  std::ofstream out(config);
  out << "Backend=postgresql\nPostgresConnection=" << connection << "\nPostgresDatabasePrefix=t" << getpid() << "_"
      << ++servers << "_\n";
  return {"--config", config};
}

struct DataServerProcess {
  TempDir dir;
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  // The options that pick the backend; a restart must pass the same ones.
  std::vector<std::string> backend;

  // Records `database`/`user`/`password` and starts serving; extra options go to `serve`.
  explicit DataServerProcess(const std::string& database = "TORVAN_demo", const std::string& user = "demo",
                             const std::string& password = "secret", std::vector<std::string> extra = {}) {
    backend = TestBackendOptions(dir);
    std::vector<std::string> add = {kDataServerBin, "adduser", "--data", dir.str()};
    add.insert(add.end(), backend.begin(), backend.end());
    add.insert(add.end(), {database, user, password});
    auto r = RunProgram(add);
    if (r.status != 0) throw std::runtime_error("adduser failed: " + r.output);
    std::vector<std::string> argv = {kDataServerBin, "serve", "--listen", "127.0.0.1:0", "--data", dir.str()};
    argv.insert(argv.end(), backend.begin(), backend.end());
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

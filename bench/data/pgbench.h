#pragma once
// A throw-away PostgreSQL (scripts/postgres-instance) with pgbench's tables at scale 1, and
// pgbench's select-only run with prepared statements against it.
#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "unit/data/test_process.h"

namespace torvan::bench {

class PgBench {
 public:
  // `error` says why when PostgreSQL or pgbench is not there.
  explicit PgBench(std::string& error) {
    std::string out = Run(Script() + " start " + dir_.str() + "/pg 2>&1");
    if (out.rfind("host=", 0) != 0) {
      error = "PostgreSQL did not start: " + out;
      return;
    }
    conn_ = out.substr(0, out.find('\n'));
    std::string init = Run("pgbench -i -s 1 -q '" + conn_ + "' 2>&1");
    if (init.find("done") == std::string::npos) {
      error = "pgbench -i failed: " + init;
      return;
    }
    ready_ = true;
  }
  ~PgBench() { Run(Script() + " stop " + dir_.str() + "/pg 2>&1"); }

  // Transactions per second of `pgbench -S -M prepared` with `clients` clients (one thread each).
  std::optional<double> selectRate(int clients, int seconds) {
    if (!ready_) return std::nullopt;
    std::string c = std::to_string(clients);
    std::string out = Run("pgbench -n -S -M prepared -c " + c + " -j " + c + " -T " + std::to_string(seconds) + " '" +
                          conn_ + "' 2>&1");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(tps = ([0-9.]+))"))) return std::nullopt;
    return std::stod(m[1]);
  }

 private:
  static std::string Script() { return std::string(TORVAN_SOURCE_DIR) + "/scripts/postgres-instance"; }
  static std::string Run(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }

  testing::TempDir dir_;
  std::string conn_;
  bool ready_ = false;
};

}  // namespace torvan::bench

// The backends in process, without the network: record reads per second with the prepared-
// statement cache off and on, on SQLite and (when it can start a throw-away one) PostgreSQL.
//
//   bench_backend [seconds-per-case]      (default 2)

#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "common/bench_dataserver.h"
#include "dataserver/backend.h"

using namespace torvan;

namespace {

// Serves as the table's size, as the modulus that keeps every key on an existing row, and as the
// count by which Reads recognises a filled table.
constexpr int kRows = 1000;

std::string Key(long i) { return "K" + std::to_string(i % kRows); }

// A failed query gives an empty string, so a count that fails reads as "not filled" and a failed
// read adds nothing to the checksum.
std::string Query(dataserver::Database& d, const std::string& sql) {
  auto r = d.queryText(sql, "<p>", 1, dataserver::Database::BlobForm::Raw);
  return r ? *r : std::string();
}

// Reads per second of `options`' database "bench", filled on first use.
double Reads(dataserver::BackendOptions options, std::size_t cache, double seconds, std::size_t& checksum) {
  options.statementCache = cache;
  auto backend = dataserver::MakeBackend(options);
  // The cache-on run comes here with the database already made, so create has to report ok then
  // too; a failure gives a rate of 0.
  if (!backend || !(*backend)->create("bench").ok()) return 0;
  auto db = (*backend)->open("bench");
  if (!db) return 0;
  auto& d = **db;
  // The count comes back as text. The first run fills the table; the second finds "1000" and goes
  // straight to reading the same rows.
  if (Query(d, "SELECT count(*) FROM B") != std::to_string(kRows)) {
    d.exec("CREATE TABLE B(TORVANBH int IDENTITY(1,1), BH nvarchar(20), MC nvarchar(50)); CREATE INDEX B_BH ON B(BH)",
           dataserver::Statements::Many);
    for (int i = 0; i < kRows; ++i)
      d.exec("INSERT INTO B(BH,MC) VALUES ('" + Key(i) + "','name " + std::to_string(i) + "')", dataserver::Statements::One);
  }
  // Keys wrap around: call 1234 reads K234. Summing the reply sizes keeps each result in use.
  return bench::Rate(seconds, [&](long i) { checksum += Query(d, "SELECT BH,MC FROM B WHERE BH='" + Key(i) + "'").size(); });
}

// A throw-away PostgreSQL for the run, stopped at the end.
struct ThrowAwayPostgres {
  // The process id keeps simultaneous runs in separate folders.
  std::string dir = "/tmp/torvan-bench-pg-" + std::to_string(getpid());
  std::string connection;
  ThrowAwayPostgres() {
    std::string cmd = std::string(TORVAN_SOURCE_DIR) + "/scripts/postgres-instance start " + dir + " 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
      std::array<char, 512> line{};
      // Only the first line the script prints is taken; if there is none, connection stays empty,
      // which main treats as not started.
      if (fgets(line.data(), line.size(), p)) connection = line.data();
      pclose(p);
    }
    while (!connection.empty() && (connection.back() == '\n' || connection.back() == '\r')) connection.pop_back();
  }
  // Runs even when the start gave no connection, so a half-made folder is removed too.
  ~ThrowAwayPostgres() {
    std::string cmd = std::string(TORVAN_SOURCE_DIR) + "/scripts/postgres-instance stop " + dir + "; rm -rf " + dir;
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not stop the PostgreSQL in %s\n", dir.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = bench::SecondsArg(argc, argv);
  std::size_t checksum = 0;
  testing::TempDir dir;
  dataserver::BackendOptions sqlite;
  sqlite.dataDir = dir.path();
  // The declarators are evaluated left to right, so the cache-off run does the filling, outside
  // the timed part.
  double off = Reads(sqlite, 0, seconds, checksum), on = Reads(sqlite, 64, seconds, checksum);
  std::printf("SQLite record reads, cache off: %10.0f /s   on: %10.0f /s   (%.2fx)\n", off, on, on / off);

  ThrowAwayPostgres pg;
  if (pg.connection.empty()) {
    std::printf("PostgreSQL: the throw-away server did not start; skipped\n");
  } else {
    dataserver::BackendOptions postgres = sqlite;
    postgres.kind = "postgresql";
    postgres.postgresConnection = pg.connection;
    off = Reads(postgres, 0, seconds, checksum);
    on = Reads(postgres, 64, seconds, checksum);
    std::printf("PostgreSQL record reads, cache off: %10.0f /s   on: %10.0f /s   (%.2fx)\n", off, on, on / off);
  }
  std::printf("(checksum %zu)\n", checksum);
  return 0;
}

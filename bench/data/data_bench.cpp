// Remote read calls per second over loopback against the same query on SQLite directly, measured
// in one run and reported as a ratio.
//
//   bench_data [seconds-per-side]      (default 2)

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/data_module.h"
#include "unit/data/test_process.h"
#include "util/connect_string.h"

using namespace torvan;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 1000;

std::string Key(long i) { return "K" + std::to_string(i % kRows); }

// Calls `once(i)` until `seconds` have passed; calls per second.
template <class F>
double Rate(double seconds, F once) {
  long n = 0;
  auto start = Clock::now();
  auto until = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    for (int k = 0; k < 50; ++k) once(n++);
  }
  return n / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (seconds <= 0) seconds = 2.0;
  testing::TempDir dir;
  auto add = testing::RunProgram({TORVAN_DATASERVER_BIN, "adduser", "--data", dir.str(), "TORVAN_bench", "bench", "pw"});
  if (add.status != 0) {
    std::fprintf(stderr, "adduser failed: %s\n", add.output.c_str());
    return 1;
  }
  testing::ChildProcess server({TORVAN_DATASERVER_BIN, "serve", "--listen", "127.0.0.1:0", "--data", dir.str()});
  int port = server.waitForPort();
  if (port <= 0) {
    std::fprintf(stderr, "the data server did not start\n");
    return 1;
  }

  data::SessionIdentity id{"bench", "bench_Mobile",
                           util::BuildConnectString("pw", "bench", "TORVAN_bench", "127.0.0.1", "", "MSSQL")};
  data::DataModule dm(id);
  std::string err;
  if (!dm.ConnectDataBase(err, "127.0.0.1", std::to_string(port), 2)) {
    std::fprintf(stderr, "connect failed: %s\n", err.c_str());
    return 1;
  }
  dm.Create_Drop_Alter_Table("CREATE TABLE B(TORVANBH int IDENTITY(1,1), BH nvarchar(20), MC nvarchar(50))");
  dm.Create_Drop_Alter_Table("CREATE INDEX B_BH ON B(BH)");
  for (int i = 0; i < kRows; ++i)
    dm.Get_ExecSqlStringNoReturn("INSERT INTO B(BH,MC) VALUES ('" + Key(i) + "','name " + std::to_string(i) + "')");

  std::size_t checksum = 0;
  double remote = Rate(seconds, [&](long i) { checksum += dm.Read_OneRecord("B<p>BH,MC<p>BH='" + Key(i) + "'").size(); });

  // The same read on the same file, straight through SQLite: prepare, step, join the fields.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dir.path() / "TORVAN_bench.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open the database directly\n");
    return 1;
  }
  double direct = Rate(seconds, [&](long i) {
    std::string sql = "SELECT BH,MC FROM B WHERE BH='" + Key(i) + "'";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW) {
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      out += "<p>";
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    }
    sqlite3_finalize(st);
    checksum += out.size();
  });
  sqlite3_close(db);
  dm.SQLConnection1.close();
  server.terminate();

  std::printf("record reads (EchoString, code 1) over loopback: %10.0f calls/s\n", remote);
  std::printf("the same query on SQLite directly:              %10.0f queries/s\n", direct);
  std::printf("ratio remote/direct: %.3f  (direct is %.1fx faster)\n", remote / direct, direct / remote);
  std::printf("(checksum %zu)\n", checksum);
  return 0;
}

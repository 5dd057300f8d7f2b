// Remote read calls per second over loopback against the same query on SQLite directly, measured
// in one run and reported as a ratio.
//
//   bench_data [seconds-per-side]      (default 2)

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "common/bench_dataserver.h"
#include "data/data_module.h"

using namespace torvan;

namespace {

constexpr int kRows = 1000;

std::string Key(long i) { return "K" + std::to_string(i % kRows); }

}  // namespace

int main(int argc, char** argv) {
  const double seconds = bench::SecondsArg(argc, argv);
  bench::BenchDataServer b;
  data::DataModule& dm = b.dm;
  dm.Create_Drop_Alter_Table("CREATE TABLE B(TORVANBH int IDENTITY(1,1), BH nvarchar(20), MC nvarchar(50))");
  dm.Create_Drop_Alter_Table("CREATE INDEX B_BH ON B(BH)");
  for (int i = 0; i < kRows; ++i)
    dm.Get_ExecSqlStringNoReturn("INSERT INTO B(BH,MC) VALUES ('" + Key(i) + "','name " + std::to_string(i) + "')");

  std::size_t checksum = 0;
  double remote = bench::Rate(seconds, [&](long i) { checksum += dm.Read_OneRecord("B<p>BH,MC<p>BH='" + Key(i) + "'").size(); });

  // The same read on the same file, straight through SQLite: prepare, step, join the fields.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((b.dir.path() / "TORVAN_bench.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open the database directly\n");
    return 1;
  }
  double direct = bench::Rate(seconds, [&](long i) {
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

  std::printf("record reads (EchoString, code 1) over loopback: %10.0f calls/s\n", remote);
  std::printf("the same query on SQLite directly:              %10.0f queries/s\n", direct);
  std::printf("ratio remote/direct: %.3f  (direct is %.1fx faster)\n", remote / direct, direct / remote);
  std::printf("(checksum %zu)\n", checksum);
  return 0;
}

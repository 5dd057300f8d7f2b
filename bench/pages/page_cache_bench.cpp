// Opening the start page's definition (read and parse a 200-control page) from the page cache file
// against the remote read from a real data server over loopback, measured in one run.
//
//   bench_page_cache [seconds-per-side]      (default 2)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/data_module.h"
#include "page_text.h"
#include "pages/loader.h"
#include "pages/page_definition.h"
#include "unit/data/test_process.h"
#include "util/connect_string.h"

using namespace torvan;
using Clock = std::chrono::steady_clock;

namespace {

// Opens the page until `seconds` have passed; opens per second.
template <class F>
double Rate(double seconds, F once) {
  long n = 0;
  auto start = Clock::now();
  auto until = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    once();
    ++n;
  }
  return n / std::chrono::duration<double>(Clock::now() - start).count();
}

std::string SqlText(const std::string& s) {
  std::string q = "N'";
  for (char c : s) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'";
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
  const std::string text = bench::PageText(200);
  dm.Create_Drop_Alter_Table("CREATE TABLE TORVAN_DudiviRevu_data (PageName nvarchar(100), PageMx ntext)");
  dm.Get_ExecSqlStringNoReturn("INSERT INTO TORVAN_DudiviRevu_data (PageName, PageMx) VALUES ('MainPage', " +
                               SqlText(text) + ")");
  const std::string systemPath = (dir.path() / "app").string();
  std::filesystem::create_directories(dir.path() / "app" / "TEMP");
  const pages::RecordReader read = [&](std::string_view q) { return dm.Read_OneRecord(q); };

  std::size_t checksum = 0;
  auto open = [&](int mode) {
    pages::PageDefinition page(pages::GetADudiviRevu(read, systemPath, mode, "MainPage", pages::kPageTypePage));
    checksum += page.controlProperty("Edit199", "Start").size();
  };
  double database = Rate(seconds, [&] { open(2); });
  open(0);  // writes the cache file
  if (!std::filesystem::exists(pages::PageCacheFile(systemPath, "MainPage", pages::kPageTypePage))) {
    std::fprintf(stderr, "no cache file was written\n");
    return 1;
  }
  double cached = Rate(seconds, [&] { open(0); });
  dm.SQLConnection1.close();
  server.terminate();

  std::printf("start page (%zu bytes, 200 controls) read and parsed:\n", text.size());
  std::printf("  from the database (PageCacheMode 2): %8.0f opens/s  %8.1f us each\n", database, 1e6 / database);
  std::printf("  from the cache file (PageCacheMode 0): %6.0f opens/s  %8.1f us each\n", cached, 1e6 / cached);
  std::printf("cache/database: %.2fx\n", cached / database);
  std::printf("(checksum %zu)\n", checksum);
  return checksum == 0 ? 1 : 0;
}

// Opening the start page's definition (read and parse a 200-control page) from the page cache file
// against the remote read from a real data server over loopback, measured in one run.
//
//   bench_page_cache [seconds-per-side]      (default 2)

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/bench_dataserver.h"
#include "data/data_module.h"
#include "page_text.h"
#include "pages/loader.h"
#include "pages/page_definition.h"

using namespace torvan;

namespace {

// Builds an N'...' literal by doubling each single quote, so it's becomes N'it''s'. The N prefix
// keeps the page's non-ASCII font names intact on their way into the ntext column.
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
  const double seconds = bench::SecondsArg(argc, argv);
  bench::BenchDataServer b;
  data::DataModule& dm = b.dm;
  const std::filesystem::path app = b.dir.path() / "app";
  const std::string text = bench::PageText(200);
  dm.Create_Drop_Alter_Table("CREATE TABLE TORVAN_DudiviRevu_data (PageName nvarchar(100), PageMx ntext)");
  dm.Get_ExecSqlStringNoReturn("INSERT INTO TORVAN_DudiviRevu_data (PageName, PageMx) VALUES ('MainPage', " +
                               SqlText(text) + ")");
  const std::string systemPath = app.string();
  std::filesystem::create_directories(app / "TEMP");
  const pages::RecordReader read = [&](std::string_view q) { return dm.Read_OneRecord(q); };

  // Sums the length of one property of the last control, so each open has to yield a fully parsed
  // page. A sum of zero at the end makes the program exit with 1.
  std::size_t checksum = 0;
  auto open = [&](int mode) {
    pages::PageDefinition page(pages::GetADudiviRevu(read, systemPath, mode, "MainPage", pages::kPageTypePage));
    checksum += page.controlProperty("Edit199", "Start").size();
  };
  // Timed before the mode 0 open below, which has to come before the existence check and the
  // cached side: without the file, the second figure would not measure cache reads.
  double database = bench::Rate(seconds, [&](long) { open(2); });
  open(0);  // writes the cache file
  if (!std::filesystem::exists(pages::PageCacheFile(systemPath, "MainPage", pages::kPageTypePage))) {
    std::fprintf(stderr, "no cache file was written\n");
    return 1;
  }
  double cached = bench::Rate(seconds, [&](long) { open(0); });

  std::printf("start page (%zu bytes, 200 controls) read and parsed:\n", text.size());
  // 1e6 divided by opens per second gives microseconds per open: 2,000 opens/s prints as 500.0 us.
  std::printf("  from the database (PageCacheMode 2): %8.0f opens/s  %8.1f us each\n", database, 1e6 / database);
  std::printf("  from the cache file (PageCacheMode 0): %6.0f opens/s  %8.1f us each\n", cached, 1e6 / cached);
  std::printf("cache/database: %.2fx\n", cached / database);
  std::printf("(checksum %zu)\n", checksum);
  return checksum == 0 ? 1 : 0;
}

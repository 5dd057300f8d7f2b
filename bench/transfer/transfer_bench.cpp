// Import rate against inserting the same rows directly through the data server, and export time
// of a 10,000-row grid in each format, measured in one run.
//
//   bench_transfer [rows-to-import]      (default 2000)
//
// The import runs the progress window's round trips back to back: the 100 ms the browser waits
// between two batches is left out, so the figure is the server's cost of an imported row.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/transfer/grid_export.h"
#include "unit/transfer/transfer_fixture.h"

using namespace torvan;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Line(int i) { return "name " + std::to_string(i) + ",O'Brien " + std::to_string(i) + "," + std::to_string(i); }

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (rows <= 0) rows = 2000;
  torvan::testing::DataServerProcess server;
  torvan::testing::TempDir dir;
  transfer::testing::TransferHost host;
  host.identity.UserId = "demo_Mobile";
  host.identity.DataConnectString = torvan::testing::DataServerProcess::ConnectString();
  host.session.SystemPath = dir.str();
  std::filesystem::create_directories(dir.path() / "TEMP");
  std::string err;
  if (!host.data.ConnectDataBase(err, "127.0.0.1", std::to_string(server.port), 2)) {
    std::fprintf(stderr, "connect failed: %s\n", err.c_str());
    return 1;
  }
  data::DataModule& dm = host.data;
  dm.Create_Drop_Alter_Table("CREATE TABLE TORVAN_CreateTable_data(TORVANBH int IDENTITY(1,1), "
                             "TableName nvarchar(50) null, TableMx nvarchar(4000) null)");
  for (const char* t : {"D", "I"}) {
    dm.Create_Drop_Alter_Table(std::string("CREATE TABLE ") + t +
                               "(TORVANBH int IDENTITY(1,1), A nvarchar(50), B nvarchar(50), Q int)");
  }
  dm.Insert_OneRecord("TORVAN_CreateTable_data<p>TableName,TableMx<p>'I','A--nvarchar(50)--null--0\r\n"
                      "B--nvarchar(50)--null--0\r\nQ--int--null--0\r\n'");

  // Directly: one insert per row with the same values part the import builds.
  auto start = Clock::now();
  for (int i = 0; i < rows; ++i) {
    dm.Insert_OneRecord("D<p>A,B,Q<p>'name " + std::to_string(i) + "','O''Brien " + std::to_string(i) +
                        "'," + std::to_string(i));
  }
  const double direct = rows / Seconds(start);

  // Through the progress window: upload, start, one event per batch of two rows.
  std::string file;
  for (int i = 0; i < rows; ++i) file += Line(i) + "\r\n";
  const auto upload = dir.path() / "upload.csv";
  std::ofstream(upload, std::ios::binary) << file;
  util::TextList& keys = host.session.UserList;
  for (const char* kv : {"LoadFile.TableName=I", "LoadFile.FieldNameList=A,B,Q", "LoadFile.Ch=,",
                         "LoadFile.ReturnError=1", "LoadFile.PageCount=1"}) {
    keys.add(kv);
  }
  transfer::TMyProgressBarForm& form = *host.ProgressBarForm();
  start = Clock::now();
  transfer::LoadFileCompleted(host, upload);
  form.UniButton1Click();
  int trips = 0;
  while (form.window().visible()) {
    host.env.ajax(form.window(), "GoReadTxtToSave");
    ++trips;
  }
  const double imported = rows / Seconds(start);
  const std::string count = dm.Get_ExecSqlString("select count(*) from I", ",");

  std::printf("import: %d rows in %d round trips, %.0f rows/s; direct inserts %.0f rows/s "
              "(ratio %.2f); rows in the table: %s\n",
              rows, trips, imported, direct, imported / direct, count.c_str());

  data::Dataset ds;
  ds.defineFields({{"TORVANBH", data::FieldType::Integer}, {"NAME"}, {"NOTE"}, {"QTY", data::FieldType::Integer}});
  for (int i = 0; i < 10000; ++i) {
    ds.appendRow({data::CellValue::integer(i), data::CellValue::text("name \"" + std::to_string(i) + "\""),
                  data::CellValue::text("备注, " + std::to_string(i)), data::CellValue::integer(i * 3)});
  }
  for (const char* version : {"CSV", "2007", "97-2003"}) {
    const auto path = dir.path() / (std::string("grid") + std::string(transfer::ExportExtension(version)));
    start = Clock::now();
    const util::Status s = transfer::WriteGridFile(ds, version, path);
    const double ms = Seconds(start) * 1000;
    std::printf("export %-7s 10,000 rows x 3 fields: %.1f ms, %ju bytes%s\n", version, ms,
                static_cast<std::uintmax_t>(s ? std::filesystem::file_size(path) : 0),
                s ? "" : (" FAILED: " + s.error).c_str());
  }
  return 0;
}

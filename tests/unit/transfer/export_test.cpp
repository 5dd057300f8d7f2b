// DbGridToExcel on a page with a data grid: the file in TEMP read back by Python's csv and by
// openpyxl matches the grid without the system column, and the browser receives the download.

#include <gtest/gtest.h>

#include <filesystem>

#include "data/commands/grid_data.h"
#include "data/dataset.h"
#include "unit/transfer/transfer_fixture.h"

namespace torvan::transfer {
namespace {

using datacmds::testing::Grid;
using testing::ReadBack;
using testing::TransferHost;
namespace fs = std::filesystem;

// Gives each test a grid with four rows of awkward text and an edit, Name1, whose text can serve
// as the file name.
class GridExport : public datacmds::testing::DataCommandsTestOf<TransferHost> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Build({Grid("Grid1"), datacmds::testing::Edit("Name1")}));
    data::Dataset* ds = datacmds::GridDataSet(host, *Find("Grid1"));
    ASSERT_NE(ds, nullptr);
    // TORVANBH is the system column. CSV files drop it, while workbooks keep its place with empty
    // cells.
    ds->defineFields({{"TORVANBH", data::FieldType::Integer}, {"NAME"}, {"QTY", data::FieldType::Integer}});
    for (const auto& [name, qty] : rows) {
      // The system column holds 7 in each of these rows, so a leaked value would show up in the
      // file that is read back.
      ds->appendRow({data::CellValue::integer(7), data::CellValue::text(name), data::CellValue::integer(qty)});
    }
    // Starts at the first row, so the later eof() check shows that the export itself moved the
    // cursor.
    ds->first();
    host.env.takeOps();
  }

  // The one file of that extension in TEMP.
  fs::path Exported(const std::string& ext) {
    // Stays empty when no file matches, which is why callers check the result before they read the
    // file.
    fs::path found;
    for (const auto& e : fs::directory_iterator(dir.path() / "TEMP")) {
      if (e.path().extension() == ext) {
        // A fatal assertion cannot be used here, because it returns without a value and this
        // function returns a path.
        EXPECT_TRUE(found.empty()) << "two files " << found << " " << e.path();
        found = e.path();
      }
    }
    return found;
  }

  // Taking the ops removes them, so a second call reports only downloads made since the first.
  std::vector<std::string> DownloadNames() {
    std::vector<std::string> names;
    for (const auto& op : host.env.takeOps()) {
      if (op.value("op", "") == "download") names.push_back(op["name"]);
    }
    return names;
  }

  // The texts cover a separator with quotes, a line break inside a cell and characters outside
  // ASCII; the numbers include zero and a negative one.
  std::vector<std::pair<std::string, int>> rows{
      {"Tom", 3}, {"O'Brien, \"Bob\"", 12}, {"two\r\nlines", 0}, {"中文", -5}};
};

TEST_F(GridExport, CsvRoundTripsQuotesCommasAndLineBreaks) {
  const auto r = RunScript({"DbGridToExcel(Grid1;@Name1;CSV)"});
  ASSERT_TRUE(r.Id) << r.Info;
  // Name1 has no text yet, so the default file name is used.
  EXPECT_EQ(DownloadNames(), std::vector<std::string>{"DbGridData.csv"});
  const fs::path file = Exported(".csv");
  ASSERT_FALSE(file.empty());
  nlohmann::json expected = nlohmann::json::array({{"NAME", "QTY"}});
  // CSV has no number type, so the quantities are compared as text.
  for (const auto& [name, qty] : rows) expected.push_back({name, std::to_string(qty)});
  // The file is decoded as GBK; the last row's Chinese name would not match in another encoding
  // such as UTF-8.
  EXPECT_EQ(ReadBack("csv " + file.string() + " gbk"), expected);
  // The export walks the grid's own dataset and leaves it past the last row.
  EXPECT_TRUE(datacmds::GridDataSet(host, *Find("Grid1"))->eof());
}

TEST_F(GridExport, XlsxHasTheFieldsInTheirColumnsAndTheSystemColumnEmpty) {
  controls::SetMyCreateControlValue(host, "库存", *Find("Name1"));
  // Without a third argument the format is xlsx, and the extension is added to the name taken from
  // the edit.
  const auto r = RunScript({"DbGridToExcel(Grid1;@Name1)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(DownloadNames(), std::vector<std::string>{"库存.xlsx"});
  const fs::path file = Exported(".xlsx");
  ASSERT_FALSE(file.empty());
  // The leading null is the empty system column, so NAME stands in the second column as it does in
  // the grid.
  nlohmann::json expected = nlohmann::json::array({{nullptr, "NAME", "QTY"}});
  for (const auto& [name, qty] : rows) expected.push_back({nullptr, name, std::to_string(qty)});
  EXPECT_EQ(ReadBack("xlsx " + file.string()), expected);
}

TEST_F(GridExport, XlsIsReadByAnIndependentReader) {
  // A cell longer than one record makes the shared strings continue in further records; 3,000
  // rows need more than one sector of the allocation table.
  std::string longText;
  // 5,000 characters of two bytes each make 10,000 bytes, more than the 8,224 that one record can
  // hold.
  for (int i = 0; i < 5000; ++i) longText += "长";
  data::Dataset* ds = datacmds::GridDataSet(host, *Find("Grid1"));
  ds->appendRow({data::CellValue::integer(9), data::CellValue::text(longText), data::CellValue::integer(1)});
  for (int i = 0; i < 3000; ++i) {
    ds->appendRow({data::CellValue::integer(i), data::CellValue::text("row " + std::to_string(i)),
                   data::CellValue::integer(i)});
  }
  const auto r = RunScript({"DbGridToExcel(Grid1;;97-2003)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(DownloadNames(), std::vector<std::string>{"DbGridData.xls"});
  const fs::path file = Exported(".xls");
  ASSERT_FALSE(file.empty());
  nlohmann::json expected = nlohmann::json::array({{nullptr, "NAME", "QTY"}});
  for (const auto& [name, qty] : rows) expected.push_back({nullptr, name, std::to_string(qty)});
  // Rows are expected in dataset order: the four of the fixture, the long one, then the 3,000
  // numbered ones.
  expected.push_back({nullptr, longText, "1"});
  for (int i = 0; i < 3000; ++i) expected.push_back({nullptr, "row " + std::to_string(i), std::to_string(i)});
  EXPECT_EQ(ReadBack("xls " + file.string()), expected);
}

TEST_F(GridExport, OtherFormatsAreWrittenAsXlsAndNotSent) {
  const auto r = RunScript({"DbGridToExcel(Grid1;x;ODS)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_TRUE(DownloadNames().empty());
  const fs::path file = Exported(".xls");
  ASSERT_FALSE(file.empty());
  // The extra row is the header. The file is complete in TEMP even though no download was offered.
  EXPECT_EQ(ReadBack("xls " + file.string()).size(), rows.size() + 1);
}

TEST_F(GridExport, MissingGridOrNoGridFails) {
  // Nothing is no control at all and Name1 is a control of another kind; both give the same
  // message.
  for (const char* name : {"Nothing", "Name1"}) {
    const auto r = RunScript({std::string("DbGridToExcel(") + name + ";x;CSV)"});
    EXPECT_FALSE(r.Id);
    EXPECT_EQ(r.Info, "没有找到指定的数据网格:1") << name;
  }
  EXPECT_TRUE(DownloadNames().empty());
}

}  // namespace
}  // namespace torvan::transfer

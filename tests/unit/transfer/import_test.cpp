// LoadDataFile and SuppLoadDataFile through the progress window against a real data server: text
// files and workbooks, two rows per round trip, values quoted by field kind, error lists and
// error workbooks, break on error, the per-row and final scripts, the advanced settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/transfer/xlsx_reader.h"
#include "unit/transfer/transfer_fixture.h"
#include "webui/session_manager.h"

namespace torvan::transfer {
namespace {

using datacmds::testing::Button;
using datacmds::testing::Edit;
using testing::ReadBack;
using testing::TransferHost;
namespace fs = std::filesystem;

// RunImport compares this with the last script the window queued, so it has to match character for
// character.
constexpr const char* kNext = "setTimeout(\"ajaxRequest(MyProgressBarForm.window,'GoReadTxtToSave',[]);\",100);";
constexpr const char* kNextRow =
    "setTimeout(\"ajaxRequest(MyProgressBarForm.window,'GoReadExcelToSave',[]);\",100);";

// Imports into IMP, where a repeated NAME is refused, and uses IMPLOG to record scripts: the Row
// button adds an r and the Final button an f.
class Import : public datacmds::testing::DataCommandsTestOf<TransferHost> {
 protected:
  void SetUp() override {
    Ddl("DROP TABLE IF EXISTS IMP");
    Ddl("DROP TABLE IF EXISTS IMPLOG");
    Ddl("CREATE TABLE IF NOT EXISTS TORVAN_CreateTable_data(TORVANBH int IDENTITY(1,1), "
        "TableName nvarchar(50) null, TableMx nvarchar(4000) null)");
    // The definitions table is kept if it exists, so an old entry for IMP has to go before the
    // table is defined again.
    Sql("DELETE FROM TORVAN_CreateTable_data WHERE TableName='IMP'");
    DefineTable("IMP", "NAME nvarchar(20) not null unique, QTY int null, NOTE nvarchar(50) null",
                {"NAME--nvarchar(20)", "QTY--int", "NOTE--nvarchar(50)"});
    Ddl("CREATE TABLE IMPLOG(X nvarchar(10) null)");
    ASSERT_TRUE(Build({Edit("Name1"), Button("Row", {"ExecLogical.SQLString1=ExecSqlNoReturn(insert into IMPLOG(X) values('r'))"}),
                       Button("Final", {"ExecLogical.SQLString1=ExecSqlNoReturn(insert into IMPLOG(X) values('f'))"})}));
  }

  // Dereferences without a check, so call it only after an import command has opened the window.
  TMyProgressBarForm& Form() { return *host.ProgressBarForm(); }

  // Uploads `bytes` as the data file of the import the script line starts.
  void Upload(const std::string& line, const std::string& bytes) {
    // The command runs first because it leaves the import's settings in the session; the file is
    // delivered after that.
    const auto r = RunScript({line});
    ASSERT_TRUE(r.Id) << r.Info;
    const fs::path file = dir.path() / "upload.bin";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is handed over. Binary mode keeps the line ends as given.
    std::ofstream(file, std::ios::binary) << bytes;
    LoadFileCompleted(host, file);
    EXPECT_FALSE(fs::exists(file));
  }

  // Presses start and answers every scheduled round trip; the number of round trips.
  int RunImport(const char* next) {
    host.javaScript.clear();
    Form().UniButton1Click();
    int trips = 0;
    // Goes on while the last queued script asks for another trip. The list is cleared before each
    // trip so an old script is not answered twice, and the cap of 100 ends an import that never
    // finishes.
    while (!host.javaScript.empty() && host.javaScript.back() == next && trips < 100) {
      host.javaScript.clear();
      ++trips;
      std::string event = std::string(next).find("Excel") != std::string::npos ? "GoReadExcelToSave" : "GoReadTxtToSave";
      for (const auto& op : host.env.ajax(Form().window(), event)) ops.push_back(op);
    }
    return trips;
  }

  // Looks through the ops gathered by RunImport, not those still waiting in the host environment.
  std::vector<nlohmann::json> Downloads() {
    std::vector<nlohmann::json> found;
    for (const auto& op : ops) {
      if (op.value("op", "") == "download") found.push_back(op);
    }
    return found;
  }

  // Collects the ops of all round trips in a test, since each ajax call returns only its own.
  nlohmann::json ops = nlohmann::json::array();

  // The last segment of the url is the key of the download. An item backed by a file yields its
  // path, not its contents, which suits ReadBack; an item held in memory yields its bytes.
  std::string DownloadBytes(const nlohmann::json& op) {
    const std::string url = op["url"];
    auto item = host.env.session().manager().takeDownload(url.substr(url.rfind('/') + 1));
    if (!item) return {};
    if (!item->path.empty()) return item->path;
    return item->bytes;
  }
};

TEST_F(Import, TextFileInBatchesOfTwoWithQuotingErrorListAndScripts) {
  controls::SetMyCreateControlValue(host, "it's", *Find("Name1"));
  const std::string file =
      "NAME,QTY\r\n"
      "O'Brien,3\r\n"
      "x'); DELETE FROM IMP; --,\r\n"
      "O'Brien,4\r\n"
      "Ann,12\r\n";
  // The title line is skipped, which leaves four lines. NOTE is not in the file: it is an
  // additional field that gets the text of Name1 in each row.
  Upload("LoadDataFile(;IMP;NAME,QTY;1;1;NOTE;'@Name1';,;0;1;导入完成;Row;Final)", file);
  EXPECT_EQ(host.session.UserList.value("MyUpLoadFile_Type"), "LoadDataFile");
  // The quote in it's is doubled because the value stands inside an SQL literal.
  EXPECT_EQ(host.session.UserList.value("LoadFile.OtherFieldListValue"), "'it''s'");
  EXPECT_EQ(host.session.UserList.value("LoadFile.AllFieldNameList"), "NAME,QTY,NOTE");
  EXPECT_TRUE(Form().window().visible());
  EXPECT_EQ(Form().totalLabel().caption(), "4");
  EXPECT_EQ(host.session.ShareValue(4), "4");
  EXPECT_EQ(Form().progressBar().max(), 4);
  host.env.takeOps();

  EXPECT_EQ(RunImport(kNext), 3);  // two batches of two and the closing trip
  EXPECT_FALSE(Form().window().visible());
  EXPECT_EQ(Form().doneLabel().caption(), "2");
  // The second line's SQL text is stored as an ordinary name, and its empty quantity reads back
  // empty.
  EXPECT_EQ(Query("select NAME,QTY,NOTE from IMP order by TORVANBH"),
            "O'Brien|3|it's\r\nx'); DELETE FROM IMP; --||it's\r\nAnn|12|it's");
  // Three lines went in, so the row script ran three times; the refused second O'Brien adds no r.
  // The final script comes last.
  EXPECT_EQ(Query("select X from IMPLOG order by rowid"), "r\r\nr\r\nr\r\nf");
  const auto downloads = Downloads();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0]["name"], "ErrorList.csv");
  const std::string errors = DownloadBytes(downloads[0]);
  // An error line is the refused line followed by the server's message.
  EXPECT_TRUE(errors.starts_with("O'Brien,4,")) << errors;
  EXPECT_NE(errors.find("UNIQUE"), std::string::npos) << errors;
  EXPECT_TRUE(errors.ends_with("\r\n"));
  EXPECT_TRUE(host.alerts.empty());
}

TEST_F(Import, BreakOnErrorStopsAtTheRefusedLine) {
  Upload("LoadDataFile(;IMP;NAME,QTY;0;;;;|;1;0;done)", "A|1\nA|2\nB|3\n");
  RunImport(kNext);
  EXPECT_FALSE(Form().window().visible());
  EXPECT_EQ(host.alerts, std::vector<std::string>{"出现错误,导入数据终止! A|2"});
  // A|1 stays although the line after it failed, and B|3 is never inserted.
  EXPECT_EQ(Query("select NAME from IMP"), "A");
  EXPECT_TRUE(Form().startButton().enabled());
}

TEST_F(Import, OnlyTheCheckedFieldsReachTheStatement) {
  // Names after an empty one are no fields of the import, and never reach the statement.
  Upload("LoadDataFile(;IMP;NAME,,QTY) VALUES ('evil',1)--;;;;;,)", "ok,5\n");
  RunImport(kNext);
  EXPECT_TRUE(host.alerts.empty()) << host.alerts[0];
  // The field list ends at the empty name, so only NAME is filled and the 5 in the file is
  // ignored.
  EXPECT_EQ(Query("select NAME,QTY from IMP"), "ok|");
}

TEST_F(Import, OtherFileTypesImportNothingAndLeaveTheWindowUsable) {
  // File type 2 is neither the text import, which has an empty type here, nor the workbook import,
  // type 1.
  Upload("LoadDataFile(2;IMP;NAME;;;;;,)", "a\n");
  EXPECT_EQ(RunImport(kNext), 0);
  EXPECT_TRUE(host.javaScript.empty());
  EXPECT_TRUE(Form().cancelButton().enabled());
  EXPECT_EQ(Query("select count(*) from IMP"), "0");
}

TEST_F(Import, UnknownFieldStopsBeforeAnyInsert) {
  for (const char* line : {"LoadDataFile(;IMP;NAME,BOGUS;;;;;,)", "LoadDataFile(;IMP;NAME;;;TORVANBH);1;,)",
                           "LoadDataFile(;NOPE;NAME;;;;;,)"}) {
    host.alerts.clear();
    Upload(line, "a,b\n");
    EXPECT_EQ(RunImport(kNext), 0) << line;
    ASSERT_EQ(host.alerts.size(), 1u) << line;
    EXPECT_TRUE(host.alerts[0].starts_with("字段名错误！")) << host.alerts[0];
  }
  // Alerts are cleared before each line, so this is the one for table NOPE: without a definition
  // even NAME counts as an unknown field.
  EXPECT_EQ(host.alerts[0], "字段名错误！NAME");
  EXPECT_EQ(Query("select count(*) from IMP"), "0");
}

TEST_F(Import, WorkbookRowsWithErrorWorkbook) {
  const fs::path book = dir.path() / "in.xlsx";
  // The run of quotes in the third row closes the shell's quoted argument, adds a single quote and
  // opens it again, so the cell reads y'z.
  ReadBack("make-xlsx " + book.string() +
           " '[[\"NAME\",\"QTY\",\"NOTE\"],[\"A\",1,\"x\"],[\"B\",2,\"y'\"'\"'z\"],[\"A\",3,\"dup\"]]'");
  std::ifstream in(book, std::ios::binary);
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  Upload("LoadDataFile(1;IMP;NAME,QTY,NOTE;1;1;;;;0;1;ok;Row;Final)", bytes);
  EXPECT_EQ(Form().totalLabel().caption(), "3");
  host.env.takeOps();
  // Three rows at two per trip take two trips, and the closing one makes three.
  EXPECT_EQ(RunImport(kNextRow), 3);
  EXPECT_EQ(Query("select NAME,QTY,NOTE from IMP order by TORVANBH"), "A|1|x\r\nB|2|y'z");
  // Workbook rows run no per-row script; the final one runs.
  EXPECT_EQ(Query("select X from IMPLOG"), "f");
  const auto downloads = Downloads();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0]["name"], "ErrorList.XLSX");
  const nlohmann::json rows = ReadBack("xlsx " + DownloadBytes(downloads[0]));
  // The error workbook has no title row. The refused row keeps its three values, then comes an
  // empty column and the message in the fifth.
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0][0], "A");
  EXPECT_EQ(rows[0][1], "3");
  EXPECT_EQ(rows[0][2], "dup");
  EXPECT_TRUE(rows[0][3].is_null());
  EXPECT_NE(rows[0][4].get<std::string>().find("UNIQUE"), std::string::npos);
}

TEST_F(Import, InlineStringWorkbookAndTitleRow) {
  const fs::path book = dir.path() / "inline.xlsx";
  ReadBack("inline-xlsx " + book.string() + " '[[\"N\",\"Q\"],[\"C\",\"7\"],[\"D\",\"a_x000D_b\"]]'");
  auto sheet = ReadXlsx(book);
  ASSERT_TRUE(sheet) << sheet.error();
  EXPECT_EQ(sheet->LastRow(), 2);
  // Rows count from 0 below the title and columns from 1, so (0, 1) is C and (1, 2) is the last
  // cell.
  EXPECT_EQ(sheet->Cell(0, 1), "C");
  // The sequence _x000D_ is how a workbook writes a carriage return inside text.
  EXPECT_EQ(sheet->Cell(1, 2), "a\rb");
}

TEST_F(Import, SupplementaryImportChoosesTheTableAndEditsTheFields) {
  Upload("SuppLoadDataFile(;,;0;;0;fertig;0)", "5,E\n6,F\n");
  EXPECT_EQ(host.session.UserList.value("MyUpLoadFile_Type"), "SuppLoadDataFile");
  EXPECT_GT(Form().window().height(), 300);  // the advanced settings are open
  const auto& tables = Form().tableCombo().items();
  ASSERT_NE(std::find(tables.begin(), tables.end(), "IMP"), tables.end());
  // Without a table nothing starts.
  EXPECT_EQ(RunImport(kNext), 0);
  EXPECT_EQ(host.alerts, std::vector<std::string>{"请选择导入的数据表"});
  Form().tableCombo().setItemIndex(static_cast<int>(std::find(tables.begin(), tables.end(), "IMP") - tables.begin()));
  Form().UniComboBox1Change();
  // The number after the field name is 1 for the nvarchar fields and 0 for the int one.
  EXPECT_EQ(Form().fieldListBox().items(), (std::vector<std::string>{"IMP.NAME=1", "IMP.QTY=0", "IMP.NOTE=1"}));
  Form().fieldListBox().setItemIndex(0);
  Form().UniSpeedButton1Click();  // QTY, NAME, NOTE
  Form().fieldListBox().setItemIndex(2);
  Form().UniSpeedButton3Click();  // QTY, NAME
  // The order has to follow the file, whose lines hold the quantity first and the name second.
  EXPECT_EQ(host.session.UserList.value("LoadFile.FieldNameList"), "QTY,NAME");
  EXPECT_EQ(RunImport(kNext), 2);
  EXPECT_EQ(Query("select NAME,QTY from IMP order by TORVANBH"), "E|5\r\nF|6");
  // The alert about the missing table is still in the list, so only the last entry is compared.
  EXPECT_EQ(host.alerts.back(), "fertig");
}

}  // namespace
}  // namespace torvan::transfer

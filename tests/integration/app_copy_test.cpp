// One session copies a whole application into another: two runtimes, two data servers and one
// directory on loopback. Pages, table definitions (with the tables re-created), settings and
// interface pictures arrive in the target; the source is only ever read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "integration/http_client.h"
#include "integration/runtime_stack.h"
#include "support/browser_session.h"
#include "util/codec.h"
#include "util/text.h"

namespace torvan::testing {
namespace {

namespace fs = std::filesystem;

// The rows of a query on the application's database, one "|"-separated line per row.
std::string Rows(const DataServerProcess& data, const std::string& sql, const std::string& app) {
  // Runs the data server binary as a client, so a query takes the same network path as a
  // runtime's. The last argument is the column separator; rows come back separated by CRLF, as the
  // multi-row expectations below spell out.
  auto r = RunProgram({kDataServerBin, "call", "--connect", "127.0.0.1:" + std::to_string(data.port),
                       "--user", app, "--conn",
                       DataServerProcess::ConnectString("secret", app, "TORVAN_" + app),
                       "ExecSqlString", sql, "|"});
  // A failed query throws, so that its error text is never compared as though it were data.
  if (r.status != 0) throw std::runtime_error("query failed: " + sql + "\n" + r.output);
  return util::Trim(r.output);
}

// Reads in binary mode, which keeps NUL bytes and line ends as they are on disk. A file that
// cannot be opened yields an empty string, so a picture that did not arrive shows up as a
// mismatch.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copy starts the copy from src to dst and names Done as the control to run at the end; Done
// writes 7 into Out, which is how a test sees that it ran. Out's caption holds a single quote, a
// doubled quote and a lower-case field separator, which copying through SQL text could alter.
const std::string kMainPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nOut=Control\r\nCopy=Control\r\n"
    "Done=Control\r\n</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n</Control_Body>\r\n"
    "<Control_Out>\r\nStart=20<c>30<c>8<c>300<c>30<c><c>O'Brien said '' <p> hi\r\n</Control_Out>\r\n"
    "<Control_Copy>\r\nStart=20<c>100<c>9<c>100<c>30<c><c>Copy\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=CopyVYXSystem(src;dst;Done)\r\n</Control_Copy>\r\n"
    "<Control_Done>\r\nStart=20<c>140<c>9<c>100<c>30<c><c>Done\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=Calculated(7;Out;0;)\r\n</Control_Done>\r\n";
const std::string kSecondPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nHello=Control\r\n</Controls>\r\n"
    "<Control_Hello>\r\nStart=20<c>30<c>8<c>300<c>30<c><c>Second page\r\n</Control_Hello>\r\n";

// Holds a source and a target application, each with its own data server, runtime and file
// directory, joined by one directory process. The browser session is opened on the source; a test
// calls CopyNow and then compares databases, files and the collected ops and alerts.
class AppCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both databases get the same system tables, so a difference seen after the copy comes from
    // the records and not from the schema.
    for (auto [data, app] : {std::pair{&src_, "src"}, std::pair{&dst_, "dst"}}) {
      CreateSystemTables(*data, "", app);
      ExecSql(*data, "CREATE TABLE TORVAN_CreateTable_data (TableName nvarchar(50), TableMx ntext)", app);
      ExecSql(*data, "CREATE TABLE TORVAN_UIFilename (Filename nvarchar(100), FileExt nvarchar(20))", app);
    }
    StorePage(src_, "MainPage", kMainPage, "src");
    // The apostrophe in the page name tests quoting of the key itself, not just of the page text.
    StorePage(src_, "Second's", kSecondPage, "src");
    // A definition has one column per line, as name, type and default joined by "--". A default of
    // null or none is text in the record like any other.
    AddTable("Customer", "Name--nvarchar(50)--null\r\nPhoto--image--null");
    AddTable("Orders", "Item--nvarchar(20)--none\r\nQty--int--1\r\nAt--datetime--getdate()");
    // The lower-case separator inside the value is expected to arrive in upper case, as it does in
    // page text.
    ExecSql(src_, "INSERT INTO TORVAN_Init_data (SZLX, SZLR) VALUES ('Theme', N'a<p>b')", "src");
    // missing.png is listed but has no file: the target cannot fetch it.
    for (const char* pic : {"logo.png", "it's.jpg", "missing.png"}) {
      // extension() keeps the dot, so logo.png is stored with ".png". SqlQuote is needed for
      // it's.jpg, whose apostrophe would otherwise end the literal.
      ExecSql(src_, std::string("INSERT INTO TORVAN_UIFilename (Filename, FileExt) VALUES (") +
                        SqlQuote(pic) + ", '" + fs::path(pic).extension().string() + "')", "src");
    }
    // The target has older records of every kind and an older Customer table.
    StorePage(dst_, "Old", kSecondPage, "dst");
    ExecSql(dst_, "INSERT INTO TORVAN_CreateTable_data (TableName, TableMx) VALUES ('Gone', 'X--int--null')", "dst");
    // This table has neither Name nor Photo, so the insert made after the copy can succeed only if
    // the old table gave way to the copied definition.
    ExecSql(dst_, "CREATE TABLE Customer (Legacy int)", "dst");
    ExecSql(dst_, "INSERT INTO TORVAN_UIFilename (Filename, FileExt) VALUES ('old.png', '.png')", "dst");

    // The directory starts on an empty table because the runtimes need its port in their
    // configuration, while the table needs the runtimes' ports. The real entries are written
    // further down, so the directory has to pick up a table that changes while it runs.
    WriteFile(table_, "");
    directory_ = std::make_unique<DirectoryProcess>(table_.string());
    const std::string config = "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_->port) + "\r\n";
    source_ = std::make_unique<RuntimeProcess>(srcDir_, config, std::vector<std::string>{"src"});
    target_ = std::make_unique<RuntimeProcess>(dstDir_, config, std::vector<std::string>{"dst"});
    // The length is given because the data has a NUL after its fourth byte; built from the bare
    // literal, the string would stop there and lose "logo".
    WriteFile(srcDir_.path() / "files/SRC/src/UIPicture/logo.png", std::string("\x89PNG\0logo", 9));
    WriteFile(srcDir_.path() / "files/SRC/src/UIPicture/it's.jpg", "JPEG");
    WriteFile(table_, Entry("src", src_.port, source_->port) + Entry("dst", dst_.port, target_->port));
    session_ = std::make_unique<BrowserSession>(source_->port, "HYDWID=src");
    session_->reportScreen(390, 844);
    session_->follow();
    // A fatal failure in SetUp keeps the test body from running against a session that never
    // started.
    ASSERT_FALSE(session_->ended()) << session_->endHtml();
  }

  // Puts the real web port in place of the default one that DirectoryEntry writes. 18 is the
  // length of "WebServerPort=8077"; if that text were absent, find would give npos and replace
  // would throw, so a changed default shows at once.
  static std::string Entry(const std::string& app, int dataPort, int webPort) {
    std::string e = DirectoryEntry(app, dataPort);
    return e.replace(e.find("WebServerPort=8077"), 18, "WebServerPort=" + std::to_string(webPort));
  }

  // Stores just the definition record and creates no table in the source. A table of that name
  // that works in the target must therefore come from the definition.
  void AddTable(const std::string& name, const std::string& definition) {
    ExecSql(src_, "INSERT INTO TORVAN_CreateTable_data (TableName, TableMx) VALUES (" + SqlQuote(name) +
                      ", " + SqlQuote(definition) + ")", "src");
  }

  // What the source holds of the copied kinds, to see that a copy leaves it as it was.
  std::string SourceState() {
    // The fixed order of each query makes two snapshots comparable as plain strings; without it an
    // unchanged source could still read differently.
    return Rows(src_, "SELECT PageName, PageMx FROM TORVAN_DudiviRevu_data ORDER BY PageName", "src") +
           Rows(src_, "SELECT TableName, TableMx FROM TORVAN_CreateTable_data ORDER BY TableName", "src") +
           Rows(src_, "SELECT SZLX, SZLR FROM TORVAN_Init_data ORDER BY SZLX", "src") +
           Rows(src_, "SELECT Filename, FileExt FROM TORVAN_UIFilename ORDER BY Filename", "src");
  }

  // Clicks Copy and answers the copy window's requests as the browser does, until no more come.
  void CopyNow() {
    BrowserSession& s = *session_;
    std::string copyButton, copyWindow;
    // The created controls carry the page number as a suffix, so the button Copy of page 1 is
    // looked up as Copy_1.
    for (const auto& op : s.history())
      if (op["op"] == "create" && op["p"].value("name", "") == "Copy_1") copyButton = op["id"];
    // A fatal assertion leaves this method only, not the calling test, which goes on with ended_
    // still false.
    ASSERT_FALSE(copyButton.empty());
    // The click is posted by hand because it must name the control's id; the later requests go
    // through the session's event method.
    nlohmann::json rq = {{"s", s.id()}, {"w", "w0"}, {"c", copyButton}, {"e", "click"},
                         {"p", nlohmann::json::array()}, {"v", nlohmann::json::object()}};
    nlohmann::json ops =
        nlohmann::json::parse(HttpCall(source_->port, "POST", "/x/event", rq.dump()).body)["ops"];
    // The bound turns a copy that keeps asking for another step into a failure instead of a hang.
    for (int round = 0; round < 100; ++round) {
      std::string next;
      for (const auto& op : ops) {
        // Ops are gathered over all rounds, since a test looks for captions after the copy and not
        // after a particular step.
        ops_.push_back(op);
        // The id of the copy window is needed later, because its step events are addressed to that
        // window and not to the main page.
        if (op["op"] == "window" && op.value("jsName", "") == "CopyVYXSystemForm") copyWindow = op["w"];
        if (op["op"] == "alert") alerts_.push_back(op["text"]);
        // No script is run here. The event that the browser would send is recognised from the text
        // of the code, and if a reply holds several matches the last one decides.
        if (op["op"] != "js") continue;
        std::string code = op["code"];
        if (code.find("CopyVYXSystemForm.window,'StartCopy'") != std::string::npos) next = "StartCopy";
        if (code.find("CopyVYXSystemForm.window,'GoCopy'") != std::string::npos) next = "GoCopy";
        if (code.find("'CopyVYXAppEnd'") != std::string::npos) next = "end";
      }
      // No further request means that the copy stopped early; ended_ stays false, which is what
      // the tests of a refused table and an unreachable target expect.
      if (next.empty()) return;
      if (next == "end") {
        ended_ = true;
        // The end event goes without a window id, unlike the steps. It names page 1 and the
        // control Done, and its ops are added too, because the caption 7 appears among them.
        ops = s.event("CopyVYXAppEnd", {"PageCount=1", "ExecLogicalControl=Done"});
        for (const auto& op : ops) ops_.push_back(op);
        return;
      }
      ASSERT_FALSE(copyWindow.empty());
      ops = s.event(next, {}, copyWindow);
    }
    FAIL() << "the copy did not end";
  }

  // Looks at each collected set op without comparing the control's id, so the caption asked for
  // must be one that nothing else would show.
  bool OutSetTo(const std::string& caption) const {
    for (const auto& op : ops_)
      if (op["op"] == "set" && op["p"].contains("caption") && op["p"]["caption"] == caption) return true;
    return false;
  }

  // Members are destroyed in reverse order: the session goes first, then the runtimes, the
  // directory and the data servers, and the temporary directories last. Keep processes below the
  // directories they work in.
  TempDir srcDir_, dstDir_;
  fs::path table_ = srcDir_.path() / "apps.ini";
  // The database name must be "TORVAN_" plus the application id, because Rows builds its connect
  // string that way.
  DataServerProcess src_{"TORVAN_src", "src"};
  DataServerProcess dst_{"TORVAN_dst", "dst"};
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> source_, target_;
  std::unique_ptr<BrowserSession> session_;
  std::vector<nlohmann::json> ops_;
  std::vector<std::string> alerts_;
  bool ended_ = false;
};

TEST_F(AppCopyTest, CopiesPagesTablesSettingsAndPicturesIntoTheTarget) {
  const std::string before = SourceState();
  CopyNow();
  EXPECT_TRUE(ended_);
  // The comparison of the whole list shows two things: the missing picture is reported once, and
  // it does not stop the copy.
  EXPECT_EQ(alerts_, std::vector<std::string>{"没有复制的图片 : missing.png"});
  EXPECT_TRUE(OutSetTo("7"));  // the control named by the command ran at the end
  EXPECT_EQ(SourceState(), before);

  // Quotes arrive as they were, the field separator as "<P>"; older target records are gone.
  EXPECT_EQ(Rows(dst_, "SELECT PageName FROM TORVAN_DudiviRevu_data ORDER BY PageName", "dst"),
            "MainPage\r\nSecond's");
  const std::string copied = Rows(dst_, "SELECT PageMx FROM TORVAN_DudiviRevu_data WHERE PageName='MainPage'", "dst");
  EXPECT_NE(copied.find("O'Brien said '' <P> hi"), std::string::npos) << copied;
  EXPECT_EQ(Rows(dst_, "SELECT TableName FROM TORVAN_CreateTable_data ORDER BY TableName", "dst"),
            "Customer\r\nOrders");
  EXPECT_EQ(Rows(dst_, "SELECT SZLX, SZLR FROM TORVAN_Init_data ORDER BY SZLX", "dst"),
            "FRAME_CONFIG|\r\nTheme|a<P>b");
  // missing.png is listed in the source but not here: a picture that could not be fetched leaves
  // no record in the target. old.png is gone as well.
  EXPECT_EQ(Rows(dst_, "SELECT Filename, FileExt FROM TORVAN_UIFilename ORDER BY Filename", "dst"),
            "it's.jpg|.jpg\r\nlogo.png|.png");

  // The tables were re-created from their definitions, system columns first.
  ExecSql(dst_, "INSERT INTO Customer (Name, Photo) VALUES ('Ann', 'a.png')", "dst");
  // The insert gave no TORVANBH, so the 1 shows that the re-created table numbers its rows itself.
  // Photo is declared as image yet takes and returns plain text.
  EXPECT_EQ(Rows(dst_, "SELECT TORVANBH, Name, Photo FROM Customer", "dst"), "1|Ann|a.png");
  ExecSql(dst_, "INSERT INTO Orders (Qty) VALUES (3)", "dst");
  // Item was left out of the insert and comes back as "none", so the default from the definition
  // is in force.
  EXPECT_EQ(Rows(dst_, "SELECT Item, Qty FROM Orders", "dst"), "none|3");

  // Again compared with its full length, so a transfer that ended at the NUL would be noticed.
  EXPECT_EQ(Slurp(dstDir_.path() / "files/SRC/dst/UIPicture/logo.png"), std::string("\x89PNG\0logo", 9));
  EXPECT_EQ(Slurp(dstDir_.path() / "files/SRC/dst/UIPicture/it's.jpg"), "JPEG");

  // The session works on its own application again.
  EXPECT_EQ(Rows(src_, "SELECT PageName FROM TORVAN_DudiviRevu_data WHERE PageName='MainPage'", "src"), "MainPage");
}

TEST_F(AppCopyTest, ARefusedTableStopsTheCopyWithItsPhaseAndRecord) {
  // In the source this is mere text in a record and is accepted; it fails when the target creates
  // the table.
  AddTable("Bad", "A--int--null\r\nA--int--null");  // a column twice: the target refuses it
  const std::string before = SourceState();
  CopyNow();
  EXPECT_FALSE(ended_);
  ASSERT_EQ(alerts_.size(), 1u);
  // Bad is record 3 because the definitions go in the order they were added: Customer, Orders,
  // Bad. Sorted by name it would be the first.
  EXPECT_NE(alerts_[0].find("复制中断 : 复制数据表 第 3 条 Bad"), std::string::npos) << alerts_[0];
  EXPECT_FALSE(OutSetTo("7"));
  EXPECT_EQ(SourceState(), before);
  // What came before the refused record is in the target; nothing after it.
  EXPECT_EQ(Rows(dst_, "SELECT PageName FROM TORVAN_DudiviRevu_data ORDER BY PageName", "dst"),
            "MainPage\r\nSecond's");
  // The one record left is old.png from SetUp, so the picture list was neither cleared nor filled
  // after the refusal.
  EXPECT_EQ(Rows(dst_, "SELECT count(*) FROM TORVAN_UIFilename", "dst"), "1");
}

TEST_F(AppCopyTest, AnUnreachableTargetStopsBeforeAnythingIsDeleted) {
  // Nothing listens on port 1: every write would otherwise go to the side connected last.
  WriteFile(table_, Entry("src", src_.port, source_->port) + Entry("dst", 1, target_->port));
  const std::string before = SourceState();
  CopyNow();
  EXPECT_FALSE(ended_);
  ASSERT_EQ(alerts_.size(), 1u);
  // rfind from position 0 compared with 0 tests for a prefix; the text after it is left open.
  EXPECT_EQ(alerts_[0].rfind("复制中断 : 复制页面 : 目标数据服务 ", 0), 0u) << alerts_[0];
  // This is the check that matters most here: a write sent to the wrong side would change the
  // source.
  EXPECT_EQ(SourceState(), before);
  EXPECT_FALSE(OutSetTo("7"));
}

TEST_F(AppCopyTest, PicturesNeedTheTargetPasswordOnTheTargetRuntime) {
  // Calls the target runtime's picture request directly, with no copy running. File names travel
  // as hex, and the Source fields tell the target where to fetch the file.
  const std::string query = "/VYXCopyUIFile?Source_Filename=" + util::TextToHex("logo.png") +
                            "&Source_IP=127.0.0.1&Source_Port=" + std::to_string(source_->port) +
                            "&Source_HYDWID=src&Target_HYDWID=dst&Target_Filename=" +
                            util::TextToHex("logo.png") + "&IfDelCache=true";
  struct Case {
    std::string authorization, reply;
  };
  // The order matters. The refused calls come first, because once "Bearer secret" has brought the
  // picture in, the file stays and a later check for its absence would fail.
  for (const Case& c : {Case{"", "VYX_ERROR"}, Case{"Bearer wrong", "VYX_ERROR"},
                        Case{"Bearer secret", "VYX_OK"}}) {
    integration::HttpOptions opt;
    // An empty entry means no header at all, which is a different case from a header with a wrong
    // password.
    if (!c.authorization.empty()) opt.headers.push_back("Authorization: " + c.authorization);
    auto r = integration::HttpGet("http://127.0.0.1:" + std::to_string(target_->port) + query, opt);
    EXPECT_EQ(r.body, c.reply) << c.authorization;
    EXPECT_EQ(fs::exists(dstDir_.path() / "files/SRC/dst/UIPicture/logo.png"), c.reply == "VYX_OK");
  }
}

}  // namespace
}  // namespace torvan::testing

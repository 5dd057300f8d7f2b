/*
 * Runs the loader program against a data server and reads the outcome back through a DataModule,
 * so the stored form is checked as well as the exit status and output. The fixture is built anew
 * for each test, which gives each one an empty server and a work folder of its own. Loads within
 * one test share that server, so the order of the steps matters: later checks build on what
 * earlier loads stored or left out.
 */
#include "apploader/app_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_module.h"
#include "unit/data/dataserver_fixture.h"

namespace torvan::apploader {
namespace {

namespace fs = std::filesystem;
using testing::DataServerProcess;
using testing::RunProgram;

const fs::path kDemoApp = fs::path(TORVAN_SOURCE_DIR) / "demo" / "app";

class AppLoaderTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration: the server runs before the connection is
  // made, and `id` exists before `dm` is constructed from it. EXPECT is used because ASSERT cannot
  // return from a constructor.
  AppLoaderTest() : dm(id) {
    id.UserId = "demo_Mobile";
    id.DataConnectString = DataServerProcess::ConnectString();
    std::string err;
    EXPECT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(server.port), 2)) << err;
  }

  // Options in `extra` go before the folder, which stays the last argument. `conn` can be replaced
  // to provoke a failed login.
  testing::RunResult load(const fs::path& dir, std::vector<std::string> extra = {},
                          const std::string& conn = DataServerProcess::ConnectString()) {
    std::vector<std::string> argv = {TORVAN_APPLOADER_BIN, "--connect", "127.0.0.1:" + std::to_string(server.port),
                                     "--user", "demo_Mobile", "--conn", conn};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(dir.string());
    return RunProgram(argv);
  }

  // The page text the way the runtime reads it.
  std::string page(const std::string& name) {
    // The request is table, field and condition, separated by <p>. The name goes into the
    // condition as it is, so it must not hold a single quote.
    return dm.Read_OneRecord("TORVAN_DudiviRevu_data<p>PageMx<p>PageName='" + name + "'");
  }
  // `from` may carry a WHERE clause. When the query fails, the result is the error text instead of
  // a number, which the test of failures relies on.
  std::string count(const std::string& from) { return dm.Get_ExecSqlString("SELECT count(*) FROM " + from, ","); }

  // A copy of the demo folder that a test may change.
  fs::path copyDemo() {
    // Call this once per test: copying onto files that exist already would throw.
    fs::path dir = work.path() / "app";
    fs::copy(kDemoApp, dir, fs::copy_options::recursive);
    return dir;
  }

  DataServerProcess server;
  testing::TempDir work;
  data::SessionIdentity id;
  data::DataModule dm;
};

TEST_F(AppLoaderTest, LoadsTheDemoSoThatTheRuntimeFindsPagesFrameAndData) {
  auto r = load(kDemoApp);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("page MainPage: stored"), std::string::npos) << r.output;

  std::string main = page("MainPage");
  EXPECT_EQ(main, NormalizeLineBreaks(ReadTextFile(kDemoApp / "pages" / "MainPage.txt")));
  // Checks the CRLF form on its own, without relying on NormalizeLineBreaks as the line above
  // does.
  EXPECT_EQ(main.rfind("<Config>\r\n", 0), 0u);
  EXPECT_NE(main.find("OutSideOpenPage=1"), std::string::npos);
  EXPECT_EQ(dm.Read_OneRecord("TORVAN_Init_data<p>SZLR<p>SZLX='FRAME_CONFIG'"), "AppTheme=uni_win10\r\n");
  // Counted from the folder, so a page added to the demo needs no change here.
  int files = 0;
  for (const auto& e : fs::directory_iterator(kDemoApp / "pages")) files += e.path().extension() == ".txt";
  EXPECT_EQ(count("TORVAN_DudiviRevu_data"), std::to_string(files));
  EXPECT_EQ(count("Products"), "10");
  // Several fields come back in one string, joined by <p>; the product name also shows that
  // non-ASCII text survives the load.
  EXPECT_EQ(dm.Read_OneRecord("Products<p>Name,Price<p>Code='P001'"), "红富士苹果<p>12.8");
  // The record form of the demo reads the Customers field list from the table definitions.
  std::string def = dm.Read_OneRecord("TORVAN_CreateTable_data<p>TableMx<p>TableName='Customers'");
  EXPECT_NE(def.find("Name--nvarchar(50)--null--0\r\nPhone--nvarchar(20)--null--0"), std::string::npos) << def;
}

TEST_F(AppLoaderTest, LoadingAgainReplacesPagesAndKeepsTheData) {
  fs::path dir = copyDemo();
  ASSERT_EQ(load(dir).status, 0);
  // A sixth customer beside the five of the seed, to tell kept data from data loaded afresh.
  ASSERT_EQ(dm.Insert_OneRecord("Customers<p>Name<p>'New'"), "OK");

  // A page whose values hold quotes, the argument separator and the field separator.
  const std::string text = "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Control_Body>\r\n"
                           "Title=O'Brien's <p> page; ok\r\n</Control_Body>\r\n";
  testing::WriteFile(dir / "pages" / "MainPage.txt", text);
  testing::WriteFile(dir / "pages" / "Extra.txt", "<Config>\n</Config>\n");
  auto r = load(dir);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("table Customers: exists, kept"), std::string::npos) << r.output;

  EXPECT_EQ(page("MainPage"), text);
  // The file was written with bare LF and is stored with CRLF.
  EXPECT_EQ(page("Extra"), "<Config>\r\n</Config>\r\n");
  // One row, not two: the second load replaced the page.
  EXPECT_EQ(count("TORVAN_DudiviRevu_data WHERE PageName='MainPage'"), "1");
  // Five seeded and one inserted above, so the second load neither emptied the table nor seeded it
  // again.
  EXPECT_EQ(count("Customers"), "6");
  EXPECT_EQ(count("Products"), "10");

  // With --reset the inserted customer is gone and the count is back to five, while the page still
  // comes from the changed folder.
  auto reset = load(dir, {"--reset"});
  ASSERT_EQ(reset.status, 0) << reset.output;
  EXPECT_EQ(count("Customers"), "5");
  EXPECT_EQ(page("MainPage"), text);
}

TEST_F(AppLoaderTest, FailuresNameTheirCauseAndExitWithStatusOne) {
  auto badLogin = load(kDemoApp, {}, DataServerProcess::ConnectString("wrong"));
  EXPECT_EQ(badLogin.status, 1);
  EXPECT_NE(badLogin.output.find("Login failed"), std::string::npos) << badLogin.output;

  fs::path dir = copyDemo();
  // The first statement is valid and the second is not, so the message has to give number 2,
  // counting from 1.
  testing::WriteFile(dir / "tables.sql", "CREATE TABLE Good (a int);\nCREATE TABLE Bad (a int,,);\n");
  auto badSql = load(dir);
  EXPECT_EQ(badSql.status, 1);
  EXPECT_NE(badSql.output.find("tables.sql statement 2 (CREATE TABLE Bad"), std::string::npos) << badSql.output;

  auto missing = load(work.path() / "nothing");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("is not a folder"), std::string::npos) << missing.output;

  // A page with errors: reported at its line, and nothing of the folder is stored.
  fs::path broken = work.path() / "broken";
  // A second copy under another name, because the folder made by copyDemo() exists already and its
  // tables.sql is broken.
  fs::copy(kDemoApp, broken, fs::copy_options::recursive);
  testing::WriteFile(broken / "pages" / "MainPage.txt", "<Config>\n</Config>\n<Controls>\n");
  auto refused = load(broken);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find((broken / "pages" / "MainPage.txt").string() +
                                ":3: <Controls> has no end marker </Controls>"), std::string::npos)
      << refused.output;
  // The page table itself must be absent, so this also covers the earlier failed loads on the same
  // server.
  EXPECT_NE(count("TORVAN_DudiviRevu_data").find("no such table"), std::string::npos) << "nothing was loaded";

  // Without --user and --conn the command line is incomplete, which has a status of its own, 2,
  // apart from the 1 of a failed load.
  auto usage = RunProgram({TORVAN_APPLOADER_BIN, "--connect", "x", kDemoApp.string()});
  EXPECT_EQ(usage.status, 2);
}

TEST_F(AppLoaderTest, AnUnreachableServerIsReported) {
  // The port of this test's own server after it stopped.
  const int port = server.port;
  // The server must really have stopped, or the loader could still reach it; the fixture made its
  // own connection before this.
  ASSERT_EQ(server.process->terminate(), 0);
  auto r = RunProgram({TORVAN_APPLOADER_BIN, "--connect", "127.0.0.1:" + std::to_string(port), "--user", "u",
                       "--conn", DataServerProcess::ConnectString(), kDemoApp.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cannot reach the data server"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace torvan::apploader

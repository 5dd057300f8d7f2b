// Page definitions read from a real data server: the record read, the cache files by mode, and a
// page built from what the server returned.
#include <gtest/gtest.h>

#include <filesystem>

#include "pages/loader.h"
#include "pages/names.h"
#include "unit/data/dataserver_fixture.h"
#include "unit/pages/pages_fixture.h"

namespace torvan::pages {
namespace {

using torvan::testing::DataServerProcess;
using testing::Block;
using testing::FakeHost;
using testing::Page;

// One server process serves the whole suite, while each test gets its own host and temporary
// directory. Rows stored by one test stay in the table for the next, but cache files do not carry
// over. The directory is declared before the host, so it outlives it.
class PageLoadingFromServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new DataServerProcess(); }
  static void TearDownTestSuite() {
    // The server has to stop with exit code 0 before its object is deleted, so an unclean shutdown
    // fails the suite.
    EXPECT_EQ(server_->process->terminate(), 0);
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    host.identity.UserHYDWID = "demo";
    host.identity.UserId = "demo_Mobile";
    host.identity.DataConnectString = DataServerProcess::ConnectString();
    std::string err;
    ASSERT_TRUE(host.data.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2)) << err;
    host.useDataServer = true;
    host.session.SystemPath = dir.str();
    // SetUp runs for each test against the same server, so the table may be created only once. The
    // flag is set after the assertion, so a failed attempt does not count as done.
    static bool made = false;
    if (!made) {
      ASSERT_TRUE(host.data.Create_Drop_Alter_Table(
          "CREATE TABLE TORVAN_DudiviRevu_data(PageName nvarchar(100) null, PageMx ntext null)"));
      made = true;
    }
  }

  // Replaces the row of a page: deleting first keeps one row per name. Quotes are doubled for the
  // SQL literals, and the step of 2 skips the pair just made, so O'Brien becomes O''Brien and the
  // loop ends.
  void Store(const std::string& name, const std::string& text) {
    std::string q = name;
    std::string t = text;
    for (auto* s : {&q, &t})
      for (std::size_t p = 0; (p = s->find('\'', p)) != std::string::npos; p += 2) s->insert(p, 1, '\'');
    host.data.Delete_OneRecord("TORVAN_DudiviRevu_data<p>PageName='" + q + "'");
    ASSERT_EQ(host.data.Insert_OneRecord("TORVAN_DudiviRevu_data<p>PageName,PageMx<p>'" + q + "','" + t + "'"),
              "OK");
  }

  static DataServerProcess* server_;
  torvan::testing::TempDir dir;
  FakeHost host;
};
DataServerProcess* PageLoadingFromServer::server_ = nullptr;

TEST_F(PageLoadingFromServer, BuildsAPageReadFromTheServerAndCachesItByMode) {
  Store("Main", Page({"E=Control"}, Block("E", "0<c>0<c>1<c>1<c>1<c><c>first"), {"Title=主页"}));
  host.pages.VYXMode = 0;
  ShowOpenScrollBox(host, "Main", false, false);
  auto* e = ReturnCreateControl(host.pages, "E", 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(host.javaScript.back(), "$('title').html('主页');");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.str()) / "TEMP" / "Main.zuvp"));

  // Changed in the database: mode 0 keeps the cached text, mode 1 reads it again.
  Store("Main", Page({"E=Control"}, Block("E", "0<c>0<c>1<c>1<c>1<c><c>second")));
  EXPECT_NE(GetADudiviRevu(host, "Main", kPageTypePage).find("first"), std::string::npos);
  host.pages.VYXMode = 1;
  EXPECT_NE(GetADudiviRevu(host, "Main", kPageTypePage).find("second"), std::string::npos);
  // Back in mode 0 the cached text is now the second one, because the mode 1 read also renewed the
  // cache.
  host.pages.VYXMode = 0;
  EXPECT_NE(GetADudiviRevu(host, "Main", kPageTypePage).find("second"), std::string::npos);
}

TEST_F(PageLoadingFromServer, QuotedNamesAndMissingPages) {
  host.pages.VYXMode = 2;
  Store("O'Brien", Page({}, "", {"Title=q"}));
  // The name is passed with its plain quote; doubling it for the query is up to the code below
  // this call.
  EXPECT_NE(GetADudiviRevu(host, "O'Brien", kPageTypePage).find("Title=q"), std::string::npos);
  // A name that tries to close the quote reads nothing and changes nothing.
  EXPECT_EQ(GetADudiviRevu(host, "x' OR '1'='1", kPageTypePage), "");
  ShowOpenScrollBox(host, "Nope", false, false);
  EXPECT_EQ(host.alerts, (std::vector<std::string>{"页面 Nope 不存在"}));
}

}  // namespace
}  // namespace torvan::pages

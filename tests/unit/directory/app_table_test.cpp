/*
 * Tests the application table through the same text requests a client sends. The fixture writes an
 * INI file into a temporary folder, opens an AppTable on it and passes each query to
 * HandleRequest, whose reply is a line of fields parted by "<p>" with the status in field 1. The
 * tests pin the field numbers, the password checks, the error replies, the creation of sections
 * and the registration password. Several of them change the table or its file, so each test gets a
 * fresh folder and table from the fixture.
 */
#include "directory/app_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "directory/register_key.h"
#include "unit/data/test_process.h"
#include "util/items.h"

namespace torvan::directory {
namespace {

// The addresses and ports in [demo] all differ, so a reply that swaps two fields fails the
// numbering tests.
constexpr const char* kTable =
    "; applications\n"
    "[demo]\n"
    "DbHost=10.0.0.5\n"
    "DbPort=1433\n"
    "DataServerIP=127.0.0.1\n"
    "DataServerPort=9100\n"
    "WebServerIP=127.0.0.2\n"
    "WebServerPort=8077\n"
    "DbPassword=secret\n"
    "DbType=MSSQL\n"
    "PageCacheMode=1\n"
    "HYDWSM=Demo Org\n"
    "\n"
    "[bare]\n"
    "DbType=ACCESS\n";

class AppTableTest : public ::testing::Test {
 protected:
  // The inner parentheses turn the comma into an operator: the file is written first, then its
  // path becomes the constructor's single argument. Members are initialised in the order of their
  // declaration, so dir must stay above table.
  AppTableTest() : table((testing::WriteFile(dir.path() / "apps.ini", kTable), dir.path() / "apps.ini")) {}
  // A path that HandleRequest doesn't serve yields no value. "(none)" keeps that case apart from
  // an error reply, which has VYX_ERROR in field 1.
  std::string get(const std::string& query) { return HandleRequest(table, "/HYDWID?" + query).value_or("(none)"); }
  testing::TempDir dir;
  AppTable table;
};

TEST_F(AppTableTest, LoginReplyFieldNumbering) {
  std::string r = get("Function=get_app_all_info&HYDWID=demo&VYX_WebApp_Request=VYX_WEBAPP_MOBILE_LOGIN");
  // Fields count from 1. Numbers 2, 7 and 8 are not pinned here.
  const std::pair<int, const char*> fields[] = {{1, "VYX_OK"}, {3, "10.0.0.5"}, {4, "1433"},   {5, "127.0.0.1"},
                                                {6, "9100"},   {9, "secret"},   {10, "MSSQL"}, {11, "1"}};
  for (auto [n, v] : fields) EXPECT_EQ(util::GetItem(r, "<p>", n), v) << n;
}

TEST_F(AppTableTest, CopyReplyFieldNumbering) {
  std::string r = get("Function=get_app_all_info&HYDWID=demo&VYX_WebApp_Request=VYX_WEBAPP_MOBILE_COPYVYXSYSTEM");
  // The numbering differs from the login reply: the data server sits in fields 4 and 5 instead of
  // 5 and 6, and the password in 8 instead of 9. The two lists can't be shared.
  const std::pair<int, const char*> fields[] = {{1, "VYX_OK"}, {4, "127.0.0.1"}, {5, "9100"}, {6, "127.0.0.2"},
                                                {7, "8077"},   {8, "secret"},    {9, "MSSQL"}};
  for (auto [n, v] : fields) EXPECT_EQ(util::GetItem(r, "<p>", n), v) << n;
}

TEST_F(AppTableTest, ConnectionInfoChecksThePassword) {
  EXPECT_EQ(get("Function=get_app_conn_info&HYDWID=demo&Password=secret"),
            "VYX_OK<p>10.0.0.5<p>1433<p>127.0.0.1<p>9100<p>MSSQL");
  // Only the case of the last letter differs, so the comparison must be exact. Leaving the
  // password out fails too.
  EXPECT_NE(util::GetItem(get("Function=get_app_conn_info&HYDWID=demo&Password=secreT"), "<p>", 1), "VYX_OK");
  EXPECT_NE(util::GetItem(get("Function=get_app_conn_info&HYDWID=demo"), "<p>", 1), "VYX_OK");
}

TEST_F(AppTableTest, FailuresAreNotVyxOk) {
  // In turn: an unknown section, an unknown request, a name with path characters, an unknown
  // function, a broken percent escape and an empty query.
  for (const char* q : {"Function=get_app_all_info&HYDWID=nobody&VYX_WebApp_Request=VYX_WEBAPP_MOBILE_LOGIN",
                        "Function=get_app_all_info&HYDWID=demo&VYX_WebApp_Request=OTHER",
                        "Function=get_app_conn_info&HYDWID=../demo&Password=x", "Function=unknown",
                        "Function=get_app_all_info&HYDWID=%zz", ""})
    EXPECT_EQ(util::GetItem(get(q), "<p>", 1), "VYX_ERROR") << q;
  // Another path gives no value at all, so the caller can tell "not mine" from a failed request.
  EXPECT_FALSE(HandleRequest(table, "/other?Function=get_app_all_info"));
}

TEST_F(AppTableTest, CreateAddsASectionOnceAndRefusesInjectedLines) {
  // The port is left empty on purpose, and p%26w stands for the password p&w.
  std::string q = "Function=create_vyx_app&HYDWID=shop&HYDWSM=5546&AppUserTel=1&AppUserName=41&RunType=1&"
                  "SqlServerIP=10.1.1.1&SqlServerPort=&DataServerIP=127.0.0.1&DataServerPort=9100&"
                  "WebServerIP=127.0.0.1&WebServerPort=8077&Password=p%26w";
  EXPECT_EQ(get(q), "VYX_OK");
  EXPECT_EQ(util::GetItem(get(q), "<p>", 1), "VYX_ERROR");
  // The empty port keeps its place as "<p><p>", so later fields don't move up. MSSQL appears
  // although the query named no database type.
  EXPECT_EQ(get("Function=get_app_conn_info&HYDWID=shop&Password=p%26w"),
            "VYX_OK<p>10.1.1.1<p><p>127.0.0.1<p>9100<p>MSSQL");
  // The value decodes to "x", a line break and "[demo]". Written as it is, it would open a section
  // of its own in the file.
  EXPECT_EQ(util::GetItem(get("Function=create_vyx_app&HYDWID=evil&Password=x%0A%5Bdemo%5D"), "<p>", 1), "VYX_ERROR");
  EXPECT_FALSE(table.find("evil"));
}

TEST_F(AppTableTest, RegisteringNeedsTheRegistrationPasswordOnceOneIsSet) {
  const std::string hash = HashRegisterKey("Reg-Pass&1");
  EXPECT_EQ(hash.find("Reg-Pass"), std::string::npos);
  EXPECT_TRUE(IsRegisterKeyHash(hash));
  EXPECT_NE(HashRegisterKey("Reg-Pass&1"), hash);  // salted
  // From here on a create request needs the matching RegisterKey.
  table.setRegisterKeyHash(hash);
  struct Case {
    std::string key;
    bool ok;
  };
  // In turn: no key, wrong case, one character short, one too many, and the exact key. %261
  // decodes to "&1".
  const Case cases[] = {{"", false}, {"&RegisterKey=reg-pass%261", false}, {"&RegisterKey=Reg-Pass", false},
                        {"&RegisterKey=Reg-Pass%261x", false}, {"&RegisterKey=Reg-Pass%261", true}};
  int n = 0;
  for (const auto& c : cases) {
    // A new name for each case, so a refusal can't come from a section that already exists. The
    // accepted fifth case becomes app5, which the file check below looks for.
    std::string id = "app" + std::to_string(++n);
    std::string r = get("Function=create_vyx_app&HYDWID=" + id + "&Password=pw" + c.key);
    EXPECT_EQ(util::GetItem(r, "<p>", 1), c.ok ? "VYX_OK" : "VYX_ERROR") << c.key;
    EXPECT_EQ(table.find(id).has_value(), c.ok) << c.key;
  }
  // The key is checked, never kept.
  std::ifstream in(table.file());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Finding the new section proves the file was really read; on an empty text the next check would
  // pass for nothing.
  EXPECT_NE(text.find("[app5]"), std::string::npos);
  EXPECT_EQ(text.find("Reg-Pass"), std::string::npos);
}

TEST(RegisterKey, OnlyWellFormedHashesCount) {
  const std::string good = HashRegisterKey("x");
  EXPECT_TRUE(CheckRegisterKey(good, "x"));
  EXPECT_FALSE(CheckRegisterKey(good, "y"));
  // The last three each spoil one part of the hash text: a count of 1, a salt "zz" that is not
  // hexadecimal, and a hash of one digit instead of 64.
  const std::string hashes[] = {std::string(), std::string("x"), "plain$100000$00$00",
                                 "pbkdf2-sha256$1$00$" + std::string(64, '0'),
                                 "pbkdf2-sha256$100000$zz$" + std::string(64, '0'),
                                 "pbkdf2-sha256$100000$00$0"};
  for (const std::string& bad : hashes) {
    EXPECT_FALSE(IsRegisterKeyHash(bad)) << bad;
    EXPECT_FALSE(CheckRegisterKey(bad, "x")) << bad;
  }
}

TEST_F(AppTableTest, HandEditsCountAtOnce) {
  // The file is rewritten behind the open table. The request must find [late] without a reload
  // call.
  testing::WriteFile(table.file(), std::string(kTable) + "[late]\nDbType=MSSQL\n");
  EXPECT_EQ(util::GetItem(get("Function=get_app_all_info&HYDWID=late&VYX_WebApp_Request=VYX_WEBAPP_MOBILE_LOGIN"), "<p>", 1),
            "VYX_OK");
}

}  // namespace
}  // namespace torvan::directory

// Sessions of one runtime share its table locks: two sessions of one application contend for a
// table, a session of another application locks the same table name freely.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "integration/runtime_stack.h"
#include "support/browser_session.h"

namespace torvan::testing {
namespace {

// Lock and Unlock count their outcome in the labels Free and Busy.
std::string Button(const std::string& name, int y, const std::string& operation) {
  return "<Control_" + name + ">\r\nStart=20<c>" + std::to_string(y) + "<c>9<c>100<c>30<c><c>" +
         name + "\r\nExecLogical=OnlyLogical\r\nExecLogical.SQLString1=LockUnLockTable(" +
         operation + ";Orders;3600;2;3)\r\nExecLogical.SQLString2=Calculated(@Free+1;Free;0;)\r\n"
         "ExecLogical.SQLString3=Calculated(@Busy+1;Busy;0;)\r\n</Control_" + name + ">\r\n";
}

const std::string kPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nFree=Control\r\nBusy=Control\r\n"
    "Lock=Control\r\nUnlock=Control\r\n</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n"
    "</Control_Body>\r\n<Control_Free>\r\nStart=20<c>30<c>8<c>200<c>30<c><c>0\r\n</Control_Free>\r\n"
    "<Control_Busy>\r\nStart=20<c>60<c>8<c>200<c>30<c><c>0\r\n</Control_Busy>\r\n" +
    Button("Lock", 100, "0") + Button("Unlock", 140, "1");

std::string IdOf(const BrowserSession& s, const std::string& name) {
  for (const auto& op : s.history())
    if (op["op"] == "create" && op["p"].value("name", "") == name) return op["id"];
  throw std::runtime_error("no control " + name);
}

class TableLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [data, app] : {std::pair{&demo_, "demo"}, std::pair{&shop_, "shop"}}) {
      CreateSystemTables(*data, "", app);
      StorePage(*data, "MainPage", kPage, app);
    }
    WriteFile(dir_.path() / "apps.ini",
              DirectoryEntry("demo", demo_.port) + DirectoryEntry("shop", shop_.port));
    directory_ = std::make_unique<DirectoryProcess>((dir_.path() / "apps.ini").string());
    runtime_ = std::make_unique<RuntimeProcess>(
        dir_, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_->port) + "\r\n",
        std::vector<std::string>{"demo", "shop"});
  }

  std::unique_ptr<BrowserSession> Open(const std::string& app) {
    auto s = std::make_unique<BrowserSession>(runtime_->port, "HYDWID=" + app);
    s->reportScreen(390, 844);
    s->follow();
    EXPECT_FALSE(s->ended()) << s->endHtml();
    return s;
  }

  // Clicks the button and tells which list the command installed: "free", "busy" or "none".
  std::string Click(BrowserSession& s, const std::string& button) {
    nlohmann::json rq = {{"s", s.id()}, {"w", "w0"}, {"c", IdOf(s, button + "_1")}, {"e", "click"},
                         {"p", nlohmann::json::array()}, {"v", nlohmann::json::object()}};
    HttpReply r = HttpCall(runtime_->port, "POST", "/x/event", rq.dump());
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (j.is_discarded() || !j.contains("ops")) throw std::runtime_error("bad reply: " + r.body);
    std::string outcome = "none";
    for (const auto& op : j["ops"]) {
      if (op["op"] != "set" || !op["p"].contains("caption")) continue;
      if (op["id"] == IdOf(s, "Free_1")) outcome = outcome == "none" ? "free" : "both";
      if (op["id"] == IdOf(s, "Busy_1")) outcome = outcome == "none" ? "busy" : "both";
    }
    return outcome;
  }

  TempDir dir_;
  DataServerProcess demo_;
  DataServerProcess shop_{"TORVAN_shop", "shop"};
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> runtime_;
};

TEST_F(TableLocksTest, SessionsOfOneApplicationContendAndOtherApplicationsDoNot) {
  auto a = Open("demo"), b = Open("demo"), c = Open("shop");
  ASSERT_FALSE(a->ended() || b->ended() || c->ended());
  EXPECT_EQ(Click(*a, "Lock"), "free");
  EXPECT_EQ(Click(*b, "Lock"), "busy");
  EXPECT_EQ(Click(*a, "Lock"), "busy");  // the holder asking again within the period
  EXPECT_EQ(Click(*c, "Lock"), "free");
  EXPECT_EQ(Click(*b, "Unlock"), "free");  // whoever holds it
  EXPECT_EQ(Click(*b, "Lock"), "free");
  EXPECT_EQ(Click(*a, "Lock"), "busy");
}

}  // namespace
}  // namespace torvan::testing

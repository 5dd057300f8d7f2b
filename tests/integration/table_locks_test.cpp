// Sessions of one runtime share its table locks: two sessions of one application contend for a
// table, a session of another application locks the same table name freely.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "integration/lock_page.h"
#include "integration/runtime_stack.h"
#include "support/browser_session.h"

namespace torvan::testing {
namespace {

class TableLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [data, app] : {std::pair{&demo_, "demo"}, std::pair{&shop_, "shop"}}) {
      CreateSystemTables(*data, "", app);
      StorePage(*data, "MainPage", kLockPage, app);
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

  std::string Click(BrowserSession& s, const std::string& button) {
    return ClickLockButton(runtime_->port, s, button);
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

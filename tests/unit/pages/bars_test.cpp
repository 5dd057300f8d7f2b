/*
 * Drives the ExecMenu command against a fake host and checks the left menu bar and the top and
 * bottom status bars. Script lines go through RunScript, pages come from the host's in-memory db,
 * and the results are read from the bars and from the host's logs of queries, load-script traces,
 * messages and alerts. Those logs accumulate within a test, so a later count includes earlier
 * commands. Built controls carry a suffix naming their bar: 10001 for the left menu, 10000 for the
 * bottom bar, 10002 for the top bar.
 */
#include "pages/bars.h"

#include <gtest/gtest.h>

#include "pages/names.h"
#include "unit/pages/pages_fixture.h"
#include "webui/controls.h"

namespace torvan::pages {
namespace {

using testing::Block;
using testing::FakeHost;
using testing::Numbered;
using testing::Page;
using Names = std::vector<std::string>;

class Bars : public ::testing::Test {
 protected:
  void SetUp() override {
    // The load script leaves its argument in host.trace, so the trace shows how often a page's
    // logic ran.
    host.db["M"] = Page({"Menu1=Control"}, Block("Menu1", "0<c>0<c>1"), Numbered({"MyAddJS(menu)"}));
    host.db["S"] = Page({"Button1=Control"}, Block("Button1", "0<c>0<c>1"), Numbered({"MyAddJS(status)"}));
    // This load script fails with "bad m", the text that LoadLogicFailures looks for.
    host.db["Bad"] = Page({}, "", Numbered({"ExecSqlNoReturn(m)"}));
  }
  FakeHost host;
  // Must stay below host, because it binds to a member of it.
  PageState& s = host.pages;
};

TEST_F(Bars, StartHiddenAndEmpty) {
  for (auto* bar : {s.LeftSB, s.TopPanel, s.UniPanel1}) {
    EXPECT_FALSE(bar->visible());
    EXPECT_EQ(bar->componentCount(), 0u);
  }
  EXPECT_EQ(s.LeftSB->width(), 89);
  EXPECT_EQ(s.TopPanel->height(), 33);
  EXPECT_EQ(s.UniPanel1->height(), 43);
  EXPECT_EQ(s.UniPanel1->color(), 14935011);
}

TEST_F(Bars, ShowOnlyTouchesNoStatusBar) {
  // Mode 2 shows the menu and mode 1 hides it; neither needs a page, hence no query.
  host.RunScript({"ExecMenu(2)"});
  EXPECT_TRUE(s.LeftSB->visible());
  EXPECT_FALSE(s.TopPanel->visible());
  EXPECT_FALSE(s.UniPanel1->visible());
  EXPECT_TRUE(host.queries.empty());
  host.RunScript({"ExecMenu(1)"});
  EXPECT_FALSE(s.LeftSB->visible());
}

TEST_F(Bars, MenuModeFourWithDefaults) {
  // The fields are mode, page, position, width and colour. Width "abc" and colour "x" are not
  // numbers, so 105 and 16777215 take their place; position 1 aligns right.
  host.RunScript({"ExecMenu(4;M;1;abc;x)"});
  EXPECT_TRUE(s.LeftSB->visible());
  EXPECT_EQ(s.LeftSB->width(), 105);
  EXPECT_EQ(s.LeftSB->color(), 16777215);
  EXPECT_EQ(s.LeftSB->align(), webui::Align::Right);
  EXPECT_EQ(host.Owned(*s.LeftSB), (Names{"Menu1_10001"}));
  EXPECT_EQ(host.trace, (Names{"menu"}));
  // Mode 3 rebuilds hidden; the old controls go first.
  host.RunScript({"ExecMenu(3;M;0;120;255)"});
  EXPECT_FALSE(s.LeftSB->visible());
  EXPECT_EQ(s.LeftSB->align(), webui::Align::Left);
  EXPECT_EQ(s.LeftSB->width(), 120);
  EXPECT_EQ(host.Owned(*s.LeftSB), (Names{"Menu1_10001"}));
  // Mode 5 builds from the stored text over the existing controls, without reading.
  std::size_t reads = host.queries.size();
  // Menu1_10001 is still owned by the bar, so the second build stops on the duplicate name, which
  // shows that mode 5 clears nothing first.
  host.RunScript({"ExecMenu(5)"});
  EXPECT_EQ(host.queries.size(), reads);
  EXPECT_EQ(host.Owned(*s.LeftSB), (Names{"Menu1_10001"}));
  EXPECT_EQ(host.messages, (Names{"控件 : Menu1 A component named Menu1_10001 already exists"}));
}

TEST_F(Bars, StatusPositionTwoBuildsBothBarsFromOneRead) {
  // The second five fields repeat the pattern for the status bar, with a height in place of the
  // width. Position 2 fills the top and the bottom bar.
  host.RunScript({"ExecMenu(4;S;0;100;0;4;S;2;60;255)"});
  EXPECT_EQ(host.queries.size(), 1u);  // same page for menu and status: read once
  EXPECT_EQ(host.Owned(*s.TopPanel), (Names{"Button1_10002"}));
  EXPECT_EQ(host.Owned(*s.UniPanel1), (Names{"Button1_10000"}));
  EXPECT_TRUE(s.TopPanel->visible());
  EXPECT_EQ(s.TopPanel->height(), 60);
  EXPECT_EQ(s.UniPanel1->color(), 255);
  // One run for the menu and one for each of the two status bars.
  EXPECT_EQ(host.trace, (Names{"status", "status", "status"}));
  // A script on page 3 finds the bottom bar's Button1 before anything else.
  EXPECT_EQ(ReturnCreateControl(s, "Button1", 3), FindOwnedControl(s.UniPanel1, "Button1_10000"));
  // The prefix restricts the search to the top bar, so the bottom bar's Button1 no longer wins.
  EXPECT_EQ(ReturnCreateControl(s, "TopPanel.Button1", 3)->name(), "Button1_10002");
}

TEST_F(Bars, StatusBarAloneAndUnknownPositions) {
  // Menu mode 0 with empty fields leaves the menu alone. Position 1 means the bottom bar only, and
  // height "x" falls back to 50.
  host.RunScript({"ExecMenu(0;;;;;4;S;1;x;y)"});
  EXPECT_TRUE(s.UniPanel1->visible());
  EXPECT_EQ(s.UniPanel1->height(), 50);
  EXPECT_FALSE(s.TopPanel->visible());
  EXPECT_EQ(host.Owned(*s.UniPanel1), (Names{"Button1_10000"}));
  EXPECT_EQ(s.OpenListBoxTopStatueBar.count(), 0u);
  host.RunScript({"ExecMenu(0;;;;;4;S;7)"});  // position 7: no bar, nothing stored
  EXPECT_EQ(s.OpenListBoxTopStatueBar.count(), 0u);
}

TEST_F(Bars, LaterBuildsInTheFollowingRequest) {
  // The trailing 1 postpones building to a browser callback. Defaults are settled before that:
  // width "x" already appears as 105 in the request below.
  host.RunScript({"ExecMenu(4;M;0;x;;4;S;2;;;1)"});
  EXPECT_EQ(host.queries.size(), 2u);  // both pages read during the command
  EXPECT_EQ(s.LeftSB->componentCount(), 0u);
  ASSERT_EQ(host.javaScript.size(), 1u);
  EXPECT_EQ(host.javaScript[0],
            "ajaxRequest(MainForm.window,'AjaxLoadScrollBoxAndStatueBar',['CDExec=4','CDWZ=0',"
            "'CDKD=105','CDYS=16777215','ZTLExec=4','ZTLWZ=2','ZTLGD=50','ZTLYS=16777215'],true);");
  // Stands in for the browser's callback by passing the same parameters. The query count stays at
  // 2 because the text read during the command is used.
  AjaxLoadScrollBoxAndStatueBar(
      host, util::TextList{"CDExec=4", "CDWZ=0", "CDKD=105", "CDYS=16777215", "ZTLExec=4", "ZTLWZ=2",
                           "ZTLGD=50", "ZTLYS=16777215"});
  EXPECT_EQ(host.Owned(*s.LeftSB), (Names{"Menu1_10001"}));
  EXPECT_EQ(host.Owned(*s.TopPanel), (Names{"Button1_10002"}));
  EXPECT_EQ(host.Owned(*s.UniPanel1), (Names{"Button1_10000"}));
  EXPECT_EQ(host.queries.size(), 2u);
}

TEST_F(Bars, LoadLogicFailures) {
  host.RunScript({"ExecMenu(4;Bad;;;;4;Bad;0)"});
  ASSERT_EQ(host.alerts.size(), 2u);
  // rfind with position 0 is a prefix test; whatever follows the error text is left open.
  EXPECT_EQ(host.alerts[0].rfind("菜单栏创建时有逻辑错误 bad m", 0), 0u) << host.alerts[0];
  EXPECT_EQ(host.alerts[1].rfind("状态栏创建时有逻辑错误 bad m", 0), 0u) << host.alerts[1];
}

}  // namespace
}  // namespace torvan::pages

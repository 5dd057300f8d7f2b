/*
 * Follows a page from its stored text to live controls: walking a definition, choosing and filling
 * scroll box slots, previewing, the public window, and the text cache on disk. Walker tests call
 * CreateControlToWindow on a parsed definition, Loading tests enter through ShowOpenScrollBox,
 * PreviewScrollBox or script commands with the fake host's db as the database, and Cache tests
 * call GetADudiviRevu with their own query callback and folder. Much of the evidence is in logs
 * that grow during a test, so a count such as queries.size() covers everything since its start,
 * and the order of calls matters.
 */
#include "pages/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "pages/bars.h"
#include "pages/names.h"
#include "pages/walker.h"
#include "unit/pages/pages_fixture.h"
#include "util/codec.h"
#include "webui/controls.h"

namespace torvan::pages {
namespace {

using testing::Block;
using testing::FakeHost;
using testing::Numbered;
using testing::Page;
using Names = std::vector<std::string>;

class Walker : public ::testing::Test {
 protected:
  // Builds the text into one slot, which serves as both owner and parent. The slot number is also
  // the page number, so control E1 in slot 2 becomes E1_2.
  bool Build(const std::string& text, int slot = 1, std::string_view end = {}) {
    page = PageDefinition(text);
    PageContext ctx = host.Context();
    return CreateControlToWindow(ctx, host.Slot(slot), host.Slot(slot), page, std::to_string(slot), end);
  }
  FakeHost host;
  PageDefinition page;
};

TEST_F(Walker, BuildsPanelsPageControlsAndTabSheets) {
  // The third field of Start is the kind that selects the factory: here 1 is an edit, 2 a panel, 3
  // a page control. In E1's block the first field is the left position and the seventh the text.
  std::string blocks = Block("E1", "5<c>6<c>1<c>10<c>10<c><c>hello") + Block("P", "0<c>0<c>2") +
                       Block("E2", "0<c>0<c>1") + Block("PC", "0<c>0<c>3") +
                       Block("E4", "0<c>0<c>1") + Block("E3", "0<c>0<c>1") +
                       "<Panel_P>\r\nE2=Control\r\n</Panel_P>\r\n"
                       "<PageControl_PC>\r\nSheet_1=First\r\nPlain=Second\r\n</PageControl_PC>\r\n"
                       "<TabSheet_Sheet>\r\nE4=Control\r\n</TabSheet_Sheet>\r\n"
                       "<TabSheet_Plain>\r\nE3=Control\r\n</TabSheet_Plain>\r\n";
  EXPECT_TRUE(Build(Page({"E1=Control", "P=Panel", "PC=PageControl"}, blocks), 2, "Done"));
  webui::Control& slot = host.Slot(2);
  // The slot owns controls at every depth, listed depth first in creation order; nesting shows
  // only in parent(). Tab sheets keep their listed names, so Sheet_1 does not become Sheet_1_2.
  EXPECT_EQ(host.Owned(slot), (Names{"E1_2", "P_2", "E2_2", "PC_2", "Sheet_1", "E4_2", "Plain"}));
  auto* e1 = static_cast<webui::TUniEdit*>(ReturnCreateControl(host.pages, "E1", 2));
  ASSERT_NE(e1, nullptr);
  EXPECT_EQ(e1->text(), "hello");
  EXPECT_EQ(e1->left(), 5);
  EXPECT_EQ(e1->parent(), &slot);
  EXPECT_EQ(ReturnCreateControl(host.pages, "E2", 2)->parent(), ReturnCreateControl(host.pages, "P", 2));
  // Looked up by its exact run-time name, since ReturnCreateControl would add the page number to
  // it.
  webui::Control* sheet = FindOwnedControl(&slot, "Sheet_1");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(static_cast<webui::TUniTabSheet*>(sheet)->caption(), "First");
  EXPECT_EQ(sheet->parent(), ReturnCreateControl(host.pages, "PC", 2));
  EXPECT_EQ(ReturnCreateControl(host.pages, "E4", 2)->parent(), sheet);
  // A sheet name without "_" reads the section of an empty name: the sheet stays empty.
  EXPECT_EQ(ReturnCreateControl(host.pages, "E3", 2), nullptr);
  // The end argument names the request sent to the browser once the build has succeeded.
  EXPECT_EQ(host.javaScript, (Names{"ajaxRequest(MainForm.window,'Done',[]);"}));
  EXPECT_TRUE(host.messages.empty());
  // The Start fields of the last control created stay in the session.
  EXPECT_EQ(host.pages.start().ZUVTag, "1");
}

// One Start value for control B, with what it leads to. An empty message means the build succeeds.
struct FailureCase {
  std::string startOfB;
  std::string message;
  Names created;
};

TEST_F(Walker, AFailingControlEndsItsContainer) {
  // A precedes B and C follows it, so the owned names show where the walk stopped: A_1 survives a
  // failure and C_1 is never reached. The value 99999999999 does not fit a 32-bit integer and is
  // reported like text that is no number.
  const FailureCase cases[] = {
      {"0<c>0<c>abc", "控件 : B 'abc' is not a valid integer value", {"A_1"}},
      {"0<c>0<c>", "控件 : B '' is not a valid integer value", {"A_1"}},
      {"0<c>0<c>99999999999", "控件 : B '99999999999' is not a valid integer value", {"A_1"}},
      {"0<c>0<c>9", "控件 : B boom", {"A_1"}},
      {"0<c>0<c>50", "", {"A_1", "C_1"}},  // a kind without factory creates nothing
  };
  for (const auto& c : cases) {
    // A new host for each case keeps names and messages of one case out of the next.
    FakeHost fresh;
    PageDefinition p(Page({"A=Control", "B=Control", "C=Control"},
                          Block("A", "0<c>0<c>1") + Block("B", c.startOfB) + Block("C", "0<c>0<c>1")));
    PageContext ctx = fresh.Context();
    bool ok = CreateControlToWindow(ctx, fresh.Slot(1), fresh.Slot(1), p, "1", "End");
    EXPECT_EQ(ok, c.message.empty()) << c.startOfB;
    EXPECT_EQ(fresh.messages, c.message.empty() ? Names{} : Names{c.message}) << c.startOfB;
    EXPECT_EQ(fresh.Owned(fresh.Slot(1)), c.created) << c.startOfB;
    // The end request goes out only after success; a failed build must not tell the browser that
    // it is done.
    EXPECT_EQ(fresh.javaScript.size(), c.message.empty() ? 1u : 0u) << c.startOfB;
  }
}

TEST_F(Walker, FailureInsideAPanelEndsOnlyThePanel) {
  std::string blocks = Block("P", "0<c>0<c>2") + Block("X", "0<c>0<c>9") + Block("Y", "0<c>0<c>1") +
                       Block("Z", "0<c>0<c>1") + "<Panel_P>\r\nX=Control\r\nY=Control\r\n</Panel_P>\r\n";
  // The failure of X skips Y, but the outer list goes on to Z and the result is still true. A
  // logged message therefore does not imply a false result.
  EXPECT_TRUE(Build(Page({"P=Panel", "Z=Control"}, blocks)));
  EXPECT_EQ(host.messages, (Names{"控件 : X boom"}));
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"P_1", "Z_1"}));
}

TEST_F(Walker, SelfContainingPanelFailsOnItsName) {
  std::string blocks = Block("P", "0<c>0<c>2") + "<Panel_P>\r\nP=Panel\r\n</Panel_P>\r\n";
  EXPECT_TRUE(Build(Page({"P=Panel"}, blocks)));
  // The copy inside fails on its name before it builds anything.
  EXPECT_EQ(host.messages, (Names{"控件 : P A component named P_1 already exists"}));
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"P_1"}));
}

TEST_F(Walker, NestingIsBounded) {
  // Panels P0 … P39, each inside the one before.
  std::string blocks, list;
  // P0 to P31 make 32 levels, and P32 is the first one refused. Going on to P39 shows that the
  // walk stops at the limit and not at the end of the list.
  for (int i = 0; i < 40; ++i) {
    std::string p = "P" + std::to_string(i);
    blocks += Block(p, "0<c>0<c>2") + "<Panel_" + p + ">\r\nP" + std::to_string(i + 1) +
              "=Panel\r\n</Panel_" + p + ">\r\n";
  }
  EXPECT_TRUE(Build(Page({"P0=Panel"}, blocks)));
  EXPECT_EQ(host.messages, (Names{"控件 : P32 容器嵌套超过 32 层"}));
  EXPECT_EQ(host.Slot(1).componentCount(), static_cast<std::size_t>(kMaxContainerNesting));
}

TEST_F(Walker, DuplicateNamesFailEvenWhenTheFactoryDoesNotCheck) {
  // This factory sets the name without looking for duplicates, so the walker itself has to notice
  // the clash. The check ignores letter case: a_1 collides with A_1. The control already made for
  // it is gone afterwards, and B is not attempted.
  host.factories.add(5, [](FactoryArgs& a) -> webui::Control* {
    auto& e = a.owner.create<webui::TUniEdit>();
    e.setName(GetRealControlName(a.designName, a.pageCount));
    return &e;
  });
  EXPECT_FALSE(Build(Page({"A=Control", "a=Control", "B=Control"},
                          Block("A", "0<c>0<c>5") + Block("B", "0<c>0<c>5"))));
  EXPECT_EQ(host.messages, (Names{"控件 : a A component named a_1 already exists"}));
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"A_1"}));
}

TEST_F(Walker, BadDefinitionsNeverCrash) {
  // A fixed seed gives the same junk on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::string junk(256 * 1024, ' ');
  // About one character in five is a line break, which yields many short lines for the parser
  // instead of one long one.
  for (auto& ch : junk) ch = static_cast<char>(rng() % 5 == 0 ? '\n' : rng() % 256);
  const std::string texts[] = {
      "",
      "<Controls>\r\n</Controls>",
      "<Controls>\r\nA=Control",               // no end marker: nothing
      "<Controls>\r\nA=Control\r\n</Controls>",  // no block: '' is not a valid integer value
      "<Controls>\r\nA\r\n=\r\n</Controls>\r\n" + Block("A", "0<c>0<c>1"),
      Page({"A=Control"}, Block("A", "-99999999<c>99999999<c>1<c>2147483647<c>-5")),
      "<Controls>\r\n" + junk + "\r\n</Controls>\r\n" + junk,
      std::string(10 << 20, 'x'),
  };
  for (const auto& t : texts) {
    FakeHost fresh;
    PageDefinition p(t);
    PageContext ctx = fresh.Context();
    CreateControlToWindow(ctx, fresh.Slot(1), fresh.Slot(1), p, "1");
    // The first failing control ends its list, so even bad input produces no more than one
    // message.
    EXPECT_LE(fresh.messages.size(), 1u);
  }
}

// The last "_" part is dropped, and a "_VYXRTC" part with its number before it goes too, while
// other underscores stay, as in A_B_2. A sheet name without "_" yields an empty name, which is why
// sheet Plain stays empty in the Walker test above.
TEST(DesignNames, OfContainers) {
  EXPECT_EQ(ContainerDesignName("P_2"), "P");
  EXPECT_EQ(ContainerDesignName("P_VYXRTC3_2"), "P");
  EXPECT_EQ(ContainerDesignName("A_B_2"), "A_B");
  EXPECT_EQ(TabSheetDesignName("Sheet_1"), "Sheet");
  EXPECT_EQ(TabSheetDesignName("Sheet_VYXRTC2_1"), "Sheet");
  EXPECT_EQ(TabSheetDesignName("Sheet"), "");
}

// --- Page building and slots ---------------------------------------------------------------------

class Loading : public ::testing::Test {
 protected:
  // A has a title and a colour, B a picture competing with a colour, L a load script that leaves a
  // trace, and Bad one that fails. C, D and E2 are minimal pages for occupying further slots.
  void SetUp() override {
    host.db["A"] = Page({"E=Control"}, Block("E", "0<c>0<c>1<c>1<c>1<c><c>a"),
                        {"Title=Page A", "Color=255"} );
    host.db["B"] = Page({"E=Control"}, Block("E", "0<c>0<c>1"),
                        {"BackPicture=b.png", "Color=255"});
    host.db["L"] = Page({}, "", Numbered({"MyAddJS(load @HYDWID)"}));
    host.db["Bad"] = Page({}, "", Numbered({"ExecSqlNoReturn(x)"}));
    for (auto n : {"C", "D", "E2"}) host.db[n] = Page({"E=Control"}, Block("E", "0<c>0<c>1"));
  }
  // Gives the index of the visible slot, or -1 when all are hidden, and fails the test if two are
  // visible at once.
  int Shown() {
    int shown = -1;
    for (int i = 0; i < kSlotCount; ++i)
      if (host.Slot(i).visible()) {
        EXPECT_EQ(shown, -1) << "two slots shown";
        shown = i;
      }
    return shown;
  }
  FakeHost host;
};

TEST_F(Loading, CreateMyWebPageBuildsTitleColourAndControls) {
  // The first flag asks for the page's load script to run, the second for a rebuild of a page that
  // is already held.
  ShowOpenScrollBox(host, "A", false, false);
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"E_1"}));
  EXPECT_EQ(host.Slot(1).color(), 255);
  EXPECT_EQ(host.javaScript, (Names{"$('title').html('Page A');"}));
  EXPECT_EQ(host.queries, (Names{"TORVAN_DudiviRevu_data<p>PageMx<p>PageName='A'"}));
}

TEST_F(Loading, BackPictureTakesThePlaceOfTheColour) {
  ShowOpenScrollBox(host, "B", false, false);
  // The picture is an extra control, so it is searched for by its exact name; the trailing 1 is
  // the slot number.
  auto* img = static_cast<webui::TUniImage*>(FindOwnedControl(&host.Slot(1), "MyBackPicture1"));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->url(), "http://app/UIPicture/b.png");
  EXPECT_TRUE(img->stretch());
  EXPECT_EQ(img->align(), webui::Align::Client);
  // B also sets Color=255, which must be ignored once a picture is given.
  EXPECT_NE(host.Slot(1).color(), 255);
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"MyBackPicture1", "E_1"}));
}

TEST_F(Loading, MissingPageAlertsAndLeavesAllSlotsHidden) {
  ShowOpenScrollBox(host, "A", false, false);
  // Page A was visible before this call, so -1 below means that it was hidden too. The missing
  // page still takes slot 2 and its name is recorded there.
  ShowOpenScrollBox(host, "Nope", false, false);
  EXPECT_EQ(host.alerts, (Names{"页面 Nope 不存在"}));
  EXPECT_EQ(Shown(), -1);
  EXPECT_EQ(host.pages.ScrollBoxInfo[2].PageName, "Nope");
}

TEST_F(Loading, AFailedReadLeavesNoSlotRecordedForThePage) {
  // Four pages occupy slots 1 to 4, so the next new page has to take slot 1 from A.
  for (auto n : {"A", "C", "D", "E2"}) ShowOpenScrollBox(host, n, false, false);
  host.readError = "connection refused";
  EXPECT_THROW(ShowOpenScrollBox(host, "B", false, false), std::runtime_error);
  // If the slot kept the name B after the failed read, the next opening would take it for a built
  // page and show it without reading.
  EXPECT_EQ(host.pages.ScrollBoxInfo[1].IfUse, 0);
  EXPECT_EQ(host.pages.ScrollBoxInfo[1].PageName, "");
  // A preview reads through the same failing database and must pass the error on as well.
  EXPECT_THROW(PreviewScrollBox(host, "B", false), std::runtime_error);
  host.readError.clear();
  ShowOpenScrollBox(host, "B", false, false);  // built afresh in the freed slot
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"MyBackPicture1", "E_1"}));
}

TEST_F(Loading, SwitchingBetweenBuiltPagesDoesNotRebuild) {
  ShowOpenScrollBox(host, "A", false, false);
  // Kept to compare addresses later: the same pointer means the controls were not rebuilt.
  webui::Control* e = ReturnCreateControl(host.pages, "E", 1);
  ShowOpenScrollBox(host, "C", false, false);
  EXPECT_EQ(Shown(), 2);
  ShowOpenScrollBox(host, "A", false, false);
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(ReturnCreateControl(host.pages, "E", 1), e);  // same control object
  EXPECT_EQ(host.queries.size(), 2u);
  // The title is sent again on a mere switch, because the browser still shows that of page C.
  EXPECT_EQ(host.javaScript.back(), "$('title').html('Page A');");
  // Reload: rebuilt from the text held, without reading it again.
  host.db["A"] = Page({}, "");
  // The database now holds an empty page A, so E_1 can only come from the text kept in the slot.
  ShowOpenScrollBox(host, "A", false, true);
  EXPECT_EQ(host.queries.size(), 2u);
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"E_1"}));
  EXPECT_NE(ReturnCreateControl(host.pages, "E", 1), nullptr);
}

TEST_F(Loading, LoadLogicRunsOnEveryOpeningAskedFor) {
  host.session.UserHYDWID = "H1";
  // L is opened three times but only the first and third calls ask for the script, hence two
  // traces. @HYDWID is replaced by the session value H1.
  ShowOpenScrollBox(host, "L", true, false);
  ShowOpenScrollBox(host, "L", false, false);
  ShowOpenScrollBox(host, "L", true, false);
  EXPECT_EQ(host.trace, (Names{"load H1", "load H1"}));
  EXPECT_EQ(host.queries.size(), 1u);
}

TEST_F(Loading, LoadLogicFailuresBySlot) {
  // Slots 1, 2, 3 in turn.
  ShowOpenScrollBox(host, "Bad", true, false);
  // Same text under new names: a page is recognised by its name, so each name takes a slot of its
  // own.
  host.db["Bad2"] = host.db["Bad"];
  host.db["Bad3"] = host.db["Bad"];
  ShowOpenScrollBox(host, "Bad2", true, false);
  ShowOpenScrollBox(host, "Bad3", true, false);
  // Slots 1 and 3 report through an alert, each with its own wording, and slot 2 through a dialog.
  // The failure does not keep the page from being shown, as slot 3 proves.
  ASSERT_EQ(host.alerts.size(), 2u);
  EXPECT_EQ(host.alerts[0].rfind("页面: Bad 创建时有逻辑错误 bad x", 0), 0u) << host.alerts[0];
  EXPECT_EQ(host.alerts[1].rfind("页面Bad3创建时有逻辑错误 bad x", 0), 0u) << host.alerts[1];
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].rfind("页面: Bad2 创建时有逻辑错误 bad x", 0), 0u) << host.dialogs[0];
  EXPECT_EQ(Shown(), 3);
}

TEST_F(Loading, FlatPagesAreConvertedAndSetTheSeparator) {
  // A flat page has name.property=value lines instead of sections and is converted on loading. Its
  // separator applies to the session only while it is the opened page: A sets none, so ";"
  // returns.
  host.db["F"] = "LogicalFunctionVarCh=|\r\nBody.Title=Flat\r\nE.Start=0<c>0<c>1\r\n";
  ShowOpenScrollBox(host, "F", false, false);
  EXPECT_EQ(host.session.LogicalVarCh, "|");
  EXPECT_TRUE(host.pages.OpenListBox[1].isSectioned());
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"E_1"}));
  ShowOpenScrollBox(host, "A", false, false);
  EXPECT_EQ(host.session.LogicalVarCh, ";");
}

TEST_F(Loading, RebuildingReleasesGridDatasets) {
  // Kind 4 is the one whose dataset must be released. G sits inside a panel, so releasing has to
  // reach nested controls, and it happens once, on the rebuild.
  host.db["G"] = Page({"P=Panel"}, Block("P", "0<c>0<c>2") + Block("G", "0<c>0<c>4") +
                                       "<Panel_P>\r\nG=Control\r\n</Panel_P>\r\n");
  ShowOpenScrollBox(host, "G", false, false);
  ShowOpenScrollBox(host, "G", false, true);
  EXPECT_EQ(host.released, (Names{"G_1"}));
}

TEST_F(Loading, PreviewBuildsHiddenAndRunsLogicOnlyWhenAsked) {
  // With RefuseExecLogical=1 the preview runs the load script; the assertions below follow the
  // code, not the sound of the key.
  host.db["R"] = Page({"E=Control"}, Block("E", "0<c>0<c>1"),
                      {"Title=R", "RefuseExecLogical=1", "ExecLogical.SQLString1=MyAddJS(pre)"});
  PreviewScrollBox(host, "R", false);
  EXPECT_EQ(Shown(), -1);
  // R has a title, but a preview must not change that of the page on screen.
  EXPECT_TRUE(host.javaScript.empty());
  EXPECT_EQ(host.trace, (Names{"pre"}));
  EXPECT_EQ(host.pages.ScrollBoxInfo[1].IfUse, 1);
  PreviewScrollBox(host, "R", false);  // already built: nothing
  EXPECT_EQ(host.trace.size(), 1u);
  // A failing preview script has its own alert wording, different from that of an opened page.
  host.db["RB"] = Page({}, "", {"RefuseExecLogical=1", "ExecLogical.SQLString1=ExecSqlNoReturn(y)"});
  PreviewScrollBox(host, "RB", false);
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].rfind("页面RB预加载有逻辑错误 bad y", 0), 0u);
}

TEST_F(Loading, ResidentPageIsAlwaysRebuiltIntoSlotZero) {
  // The last argument selects slot 0, the resident page. Unlike an ordinary preview, this reads
  // and builds again on every call, giving two queries for two calls.
  PreviewScrollBox(host, "A", true);
  webui::Control* first = ReturnCreateControl(host.pages, "E", 0);
  ASSERT_NE(first, nullptr);
  PreviewScrollBox(host, "A", true);
  EXPECT_EQ(host.queries.size(), 2u);
  EXPECT_EQ(host.pages.ScrollBoxInfo[0].PageName, "A");
  // Opening finds A already held in slot 0 and shows it there, with no read and no second copy.
  ShowOpenScrollBox(host, "A", false, false);  // shown from slot 0
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(host.queries.size(), 2u);
}

TEST_F(Loading, OpenZUVPageCommand) {
  // The third field asks for the load script, which leaves the one trace entry.
  host.RunScript({"OpenZUVPage(0;L;1)"});
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(host.trace.size(), 1u);
  // L is held in slot 1 already, so this reads nothing and runs nothing.
  host.RunScript({"OpenZUVPage(1;L;0)"});
  EXPECT_EQ(host.queries.size(), 1u);
  auto r = host.RunScript({"OpenZUVPage(0;;1)"});  // empty page name: nothing
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(host.trace.size(), 1u);
  host.session.UserHYDWID = "C";
  // The page name is substituted before the lookup, so page C is opened and takes the next slot,
  // 2.
  host.RunScript({"OpenZUVPage(0;@HYDWID;0)"});  // substituted
  EXPECT_EQ(host.pages.ScrollBoxInfo[2].PageName, "C");
}

TEST_F(Loading, PublicWindowCommand) {
  webui::Window& w = *host.pages.publicWindow.window;
  // Mode 2 only shows the window as it stands, still without a size, and mode 1 hides it.
  host.RunScript({"OpenComputerZUVPage(2)"});
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(w.width(), 0);
  host.RunScript({"OpenComputerZUVPage(1)"});
  EXPECT_FALSE(w.visible());

  // Width "x" is no number and becomes 500, while the height 300 is kept. The missing colour
  // becomes 16777215, and the 1 after the caption runs the load script. The calling page, 3, is
  // remembered along with the control name Close1.
  host.RunScript({"OpenComputerZUVPage(0;x;300;L;Caption;1;Close1;)"}, 3);
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(w.width(), 500);
  EXPECT_EQ(w.height(), 300);
  EXPECT_EQ(w.caption(), "Caption");
  EXPECT_EQ(host.pages.publicWindow.container->color(), 16777215);
  EXPECT_EQ(host.pages.publicWindow.ExecLogicalPageCount, "3");
  EXPECT_EQ(host.pages.publicWindow.ExecLogicalControlName, "Close1");
  EXPECT_EQ(host.trace.size(), 1u);
  // An unchanged page name skips the read, but the colour of this call is still applied.
  host.RunScript({"OpenComputerZUVPage(0;1;1;L;c;0;;255)"});
  EXPECT_EQ(host.queries.size(), 1u);  // same page: not rebuilt
  EXPECT_EQ(host.pages.publicWindow.container->color(), 255);

  // Hidden first, so that the check below proves the failing page never made the window visible.
  host.RunScript({"OpenComputerZUVPage(1)"});
  host.RunScript({"OpenComputerZUVPage(0;1;1;Bad;c;1;;)"});
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].rfind("页面创建时有逻辑错误:bad x", 0), 0u);
  EXPECT_FALSE(w.visible());
  host.RunScript({"OpenComputerZUVPage(0;1;1;A;c;0;;)"});
  // Controls of the public window carry page number 99999, and those of the former page are gone.
  EXPECT_EQ(host.Owned(*host.pages.publicWindow.container), (Names{"E_99999"}));
  EXPECT_NE(ReturnCreateControl(host.pages, "PopPanel.E", 1), nullptr);
}

TEST_F(Loading, SlotsOneToFourAreMadeOnFirstUseInThePlaceTheStartUpGaveThem) {
  // Slot 0 exists from the start, so its position and size are the reference for slots made later.
  const webui::Control& resident = *host.pages.OpenScrollBox[0];
  for (int n = 1; n < kSlotCount; ++n) EXPECT_EQ(host.pages.OpenScrollBox[n], nullptr) << n;
  // Finding a control on a slot that was never used finds nothing and makes nothing.
  EXPECT_EQ(ReturnCreateControl(host.pages, "E", 3), nullptr);
  EXPECT_EQ(host.pages.OpenScrollBox[3], nullptr);
  // The window changes size while the session is idle: a hidden slot does not follow it.
  host.env.mainWindow().setWidth(1000);
  host.env.mainWindow().setHeight(700);
  webui::Control* late = ReturnScrollBox(host.pages, 3);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->name(), "MyScrollBox3");
  EXPECT_FALSE(late->visible());
  EXPECT_EQ(late->align(), webui::Align::Client);
  EXPECT_EQ(late->styleClass(), "tv-slot");
  EXPECT_EQ(std::vector({late->left(), late->top(), late->width(), late->height()}),
            std::vector({resident.left(), resident.top(), resident.width(), resident.height()}));
  // The late slot gets the start-up size of 800 by 600 and not the current 1000 by 700; it adapts
  // only when shown.
  EXPECT_EQ(std::vector({late->width(), late->height()}), std::vector({800, 600}));
  EXPECT_EQ(ReturnScrollBox(host.pages, 3), late);
  // Shown, a slot made late fills the window as it is now, and its page is built into it.
  ShowOpenScrollBox(host, "A", false, false);
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(std::vector({host.Slot(1).width(), host.Slot(1).height()}), std::vector({1000, 700}));
  EXPECT_EQ(host.Owned(host.Slot(1)), (Names{"E_1"}));
  EXPECT_NE(ReturnCreateControl(host.pages, "E", 1), nullptr);
}

TEST_F(Loading, PublicWindowIsBuiltOnItsFirstUseOnly) {
  PublicWindowState& pw = host.pages.publicWindow;
  // The fixture's window is detached and handed back by the build callback, which imitates a
  // session that has not made its window yet and counts the calls.
  webui::Window* built = pw.window;
  webui::Control* box = pw.container;
  pw.window = nullptr;
  pw.container = nullptr;
  int builds = 0;
  pw.build = [&] {
    ++builds;
    pw.window = built;
    pw.container = box;
  };
  // A mere lookup must not build the window; it reports that nothing was found.
  EXPECT_EQ(ReturnCreateControl(host.pages, "PopPanel.E", 1), nullptr);
  EXPECT_EQ(builds, 0);
  host.RunScript({"OpenComputerZUVPage(0;1;1;A;c;0;;)"});
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(built->visible());
  EXPECT_EQ(host.Owned(*box), (Names{"E_99999"}));
  EXPECT_EQ(ReturnScrollBox(host.pages, kPublicWindowPage), box);
  host.RunScript({"OpenComputerZUVPage(1)"});
  EXPECT_FALSE(built->visible());
  EXPECT_EQ(builds, 1);
}

TEST(TitleScript, QuotesCannotEndTheString) {
  // Apostrophes and backslashes each get a backslash in front, so it's becomes it\'s and a title
  // cannot close the script string early.
  EXPECT_EQ(TitleScript("it's \\ ok"), "$('title').html('it\\'s \\\\ ok');");
}

// --- Cache files -------------------------------------------------------------------------------

class Cache : public ::testing::Test {
 protected:
  // Each test has a folder named after it, so none sees another's cache files. Removing it first
  // clears what an interrupted run may have left.
  void SetUp() override {
    dir = std::filesystem::path(TORVAN_BINARY_DIR) / "pages-cache-test" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The callback logs the query and returns the current db, so changing db between reads plays the
  // part of an edit in the database.
  std::string Read(int mode, const std::string& name, std::string_view type = kPageTypePage) {
    return GetADudiviRevu(
        [&](std::string_view q) {
          queries.emplace_back(q);
          return db;
        },
        dir.string(), mode, name, type);
  }
  // Counts the plain files in TEMP, or gives 0 when the folder does not exist; a total above the
  // expected one reveals a leftover temporary file.
  std::size_t FilesInTemp() const {
    std::size_t n = 0;
    if (std::filesystem::exists(dir / "TEMP"))
      for (auto& e : std::filesystem::directory_iterator(dir / "TEMP")) n += e.is_regular_file();
    return n;
  }
  std::filesystem::path dir;
  std::string db = "<Config>\r\n</Config>\r\n";
  Names queries;
};

TEST_F(Cache, ModeZeroReadsTheDatabaseOnce) {
  EXPECT_EQ(Read(0, "P1"), db);
  std::string old = db;
  db = "changed\r\n";
  EXPECT_EQ(Read(0, "P1"), old);  // still the cached text
  EXPECT_EQ(queries.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir / "TEMP" / "P1.zuvp"));
  EXPECT_EQ(FilesInTemp(), 1u);  // no temporary file left
  util::TextList raw;
  // The cache file is stored scrambled, so it has to be loaded with the matching function before
  // comparing.
  util::LoadScrambledList(raw, dir / "TEMP" / "P1.zuvp");
  EXPECT_EQ(raw.text(), old);
}

TEST_F(Cache, ModeOneRefreshesAndOtherModesWriteNothing) {
  // Mode 1 always queries and rewrites the file, which mode 0 then serves. Mode 2 always queries
  // too, but neither reads nor writes the cache.
  Read(1, "P1");
  db = "new\r\n";
  EXPECT_EQ(Read(1, "P1"), "new\r\n");
  EXPECT_EQ(queries.size(), 2u);
  EXPECT_EQ(Read(0, "P1"), "new\r\n");
  EXPECT_EQ(queries.size(), 2u);
  Read(2, "P2");
  Read(2, "P2");
  EXPECT_EQ(queries.size(), 4u);
  EXPECT_FALSE(std::filesystem::exists(dir / "TEMP" / "P2.zuvp"));
}

TEST_F(Cache, EmptyTextsAreCachedToo) {
  db = "";
  EXPECT_EQ(Read(0, "E"), "");
  EXPECT_TRUE(std::filesystem::exists(dir / "TEMP" / "E.zuvp"));
  db = "x\r\n";
  // The existence of the file decides and not its content, so an empty text still counts as cached
  // and the new db text is not seen.
  EXPECT_EQ(Read(0, "E"), "");
}

TEST_F(Cache, NamesThatLeaveTheFolderAreNeverCached) {
  // The length argument keeps the zero byte inside the last name. Any ".." disqualifies a name,
  // even within x..y. Six names read twice make 12 queries, since none is served from a file.
  for (const std::string& name : Names{"a/b", "..\\x", "c:d", "..", "x..y", std::string("a\0b", 3)}) {
    Read(0, name);
    Read(0, name);
  }
  EXPECT_EQ(queries.size(), 12u);
  EXPECT_EQ(FilesInTemp(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "b.zuvp"));
}

TEST_F(Cache, FrameAndQuotes) {
  // A frame ignores the given name and uses one fixed file and a query of its own.
  Read(0, "ignored", kPageTypeFrame);
  EXPECT_TRUE(std::filesystem::exists(dir / "TEMP" / "Frame.zuvf"));
  // The quote in the name is doubled in the query, as SQL requires inside a string literal.
  Read(2, "O'Brien");
  EXPECT_EQ(queries, (Names{"TORVAN_Init_data<p>SZLR<p>SZLX='FRAME_CONFIG'",
                            "TORVAN_DudiviRevu_data<p>PageMx<p>PageName='O''Brien'"}));
}

TEST_F(Cache, UnwritableFolderStillGivesTheText) {
  std::filesystem::create_directories(dir);
  // A file where the TEMP folder should be.
  { std::ofstream(dir / "TEMP") << "x"; }
  // The folder cannot be created over the file, so nothing is cached. Each read falls back to a
  // query and the caller notices no error.
  EXPECT_EQ(Read(0, "P"), db);
  EXPECT_EQ(Read(0, "P"), db);
  EXPECT_EQ(queries.size(), 2u);
}

}  // namespace
}  // namespace torvan::pages

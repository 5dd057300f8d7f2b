/*
 * Runs CopyControl and DeleteControl as script lines on a small built page and checks the
 * controls, texts and session state they leave. Each test puts a script into the block of the
 * control "Go", runs it, and looks up controls by runtime name: the designed name, then _VYXRTC
 * and a number for a copy, then _1. Synchronous copies are finished when the run returns.
 * Asynchronous ones stop the script and queue a browser request, and each call of
 * ContinueCopyControl plays the browser's answer. Progress between those calls lives in the
 * session, so most tests end by checking that this copy mode is over.
 */
#include "controls/commands/copy_commands.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "logic/entry.h"
#include "pages/loader.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/control.h"
#include "webui/controls.h"

namespace torvan::controls {
namespace {

using testing::Script;
using testing::Start;
using testing::UiFixture;

// The snippet that makes the browser ask for the next copy. Tests compare the entire list of sent
// scripts with it, so a second request or a stray snippet fails them too.
constexpr std::string_view kAskNext = "ajaxRequest(MainForm.window,'CopyControlIsOK',[]);";

// The layout is relied on elsewhere: the opening tag, then the Start line, then the extra lines.
// GoAgain finds the first script line by that distance.
std::string Block(const std::string& name, const std::string& start,
                  const std::vector<std::string>& lines = {}) {
  std::string t = "<Control_" + name + ">\r\nStart=" + start + "\r\n";
  for (const auto& l : lines) t += l + "\r\n";
  return t + "</Control_" + name + ">\r\n";
}

// The keys of the Start entries are 1 left, 2 top, 3 kind, 4 width and 5 height.
std::string At(int left, int top, int kind, int width, int height) {
  return Start({{1, std::to_string(left)},
                {2, std::to_string(top)},
                {3, std::to_string(kind)},
                {4, std::to_string(width)},
                {5, std::to_string(height)}});
}

// A card (panel at 10,20, 100 x 40) holding a title edit and a buy button, a single label, and
// script holders that are no controls of the page (their blocks are only read).
std::string CardPage(const std::vector<std::string>& goScript,
                     const std::vector<std::string>& extraBlocks = {}) {
  std::string t = "<Config>\r\n</Config>\r\n<Controls>\r\nCard=Panel\r\nSingle=Control\r\n"
                  "</Controls>\r\n<Panel_Card>\r\nTitle=Control\r\nBuy=Control\r\n</Panel_Card>\r\n";
  t += Block("Card", At(10, 20, 19, 100, 40));
  t += Block("Title", At(2, 3, 1, 90, 18));
  std::vector<std::string> buy = {"ExecLogical=OnlyLogical"};
  // Records what a click handler passes on: share values 2 and 4, joined by a bar, end up in the
  // share list entry "clicked".
  for (const auto& l : Script({"WriteInfoToControl(ShareList(clicked);@ShareValue[2]|@ShareValue[4])"}))
    buy.push_back(l);
  t += Block("Buy", At(2, 22, 9, 50, 15), buy);
  t += Block("Single", At(200, 300, 8, 30, 10));
  t += Block("Go", "", Script(goScript));
  // Appends the current copy number and a comma to "seq", so the entry shows both how often and in
  // which order the script ran, such as "0,1,2,3,".
  t += Block("Each", "", Script({"WriteInfoToControl(ShareList(seq);@ShareList(seq)@ShareList(VYXMCCN_number),)"}));
  // Appends instead of overwriting, so a second run would show as "yesyes".
  t += Block("Fin", "", Script({"WriteInfoToControl(ShareList(done);@ShareList(done)yes)"}));
  for (const auto& b : extraBlocks) t += b;
  return t;
}

// Holds one page per test. The controls are built on the first Go; later scripts replace only
// text, so copies made earlier are still there for the next command.
class Copies : public ::testing::Test {
 protected:
  // Builds the card page with the given script for "Go" and runs it.
  logic::RResult Go(const std::vector<std::string>& script) {
    // The text is replaced on each call, but the controls are built just once, since building
    // again would discard the copies and end copy mode.
    f.host.pages.OpenListBox[UiFixture::kPage].setText(CardPage(script));
    if (!built) {
      f.BuildText(CardPage(script));
      built = true;
    }
    return f.RunControl("Go");
  }
  // Keeps the page (and its copy register) but gives "Go" another script.
  logic::RResult GoAgain(const std::string& command) {
    f.host.pages.OpenListBox[UiFixture::kPage].edit([&](util::TextList& lines) {
      int i = lines.indexOf("<Control_Go>");
      // The tag is at i, its Start line at i + 1 and the first script line at i + 2. Further lines
      // of an earlier script stay, so GoAgain suits tests whose first script had a single line or
      // whose rest may run again.
      lines[static_cast<std::size_t>(i + 2)] = "ExecLogical.SQLString1=" + command;
    });
    return f.RunControl("Go");
  }
  webui::Control* C(std::string_view runtimeName) {
    return f.container->findComponent(std::string(runtimeName));
  }
  std::string Share(std::string_view name) { return f.host.session.ShareValueData.value(name); }
  std::string Text(std::string_view runtimeName) {
    auto* e = dynamic_cast<webui::TUniEdit*>(C(runtimeName));
    return e == nullptr ? "<none>" : e->text();
  }
  void MakeProducts(int count) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.host.tables.CreateMemoryTable("P", "name", ""));
    // Each insertion goes in front of the current record.
    for (int i = count; i >= 1; --i) f.host.tables.InsertMemoryTable("P", "name", "item" + std::to_string(i));
  }
  // Copy mode has two traces in the session, the frame list and the current copy number. Both must
  // be gone, or a late confirmation or a later script could take the old copy for a running one.
  bool CopyModeOff() {
    return f.host.session.FrameList.empty() && Share("VYXMCCN_number").empty();
  }

  UiFixture f;
  bool built = false;
};

struct LayoutCase {
  // Kept as text because they go into the command unparsed, including values that are no integers.
  std::string gaps, perRow, max;
  std::vector<std::pair<int, int>> places;  // left, top of copies 1, 2, …
  friend void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.gaps << " " << c.perRow << " " << c.max;
  }
};

class CopyLayout : public Copies, public ::testing::WithParamInterface<LayoutCase> {};

// The source takes the first cell of the grid and the copies follow row by row. With gaps 5,5 and
// two per row the steps are 100 + 5 across and 40 + 5 down: copy 1 lies at 115,20, copy 2 starts
// the next row at 10,65 and copy 3 is at 115,65.
TEST_P(CopyLayout, CopiesLieInAGridBesideAndBelowTheSource) {
  const LayoutCase& c = GetParam();
  ASSERT_TRUE(Go({"CopyControl(Card;1;" + c.gaps + ";" + c.perRow + ";" + c.max + ";0;;;;)"}).Id);
  for (std::size_t i = 0; i < c.places.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    webui::Control* card = C("Card_VYXRTC" + n + "_1");
    ASSERT_NE(card, nullptr) << n;
    EXPECT_EQ(std::make_pair(card->left(), card->top()), c.places[i]) << n;
    EXPECT_EQ(card->width(), 100);
    EXPECT_EQ(card->height(), 40);
    // Controls inside a copied panel keep their designed place in it and take the copy's name.
    webui::Control* title = C("Title_VYXRTC" + n + "_1");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->parent(), card);
    EXPECT_EQ(std::make_pair(title->left(), title->top()), std::make_pair(2, 3));
    ASSERT_NE(C("Buy_VYXRTC" + n + "_1"), nullptr);
  }
  // The copy after the last expected one must not exist. For a case without places this checks
  // that not even copy 1 was made.
  EXPECT_EQ(C("Card_VYXRTC" + std::to_string(c.places.size() + 1) + "_1"), nullptr);
  EXPECT_TRUE(CopyModeOff());
  EXPECT_TRUE(f.host.alerts.empty());
}

// The gaps are given as across, then down. In the third case both fall back to 1 with one copy per
// row, so the tops are 20 + 41 = 61 and 102. A maximum that is no integer gives no copies, yet the
// command succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyLayout,
    ::testing::Values(LayoutCase{"5,5", "2", "3", {{115, 20}, {10, 65}, {115, 65}}},
                      LayoutCase{"0,10", "3", "2", {{110, 20}, {210, 20}}},
                      // Gaps that are no integers count 1; so does a row of no integer or none.
                      LayoutCase{"x", "y", "2", {{10, 61}, {10, 102}}},
                      LayoutCase{"5,5", "0", "1", {{10, 65}}},
                      LayoutCase{"5,5", "2", "abc", {}}));

TEST_F(Copies, ASingleControlIsCopiedToo) {
  ASSERT_TRUE(Go({"CopyControl(Single;0;4,4;1;2;0;;;;)"}).Id);
  ASSERT_NE(C("Single_VYXRTC2_1"), nullptr);
  // With one per row each copy goes down by the height 10 plus the gap 4, so copy 2 is at 328.
  EXPECT_EQ(C("Single_VYXRTC2_1")->top(), 300 + 2 * 14);
  EXPECT_EQ(C("Title_VYXRTC1_1"), nullptr);
}

TEST_F(Copies, APageControlIsCopiedWithItsSheetsAndTheirControls) {
  std::string t = CardPage({"CopyControl(Tabs;2;0,8;1;2;0;;;;)"});
  // A replacement of length zero inserts the line in front of the closing tag. The page is built
  // directly here because Go would write the plain card page without the tabs.
  t.replace(t.find("</Controls>"), 0, "Tabs=PageControl\r\n");
  t += "<PageControl_Tabs>\r\nSheet_1=First\r\n</PageControl_Tabs>\r\n"
       "<TabSheet_Sheet>\r\nOnSheet=Control\r\n</TabSheet_Sheet>\r\n";
  t += Block("Tabs", At(10, 400, 21, 200, 100));
  t += Block("OnSheet", At(4, 4, 1, 80, 20));
  f.BuildText(t);
  built = true;
  ASSERT_TRUE(f.RunControl("Go").Id);
  webui::Control* tabs = C("Tabs_VYXRTC2_1");
  ASSERT_NE(tabs, nullptr);
  // Each step is the height 100 plus the gap 8, which puts copy 2 at 616.
  EXPECT_EQ(tabs->top(), 400 + 2 * 108);
  webui::Control* onSheet = C("OnSheet_VYXRTC2_1");
  ASSERT_NE(onSheet, nullptr);
  ASSERT_NE(onSheet->parent(), nullptr);
  // Two levels up, because the copied sheet lies between the control and the copied page control.
  EXPECT_EQ(onSheet->parent()->parent(), tabs);
  EXPECT_TRUE(f.host.alerts.empty()) << f.host.alerts.front();
}

// A maximum of 0 with a table lets the records decide the number. The first record fills the
// source itself, so four records make three copies.
TEST_F(Copies, MemoryTableRecordsFeedTheSourceAndTheCopies) {
  MakeProducts(4);
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;0;0;Each;Fin;P;Title<c>name)"}).Id);
  EXPECT_EQ(Text("Title_1"), "item1");
  EXPECT_EQ(Text("Title_VYXRTC1_1"), "item2");
  EXPECT_EQ(Text("Title_VYXRTC2_1"), "item3");
  EXPECT_EQ(Text("Title_VYXRTC3_1"), "item4");
  EXPECT_EQ(C("Card_VYXRTC4_1"), nullptr);
  // The per-copy script after the source and after each copy, the final one once.
  EXPECT_EQ(Share("seq"), "0,1,2,3,");
  EXPECT_EQ(Share("done"), "yes");
  EXPECT_TRUE(CopyModeOff());
  // The register keeps the number of copies under the designed name of the source, not counting
  // the source.
  EXPECT_EQ(f.host.pages.OpenListBox[1].sectionValue("VYXCopyControl", "Card"), "3");
}

// The per-copy script still runs once, for the source with number 0, and the final script runs
// although no copy was made.
TEST_F(Copies, OneRecordFillsTheSourceAndMakesNoCopy) {
  MakeProducts(1);
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;0;0;Each;Fin;P;Title<c>name)"}).Id);
  EXPECT_EQ(Text("Title_1"), "item1");
  EXPECT_EQ(C("Card_VYXRTC1_1"), nullptr);
  EXPECT_EQ(Share("seq"), "0,");
  EXPECT_EQ(Share("done"), "yes");
  EXPECT_TRUE(CopyModeOff());
}

// Three copies first, then two: the third must go together with the controls inside it, not merely
// be left over from the first run.
TEST_F(Copies, RunningAgainReplacesTheEarlierCopies) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;3;0;;;;)"}).Id);
  ASSERT_TRUE(GoAgain("CopyControl(Card;1;5,5;2;2;0;;;;)").Id);
  EXPECT_NE(C("Card_VYXRTC2_1"), nullptr);
  EXPECT_EQ(C("Card_VYXRTC3_1"), nullptr);
  EXPECT_EQ(C("Title_VYXRTC3_1"), nullptr);
  EXPECT_TRUE(f.host.alerts.empty()) << f.host.alerts.front();
}

TEST_F(Copies, AnEmptyTableHidesTheSourceAndRemovesItsCopies) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;2;0;;;;)"}).Id);
  ASSERT_TRUE(f.host.tables.CreateMemoryTable("Empty", "name", ""));
  ASSERT_TRUE(GoAgain("CopyControl(Card;1;5,5;2;0;0;Each;Fin;Empty;Title<c>name)").Id);
  // The source is hidden, not destroyed, so that a later copy still has something to copy from.
  // Neither the source nor a copy gets data, and the final script does not run.
  EXPECT_FALSE(C("Card_1")->visible());
  EXPECT_EQ(C("Card_VYXRTC1_1"), nullptr);
  EXPECT_EQ(Share("done"), "");
  EXPECT_TRUE(CopyModeOff());
  // The next copy shows the source again.
  ASSERT_TRUE(GoAgain("CopyControl(Card;1;5,5;2;1;0;;;;)").Id);
  EXPECT_TRUE(C("Card_1")->visible());
}

struct FailureCase {
  std::string command, info;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.command; }
};

class CopyFailures : public Copies, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CopyFailures, FailAndLeaveNoCopyMode) {
  logic::RResult r = Go({GetParam().command});
  EXPECT_FALSE(r.Id);
  // Only the beginning is compared, so a case may leave out the tail of a message.
  EXPECT_EQ(r.Info.substr(0, GetParam().info.size()), GetParam().info);
  EXPECT_TRUE(CopyModeOff());
  EXPECT_EQ(C("Card_VYXRTC1_1"), nullptr);
}

// The cases are a table that does not exist, a source that does not exist, and a mode that is
// neither 0 (at once) nor 1 (asynchronous).
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFailures,
    ::testing::Values(FailureCase{"CopyControl(Card;1;5,5;2;0;0;;;Nope;)", "内存表: Nope 操作出错:1"},
                      FailureCase{"CopyControl(Ghost;1;5,5;2;3;0;;;;)", "没有找到进行此操作的控件Ghost"},
                      FailureCase{"CopyControl(Card;1;5,5;2;3;2;;;;)",
                                  std::string(kBadCopyMode) + ":1"}));

// The copy has no script of its own; the one of the designed control runs and learns from the
// share values who was clicked. The name comes without the page's _1, and the second value is the
// copy's suffix, empty for the source.
TEST_F(Copies, AClickOnACopyRunsTheSourceScriptWithTheCopyNumber) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;3;0;;;;)"}).Id);
  logic::MyButtonOnNormalClick(f.host, "Buy_VYXRTC2_1");
  EXPECT_EQ(Share("clicked"), "Buy_VYXRTC2|_VYXRTC2");
  logic::MyButtonOnNormalClick(f.host, "Buy_1");
  EXPECT_EQ(Share("clicked"), "Buy|");
}

TEST_F(Copies, AsynchronousCopiesComeOnePerConfirmationAndTheScriptGoesOnAfterTheLast) {
  MakeProducts(4);
  // Inside the branch list 2,4: line 3 is skipped before and after the copy.
  logic::RResult r = Go({"ExpressTheOneLogical(1;a;a;2,4;)",
                         "CopyControl(Card;1;5,5;2;0;1;Each;Fin;P;Title<c>name)",
                         "WriteInfoToControl(ShareList(skipped);yes)",
                         "WriteInfoToControl(ShareList(after);@ShareList(after)x)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(f.host.javaScript, std::vector<std::string>{std::string(kAskNext)});
  EXPECT_EQ(Text("Title_1"), "item1");
  EXPECT_EQ(C("Card_VYXRTC1_1"), nullptr);
  EXPECT_EQ(Share("after"), "");

  for (int n = 1; n <= 3; ++n) {
    f.host.javaScript.clear();
    ContinueCopyControl(f.host);
    EXPECT_EQ(Text("Title_VYXRTC" + std::to_string(n) + "_1"), "item" + std::to_string(n + 1));
    // After copies 1 and 2 another request goes out. After copy 3 the records are used up, so none
    // is sent and the script goes on within the same call.
    if (n < 3) {
      EXPECT_EQ(f.host.javaScript, std::vector<std::string>{std::string(kAskNext)}) << n;
      EXPECT_EQ(Share("after"), "") << n;
    }
  }
  EXPECT_TRUE(f.host.javaScript.empty());
  EXPECT_EQ(C("Card_VYXRTC2_1")->left(), 10);
  EXPECT_EQ(C("Card_VYXRTC2_1")->top(), 65);
  EXPECT_EQ(Share("seq"), "0,1,2,3,");
  EXPECT_EQ(Share("done"), "yes");
  EXPECT_EQ(Share("after"), "x");
  EXPECT_EQ(Share("skipped"), "");
  EXPECT_TRUE(CopyModeOff());

  // A late confirmation finds copy mode over and does nothing.
  ContinueCopyControl(f.host);
  EXPECT_EQ(C("Card_VYXRTC4_1"), nullptr);
  EXPECT_EQ(Share("after"), "x");
}

TEST_F(Copies, TheResumedScriptMayStartAnotherAsynchronousCopy) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;1;1;;;;)", "CopyControl(Single;0;4,4;1;1;1;;;;)",
                  "WriteInfoToControl(ShareList(after);yes)"})
                  .Id);
  // This confirmation makes the only card copy and then runs on into the second CopyControl. The
  // state of the first copy has to be cleared before the script resumes, or the clearing would
  // wipe out that of the second.
  ContinueCopyControl(f.host);
  EXPECT_NE(C("Card_VYXRTC1_1"), nullptr);
  EXPECT_EQ(f.host.session.FrameList.value("VYXMCCN_name"), "Single");
  ContinueCopyControl(f.host);
  EXPECT_NE(C("Single_VYXRTC1_1"), nullptr);
  EXPECT_EQ(Share("after"), "yes");
  EXPECT_TRUE(CopyModeOff());
}

// Without a table and with a maximum of 0 there is nothing to wait for, so no request is sent; the
// final script and the remaining lines run in the first call.
TEST_F(Copies, AnAsynchronousCopyOfNothingGoesOnAtOnce) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;0;1;;Fin;;)", "WriteInfoToControl(ShareList(after);yes)"}).Id);
  EXPECT_TRUE(f.host.javaScript.empty());
  EXPECT_EQ(Share("done"), "yes");
  EXPECT_EQ(Share("after"), "yes");
  EXPECT_TRUE(CopyModeOff());
}

TEST_F(Copies, BuildingThePageAgainEndsAnUnfinishedCopy) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;3;1;;;;)", "WriteInfoToControl(ShareList(after);yes)"}).Id);
  ContinueCopyControl(f.host);
  ASSERT_NE(C("Card_VYXRTC1_1"), nullptr);
  // The browser went elsewhere: the page is built anew as designed.
  pages::CreateMyWebPage(f.host, "1", *f.container, f.host.pages.OpenListBox[1], false);
  EXPECT_TRUE(CopyModeOff());
  EXPECT_NE(C("Card_1"), nullptr);
  EXPECT_NE(C("Title_1"), nullptr);
  // The confirmation belongs to the page that was replaced. It must neither add a copy to the new
  // page nor resume the old script.
  ContinueCopyControl(f.host);
  EXPECT_EQ(C("Card_VYXRTC2_1"), nullptr);
  EXPECT_EQ(Share("after"), "");
}

TEST_F(Copies, AConfirmationWhoseSourceIsGoneEndsCopyModeWithAnError) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;3;1;;;;)"}).Id);
  // Removes the source while two more copies are still due.
  ASSERT_TRUE(GoAgain("DeleteControl(0;Card)").Id);
  // The error reaches the caller, but copy mode has to end on this path as well, or each further
  // confirmation would fail the same way.
  EXPECT_THROW(ContinueCopyControl(f.host), std::runtime_error);
  EXPECT_TRUE(CopyModeOff());
}

struct DeleteCase {
  std::string command;
  std::vector<std::string> gone, kept;
  friend void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.command; }
};

class DeleteControls : public Copies, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteControls, RemoveWhatTheModeSays) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;2;0;;;;)"}).Id);
  // Forgets what the copying itself released, so that the check below sees only the deletion.
  f.host.released.clear();
  ASSERT_TRUE(GoAgain(GetParam().command).Id);
  for (const auto& name : GetParam().gone) EXPECT_EQ(C(name), nullptr) << name;
  for (const auto& name : GetParam().kept) EXPECT_NE(C(name), nullptr) << name;
  // Everything destroyed was offered to the host first (a grid releases its own dataset there).
  for (const auto& name : GetParam().gone)
    EXPECT_NE(std::find(f.host.released.begin(), f.host.released.end(), name), f.host.released.end())
        << name;
}

// Mode 0 deletes the named controls with everything inside them and skips unknown names, mode 1
// deletes the copies of the named source but keeps the source, and mode 2 clears the page. An
// unknown mode such as 7 deletes nothing and still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Modes, DeleteControls,
    ::testing::Values(
        DeleteCase{"DeleteControl(0;Single,Nope)", {"Single_1"}, {"Card_1", "Card_VYXRTC1_1"}},
        DeleteCase{"DeleteControl(0;Card_VYXRTC1)",
                   {"Card_VYXRTC1_1", "Title_VYXRTC1_1", "Buy_VYXRTC1_1"},
                   {"Card_1", "Card_VYXRTC2_1", "Title_VYXRTC2_1"}},
        DeleteCase{"DeleteControl(1;Card)",
                   {"Card_VYXRTC1_1", "Card_VYXRTC2_1", "Title_VYXRTC2_1"},
                   {"Card_1", "Title_1", "Single_1"}},
        DeleteCase{"DeleteControl(2;)", {"Card_1", "Title_1", "Single_1", "Card_VYXRTC2_1"}, {}},
        DeleteCase{"DeleteControl(7;Card)", {}, {"Card_1", "Card_VYXRTC1_1", "Single_1"}}));

// The register tells how many copies the last CopyControl made, not how many still exist, so it
// reads 2 here although both are gone.
TEST_F(Copies, DeletedCopiesKeepTheRegisterLine) {
  ASSERT_TRUE(Go({"CopyControl(Card;1;5,5;2;2;0;;;;)"}).Id);
  ASSERT_TRUE(GoAgain("DeleteControl(1;Card)").Id);
  EXPECT_EQ(f.host.pages.OpenListBox[1].sectionValue("VYXCopyControl", "Card"), "2");
}

}  // namespace
}  // namespace torvan::controls

/*
 * Covers scripts that stop halfway and go on in a later request: confirmation dialogs, loops that
 * run one pass per request, and asynchronous control copies. A click starts the run, which leaves
 * its position in session lists under keys such as "1.Button1", for page and control. The matching
 * Resume function reads that state and continues. The trace of MyAddJS calls shows which lines
 * really ran.
 */
#include "logic/continuation.h"

#include <gtest/gtest.h>

#include "logic_fixture.h"

namespace torvan::logic::testing {
namespace {

// The browser call that asks for the next pass. It is expected after a pass while further passes
// remain.
const char* kResume = "ajaxRequest(MainForm.window,'AjaxPageLogical',['PageNameAndControlName=1.Button1'],true);";

// With the right number of lines before them, these calls trace their own line number, so a trace
// reads as a list of executed lines.
std::vector<std::string> TraceLines(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("MyAddJS(" + std::to_string(i) + ")");
  return v;
}

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> lines = {"MyAddJS(1)", "MyShowMessage(Sure?;2;;;;" + okList + ";8)"};
    for (auto& l : TraceLines(3, 8)) lines.push_back(l);
    h.SetScript("Button1", Numbered(lines));
  }
  FakeHost h;
  std::string okList = "5,6";
};

TEST_F(Dialog, WaitsAndResumesWithTheOkList) {
  RResult r = h.Click("Button1");
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(h.Trace(), "1");
  EXPECT_EQ(h.confirmations, std::vector<std::string>{"Sure?|1.Button1"});
  EXPECT_EQ(h.session.UserList.value("1.Button1.MessageDlgButton.True"), "5,6");
  EXPECT_EQ(h.session.UserList.value("1.Button1.MessageDlgButton.PageCount"), "1");
  EXPECT_EQ(h.session.MessageDlgPageNameAndControlName, "1.Button1");

  h.trace.clear();
  EXPECT_TRUE(ResumeMessageDlgButton(h, "mrOK;1.Button1").Id);
  EXPECT_EQ(h.Trace(), "5,6");
  h.trace.clear();
  // The stored state survives the first answer, so a second resume still finds its list.
  EXPECT_TRUE(ResumeMessageDlgButton(h, "mrCANCEL;1.Button1").Id);
  EXPECT_EQ(h.Trace(), "8");
  h.trace.clear();
  // An answer other than mrOK or mrCANCEL runs neither list.
  ResumeMessageDlgButton(h, "mrYes;1.Button1");
  EXPECT_TRUE(h.trace.empty());
  EXPECT_EQ(h.session.IfRealSendWebSocket_EnterLogical, 0);
}

TEST_F(Dialog, RangesAreNotExpandedOnResume) {
  h.Click("Button1");
  // A range put straight into the stored list matches no line. The resume still succeeds, so a
  // range there fails silently.
  h.session.UserList.setValue("1.Button1.MessageDlgButton.True", "5..7");
  h.trace.clear();
  EXPECT_TRUE(ResumeMessageDlgButton(h, "mrOK;1.Button1").Id);
  EXPECT_TRUE(h.trace.empty());
}

TEST_F(Dialog, AnEmptyListRunsNothing) {
  h.SetScript("Button1", Numbered({"MyShowMessage(Sure?;2;;;;;)", "MyAddJS(2)"}));
  h.Click("Button1");
  EXPECT_TRUE(ResumeMessageDlgButton(h, "mrOK;1.Button1").Id);
  EXPECT_TRUE(ResumeMessageDlgButton(h, "mrCANCEL;1.Button1").Id);
  EXPECT_TRUE(h.trace.empty());
}

TEST_F(Dialog, AResumeWithoutItsStateFailsWithTheConversionError) {
  // No dialog was opened for this control, so a stored number is read as empty text and its
  // conversion fails.
  RResult r = ResumeMessageDlgButton(h, "mrOK;1.Other");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "'' is not a valid integer value");
  EXPECT_EQ(h.alerts.size(), 1u);
  EXPECT_TRUE(h.trace.empty());
}

TEST(AsyncLoop, OnePassPerRequest) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(s)", "BeginRepeat(0;3;3..4;;1)", "MyAddJS(p@ShareValue[19])",
                                   "EndRepeat(5)", "MyAddJS(end)"}));
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "s,p1");
  EXPECT_EQ(h.javaScript, std::vector<std::string>{kResume});
  EXPECT_EQ(h.session.AjaxLogicalSQLString.value("1.Button1.OneLogicalOffset"), "2");
  EXPECT_EQ(h.session.AjaxLogicalSQLString.value("1.Button1.for_repeatHaveExecNum"), "2");

  // A resume for a page that is not shown is ignored.
  h.currentPage = 2;
  ResumeAjaxPageLogical(h, "1.Button1");
  EXPECT_EQ(h.Trace(), "s,p1");
  h.currentPage = 1;

  h.javaScript.clear();
  EXPECT_TRUE(ResumeAjaxPageLogical(h, "1.Button1").Id);
  EXPECT_EQ(h.Trace(), "s,p1,p2");
  EXPECT_EQ(h.javaScript, std::vector<std::string>{kResume});

  h.javaScript.clear();
  // The third pass is the last: the run goes on past EndRepeat, requests nothing more and deletes
  // its keys. ShareValue[19] ends at 4, one above the count.
  EXPECT_TRUE(ResumeAjaxPageLogical(h, "1.Button1").Id);
  EXPECT_EQ(h.Trace(), "s,p1,p2,p3,end");
  EXPECT_TRUE(h.javaScript.empty());
  EXPECT_EQ(h.session.ShareValue(19), "4");
  EXPECT_EQ(h.session.AjaxLogicalSQLString.indexOfName("1.Button1.OneLogicalOffset"), -1);
  EXPECT_EQ(h.session.AjaxLogicalSQLString.indexOfName("1.Button1.PageCount"), -1);
  EXPECT_EQ(h.session.AjaxLogicalSQLString.indexOfName("1.Button1.for_repeatHaveExecNum"), -1);
  EXPECT_EQ(h.session.IfRealSendWebSocket_EnterLogical, 0);
}

TEST(AsyncLoop, AtMost1024PassesComplete) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"BeginRepeat(0;5000;2..3;;1)", "MyAddJS(p)", "EndRepeat(4)"}));
  RResult r = h.Click("Button1");
  int requests = 1;
  // The bound of 2000 ends the test even if the loop limit fails to stop the run.
  while (r.Id && requests < 2000) {
    r = ResumeAjaxPageLogical(h, "1.Button1");
    ++requests;
  }
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "循环次数超过 1024 次,系统强制终止循环:2");
  EXPECT_EQ(h.trace.size(), 1024u);
  // The click runs pass 1 and 1023 resumes run passes 2 to 1024; request 1025 is the one refused.
  EXPECT_EQ(requests, 1025);
}

TEST(AsyncLoop, AMissingPositionEndsTheRequest) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(1)"}));
  // The page is stored but no line position, so the resume fails on the empty number before it
  // runs a line.
  h.session.AjaxLogicalSQLString.setValue("1.Button1.PageCount", "1");
  RResult r = ResumeAjaxPageLogical(h, "1.Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "'' is not a valid integer value");
  EXPECT_TRUE(h.trace.empty());
  EXPECT_EQ(h.session.IfRealSendWebSocket_EnterLogical, 0);
}

TEST(AsyncCopy, TheInterruptedBranchListGoesOn) {
  FakeHost h;
  std::vector<std::string> lines = {"MyAddJS(1)", "ExpressTheOneLogical(1;a;a;4,8,9;)", "MyAddJS(3)",
                                    "CopyControl(Item;;;;;1)"};
  for (auto& l : TraceLines(5, 9)) lines.push_back(l);
  h.SetScript("Button1", Numbered(lines));
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "1");
  EXPECT_EQ(h.javaScript, std::vector<std::string>{"ajaxRequest(MainForm.window,'CopyControlIsOK',[]);"});
  EXPECT_NE(h.session.FrameList.indexOf("<ACopyControlLogical>"), -1);
  EXPECT_NE(h.session.FrameList.indexOf("OneLogicalOffset=5"), -1);

  RResult r = ResumeAfterCopy(h);
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(h.Trace(), "1,8,9");
  EXPECT_TRUE(h.session.FrameList.empty());
}

TEST(AsyncCopy, OutsideABranchListTheNextLineFollows) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"CopyControl(Item;;;;;1)", "MyAddJS(2)", "MyAddJS(3)"}));
  h.Click("Button1");
  ResumeAfterCopy(h);
  EXPECT_EQ(h.Trace(), "2,3");
}

}  // namespace
}  // namespace torvan::logic::testing

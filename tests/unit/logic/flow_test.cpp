/*
 * Tests the commands that decide which script line runs next: conditions, jumps, loops, case
 * selection, nested clicks and ending the session. Scripts are numbered lines run by clicking
 * Button1 on a fake host, and MyAddJS calls leave a trace of the path taken. Range expansion and
 * condition codes are also tested by direct calls, since the branch and loop commands build on
 * them.
 */
#include "logic/flow.h"

#include <gtest/gtest.h>

#include "logic_fixture.h"

namespace torvan::logic::testing {
namespace {

std::vector<std::string> TraceLines(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("MyAddJS(" + std::to_string(i) + ")");
  return v;
}

struct DotCase {
  const char* in;
  const char* out;
};

class DotString : public ::testing::TestWithParam<DotCase> {};

TEST_P(DotString, Expands) { EXPECT_EQ(GetDotString(GetParam().in), GetParam().out); }

// Both ends of a range are always written, so "3..3" gives "3,3" and the descending "5..3" gives
// "5,3" with nothing between. One malformed part turns the whole result into "-1", not just that
// part.
INSTANTIATE_TEST_SUITE_P(Cases, DotString,
                         ::testing::Values(DotCase{"1,3..6,9", "1,3,4,5,6,9"}, DotCase{"5..3", "5,3"},
                                           DotCase{"3..3", "3,3"}, DotCase{"3..4", "3,4"},
                                           DotCase{"2..2", "2,2"}, DotCase{"a..5", "-1"},
                                           DotCase{"1..3,7..9", "1,2,3,7,8,9"},
                                           DotCase{"1..3..5", "-1"}, DotCase{",..3", "-1"},
                                           DotCase{"4,5", "4,5"}, DotCase{"", ""}));

// Written out in full, this range would take gigabytes. The output is cut short, but later parts
// are still checked, so a bad one gives "-1".
TEST(DotString, AnAbsurdRangeStaysBounded) {
  std::string s = GetDotString("1..2000000000,5");
  EXPECT_LT(s.size(), 64u * 1024u);
  EXPECT_TRUE(s.starts_with("1,2,3,4,5,6,"));
  EXPECT_EQ(GetDotString("1..2000000000,x..3"), "-1");
}

struct ConditionCase {
  const char* code;
  const char* left;
  const char* right;
  // 1 selects the first branch list, 0 the second, and -1 means neither.
  int verdict;
};

class Condition : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Condition, Evaluates) {
  FakeHost h;
  logic::Run run(h, PageScope{}, "B", kModeClick);
  const auto& c = GetParam();
  EXPECT_EQ(EvaluateCondition(run, c.code, c.left, c.right), c.verdict)
      << c.code << " " << c.left << " " << c.right;
}

// Codes 1 and 2 both test equality, with case, but 2 refuses two empty texts. Code 5 compares as
// numbers: "2" is not above "10", though it would be as text. Code 6 finds 2 and 2.0 equal. Code 7
// asks for a later time; a date alone counts as midnight, so 2024-01-02 is later than 23:59:59 the
// day before. An unknown or empty code gives -1.
INSTANTIATE_TEST_SUITE_P(
    Codes, Condition,
    ::testing::Values(ConditionCase{"0", "x", "", 1}, ConditionCase{"0", "", "x", 0},
                      ConditionCase{"1", "a", "a", 1}, ConditionCase{"1", "", "", 1},
                      ConditionCase{"1", "a", "A", 0}, ConditionCase{"2", "", "", 0},
                      ConditionCase{"2", "a", "a", 1}, ConditionCase{"3", "a", "", 0},
                      ConditionCase{"3", "a", "b", 1}, ConditionCase{"4", "", "", 1},
                      ConditionCase{"4", "a", "", 0}, ConditionCase{"5", "abc", "-1", 1},
                      ConditionCase{"5", "2", "10", 0}, ConditionCase{"6", "2", "2.0", 1},
                      ConditionCase{"6", "1.5", "2", 0},
                      ConditionCase{"7", "2024-01-02", "2024-01-01 23:59:59", 1},
                      ConditionCase{"7", "x", "2024-01-01", 0},
                      ConditionCase{"8", "2024-01-01 10:00:00", "2024-01-01 10:00:00", 1},
                      ConditionCase{"8", "2024-01-01", "2024-01-02", 0},
                      ConditionCase{"10", "Empty", "", 1}, ConditionCase{"10", "Full", "", 0},
                      ConditionCase{"11", "a", "a", -1}, ConditionCase{"", "a", "a", -1}));

TEST(ExpressTheOneLogical, BranchListsNameEveryLineToRun) {
  FakeHost h;
  std::vector<std::string> lines = {"ExpressTheOneLogical(1;@A;@B;3..5,9;6..9)", "MyAddJS(2)"};
  for (auto& l : TraceLines(3, 10)) lines.push_back(l);
  h.SetScript("Button1", Numbered(lines));
  h.controls["A"] = {1, "x"};
  h.controls["B"] = {1, "x"};
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "3,4,5,9");
  h.trace.clear();
  h.controls["B"].value = "y";
  h.Click("Button1");
  EXPECT_EQ(h.Trace(), "6,7,8,9");
}

TEST(ExpressTheOneLogical, NeitherGoesOnWithTheNextLine) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"ExpressTheOneLogical(99;a;a;3;3)", "MyAddJS(2)", "MyAddJS(3)"}));
  h.Click("Button1");
  EXPECT_EQ(h.Trace(), "2,3");
}

TEST(ExpressTheOneLogical, CodeNineSubstitutesEachEntry) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"ExpressTheOneLogical(9;@E1,@E2;;2;3)", "MyAddJS(yes)",
                                   "MyAddJS(no)"}));
  h.controls["E1"] = {1, "a"};
  h.controls["E2"] = {1, ""};
  h.Click("Button1");
  h.controls["E2"].value = "b";
  h.Click("Button1");
  EXPECT_EQ(h.Trace(), "no,yes");
}

TEST(ExpressTheOneLogical, AMissingMemoryTableFailsWithTheError) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"ExpressTheOneLogical(10;Nope;;2;2)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info,
            "memory table Nope does not exist Function : ExpressTheOneLogical(10;Nope;;2;2):1");
}

TEST(GoToLogical, ContinuesAfterTheLineNamed) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"GoToLogical(3)", "MyAddJS(2)", "MyAddJS(3)", "MyAddJS(4)"}));
  h.Click("Button1");
  EXPECT_EQ(h.Trace(), "4");
  h.trace.clear();
  h.SetScript("Button1", Numbered({"MyAddJS(1)", "GoToLogical(x)", "MyAddJS(3)"}));
  // A target that is no number ends the run quietly, still as a success.
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "1");
}

TEST(Repeat, CountedLoopRunsItsBodyAndSetsShareValue19) {
  FakeHost h;
  // The body list 3..4 includes the EndRepeat line, whose argument names the line to go on with
  // after the last pass. ShareValue[19] is the pass number, 1 to 3, and holds 4 after the loop.
  h.SetScript("Button1", Numbered({"MyAddJS(1)", "BeginRepeat(0;3;3..4;;)", "MyAddJS(@ShareValue[19])",
                                   "EndRepeat(5)", "MyAddJS(end@ShareValue[19])"}));
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "1,1,2,3,end4");
}

TEST(Repeat, CountZeroUsesTheElseList) {
  FakeHost h;
  std::vector<std::string> lines = {"MyAddJS(1)", "BeginRepeat(0;0;3..4;7,8;)"};
  for (auto& l : TraceLines(3, 8)) lines.push_back(l);
  h.SetScript("Button1", Numbered(lines));
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "1,7,8");
  // With a count of 0 and no else list there is nothing to run, which is an error, not an empty
  // loop.
  h.SetScript("Button1", Numbered({"BeginRepeat(0;0;3..4;;)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "循环次数定义错误:1");
}

TEST(Repeat, AConditionInsideTheBodyDoesNotShortenTheNextPass) {
  FakeHost h;
  h.SetScript("Button1",
              Numbered({"MyAddJS(start)", "BeginRepeat(0;2;3..6;;)", "MyAddJS(a@ShareValue[19])",
                        "ExpressTheOneLogical(1;x;x;6;5..6)", "MyAddJS(skipped)", "EndRepeat(7)",
                        "MyAddJS(end)"}));
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "start,a1,a2,end");
}

TEST(Repeat, AKindThatIsNotANumberFails) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"BeginRepeat(x;3;2;;)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "'x' is not a valid integer value Function : BeginRepeat(x;3;2;;):1");
}

TEST(Repeat, ALongSynchronousLoopHitsTheCycleLimit) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"BeginRepeat(0;5000;2..3;;)", "MyAddJS(p)", "EndRepeat(4)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  // A pass uses up several script lines, so the limit of 1024 lines per run is reached long before
  // 5000 passes, or even 1024.
  EXPECT_EQ(r.Info, "单次逻辑处理中,逻辑条数超过 1024 条,系统自动终止逻辑...");
}

TEST(ExpressCaseOfLogical, FollowsTheTargetOfTheChoice) {
  FakeHost h;
  std::vector<std::string> lines = {"ExpressCaseOfLogical(@V;a|b|c;3|4..5|6;;1)", "MyAddJS(2)"};
  for (auto& l : TraceLines(3, 6)) lines.push_back(l);
  h.SetScript("Button1", Numbered(lines));
  h.controls["V"] = {1, "b"};
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "4,5");
  h.controls["V"].value = "z";
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "找不到取值:z:1");
  h.controls["V"].value = "";
  EXPECT_EQ(h.Click("Button1").Info, "找不到取值::1");
}

TEST(ExpressCaseOfLogical, RunsTheScriptOfTheChosenControl) {
  FakeHost h;
  // The final 0 makes the targets control names, and the fourth field sets "," as the separator.
  h.SetScript("Button1", Numbered({"ExpressCaseOfLogical(2;1,2;Holder,Btn;,;0)", "MyAddJS(after)"}));
  h.AddScript("Holder", Numbered({"MyAddJS(holder)"}), 1, 23);
  h.AddScript("Btn", Numbered({"MyAddJS(btn)", "Bad(1)"}), 1, 9);
  RResult r = h.Click("Button1");
  // The button goes through its whole click handling: its failure is shown, this run goes on.
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(h.Trace(), "btn,after");
  ASSERT_EQ(h.alerts.size(), 1u);
  EXPECT_EQ(h.alerts[0], "无法编译逻辑: Bad(1):2");

  h.trace.clear();
  h.SetScript("Button1", Numbered({"ExpressCaseOfLogical(1;1,2;Holder,Btn;,;0)", "MyAddJS(after)"}));
  h.AddScript("Holder", Numbered({"MyAddJS(holder)"}), 1, 23);
  EXPECT_TRUE(h.Click("Button1").Id);
  // Holder, unlike a button, has its script run directly, and the calling script then continues.
  EXPECT_EQ(h.Trace(), "holder,after");

  h.SetScript("Button1", Numbered({"ExpressCaseOfLogical(1;1;Missing;;0)"}));
  EXPECT_EQ(h.Click("Button1").Info, "找不到执行的逻辑按钮:1");
}

TEST(ExecButtonClick, NestedRunResultBecomesTheOutcome) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"ExecButtonClick(Sub)", "MyAddJS(after)"}));
  h.AddScript("Sub", Numbered({"MyAddJS(sub)", "Bad(2)"}), 1, 23);
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "无法编译逻辑: Bad(2):2:1");
  EXPECT_EQ(h.Trace(), "sub");
}

TEST(ExecButtonClick, ClicksAClickableControlInTheBrowser) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"ExecButtonClick(Pic)"}));
  // This control has no script on the server, so the click is passed on to the page element with
  // the "id_" prefix.
  h.controls["Pic"] = {28, ""};
  EXPECT_TRUE(h.Click("Button1").Id);
  ASSERT_EQ(h.javaScript.size(), 1u);
  EXPECT_EQ(h.javaScript[0], "document.getElementById(\"id_Pic\").click();");
  h.controls["Pic"].tag = 1;
  // The same control with a nonzero tag is no longer accepted as clickable.
  EXPECT_EQ(h.Click("Button1").Info, "找不到点击的按钮:1");
}

TEST(ExitApp, EndsOrKeepsTheSession) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"ExitApp(keep;;30)"}));
  h.Click("Button1");
  // The argument 30 is stored as 30000, a factor of a thousand.
  EXPECT_EQ(h.session.SessionKeep, 30000);
  h.SetScript("Button1", Numbered({"ExitApp(break;;)"}));
  h.Click("Button1");
  EXPECT_EQ(h.session.SessionKeep, 0);
  h.SetScript("Button1", Numbered({"ExitApp(exit;;)"}));
  h.Click("Button1");
  // "exit" terminates the session with a closing message, whereas "keep" and "break" just change
  // SessionKeep.
  EXPECT_EQ(h.terminated, "系统安全退出,谢谢使用");
}

}  // namespace
}  // namespace torvan::logic::testing

/*
 * Runs small numbered scripts through the interpreter on a FakeHost and checks what a click leaves
 * behind. SetScript writes a control's block into a page, Click hands it to ExecLogicalSQLString,
 * and the tests read Id and Info of the result, the trace of MyAddJS lines and the calls the host
 * recorded. The session lives in the host, so share values, debug mode and the nesting counter
 * carry over from one click to the next within a test. The last two suites feed in odd and random
 * scripts and check the nesting counter instead of exact messages.
 */
#include "logic/run.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "logic/continuation.h"
#include "logic/entry.h"
#include "logic_fixture.h"
#include "util/log.h"

namespace torvan::logic::testing {
namespace {

// Both ends count: Traces(1, 3) gives three commands, and a from above to gives none.
std::vector<std::string> Traces(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("MyAddJS(" + std::to_string(i) + ")");
  return v;
}

// A successful run reports just a colon and the line counter. Three lines leave 5: the counter
// passes 1, 2 and 3, finds nothing at 4 and still moves on, so n lines report n + 2.
TEST(Interpreter, RunsLinesInOrderAndReportsTheLastCycle) {
  FakeHost h;
  h.SetScript("Button1", Numbered(Traces(1, 3)));
  RResult r = h.Click("Button1");
  EXPECT_TRUE(r.Id);
  // The final empty cycle counts the line number up too.
  EXPECT_EQ(r.Info, ":5");
  EXPECT_EQ(h.Trace(), "1,2,3");
  EXPECT_EQ(h.session.IfRealSendWebSocket_EnterLogical, 0);
}

TEST(Interpreter, AGapEndsTheScript) {
  FakeHost h;
  h.SetScript("Button1", {"ExecLogical.SQLString1=MyAddJS(1)", "ExecLogical.SQLString3=MyAddJS(3)",
                          "ExecLogical.SQLString4=MyAddJS(4)"});
  h.Click("Button1");
  EXPECT_EQ(h.Trace(), "1");
}

TEST(Interpreter, LineNamesIgnoreCaseAndTheFirstLineWins) {
  FakeHost h;
  h.SetScript("Button1", {"execlogical.sqlstring1=MyAddJS(a)", "ExecLogical.SQLString1=MyAddJS(b)",
                          "ExecLogical.SQLString02=MyAddJS(c)", "ExecLogical.SQLString2=MyAddJS(d)",
                          "ExecLogical.SQLString3="});
  h.Click("Button1");
  EXPECT_EQ(h.Trace(), "a,d");
}

// A control without a block is no error. Info stays empty here, without even the line counter,
// because no cycle was run.
TEST(Interpreter, AMissingBlockSucceedsAtOnce) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(1)"}));
  RResult r = h.Click("Nothing");
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(r.Info, "");
  EXPECT_TRUE(h.trace.empty());
}

TEST(Interpreter, FailureCarriesTheLineNumber) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(1)", "  ExecSqlNoReturn(x)", "MyAddJS(3)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "无法编译逻辑:   ExecSqlNoReturn(x):2");
  EXPECT_EQ(h.Trace(), "1");
}

// Only a failure goes to the log: a run that waits for a confirmation stopped without failing.
TEST(Interpreter, OnlyFailuresAreLoggedAsScriptFailures) {
  std::vector<std::string> lines;
  // The sink holds a reference to the local vector, so it has to be taken out again before this
  // test returns.
  util::SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  FakeHost dialog, copier, failing;
  dialog.SetScript("Button1", Numbered({"MyAddJS(1)", "MyShowMessage(Sure?;2;;;;3;3)", "MyAddJS(3)"}));
  EXPECT_TRUE(dialog.Click("Button1").Id);
  EXPECT_EQ(dialog.confirmations.size(), 1u);
  copier.SetScript("Button1", Numbered({"CopyControl(Item;;;;;1)", "MyAddJS(2)"}));
  EXPECT_TRUE(copier.Click("Button1").Id);
  EXPECT_FALSE(copier.session.FrameList.empty()) << "the copy waits for its confirmation";
  // The streamed text is evaluated only when the check fails, and then the vector has an element,
  // so front() is never called on an empty one.
  EXPECT_TRUE(lines.empty()) << lines.front();
  failing.SetScript("Button1", Numbered({"MyAddJS(1)", "  ExecSqlNoReturn(x)"}));
  EXPECT_FALSE(failing.Click("Button1").Id);
  // Reset ahead of the ASSERT below, because a failing ASSERT leaves the function at once and the
  // sink would go on writing to a destroyed vector.
  util::SetLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("script.failed"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("line=2"), std::string::npos) << lines[0];
}

// One script line and whether the interpreter is expected to recognise it.
struct LeadingCase {
  std::string line;
  bool runs;
};

class LeadingSpace : public ::testing::TestWithParam<LeadingCase> {};

// The table matches at the first character: a line is never trimmed before it is matched, and
// the message quotes it as written.
TEST_P(LeadingSpace, MatchesAtTheFirstCharacter) {
  FakeHost h;
  h.SetScript("Button1", Numbered({GetParam().line}));
  RResult r = h.Click("Button1");
  if (GetParam().runs) {
    EXPECT_TRUE(r.Id) << r.Info;
    EXPECT_EQ(h.Trace(), "1");
  } else {
    EXPECT_FALSE(r.Id);
    EXPECT_EQ(r.Info, "无法编译逻辑: " + GetParam().line + ":1");
    EXPECT_TRUE(h.trace.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, LeadingSpace,
                         ::testing::Values(LeadingCase{" MyAddJS(1)", false},
                                           LeadingCase{"   ExecSqlNoReturn(x)", false},
                                           LeadingCase{"\tMyAddJS(1)", false},
                                           LeadingCase{"\t ClearControl(a)", false},
                                           LeadingCase{"MyAddJS(1)", true}));

TEST(Interpreter, RowsOneToNineMatchWithoutParenthesis) {
  FakeHost h;
  CommandTable table;
  // A static local can be written from the lambda without a capture, which keeps the handler a
  // plain function.
  static std::string seen;
  table.Bind(Command::ClearControl, [](logic::Run& run, std::string_view text) {
    seen = std::string(run.CommandName()) + "|" + std::string(run.ArgText()) + "|" + std::string(text);
  });
  h.table = &table;
  // ClearControl has 12 characters, so 13 are cut from the front, here the X as well, and the
  // closing parenthesis from the end. What is left as argument text is "(a;b".
  h.SetScript("Button1", Numbered({"ClearControlX(a;b)"}));
  EXPECT_TRUE(h.Click("Button1").Id);
  // The convention cuts the name's length + 1 characters and the last one, whatever they are.
  EXPECT_EQ(seen, "ClearControl|(a;b|ClearControlX(a;b)");
}

// The name is known to the interpreter but has no handler in the fixture table. That gives a
// message of its own, different from the one for text that matches no command.
TEST(Interpreter, UnboundRowFailsNamingTheCommand) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"OpenZUVPage(Page2)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "command not available: OpenZUVPage:1");
}

// A script length and whether a run of that length still ends well.
struct CycleCase {
  int lines;
  bool ok;
};

class CycleLimit : public ::testing::TestWithParam<CycleCase> {};

// Even in the failing case the trace holds all lines: 1023 commands run, and the cycle that would
// find the end of the script is number 1024, which is one too many. With 1022 lines the empty
// cycle is number 1023 and the run succeeds.
TEST_P(CycleLimit, TheFinalEmptyCycleCounts) {
  FakeHost h;
  h.SetScript("Button1", Numbered(Traces(1, GetParam().lines)));
  RResult r = h.Click("Button1");
  EXPECT_EQ(r.Id, GetParam().ok);
  EXPECT_EQ(static_cast<int>(h.trace.size()), GetParam().lines);
  if (!GetParam().ok) {
    EXPECT_EQ(r.Info, "单次逻辑处理中,逻辑条数超过 1024 条,系统自动终止逻辑...");
  }
  EXPECT_EQ(h.session.IfRealSendWebSocket_EnterLogical, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, CycleLimit,
                         ::testing::Values(CycleCase{1022, true}, CycleCase{1023, false}));

TEST(Interpreter, AnEndlessJumpEndsWithTheCycleLimit) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(x)", "GoToLogical(0)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "单次逻辑处理中,逻辑条数超过 1024 条,系统自动终止逻辑...");
  EXPECT_EQ(h.trace.size(), 512u);
}

TEST(Interpreter, SelfRecursionStopsAtTheNestingGuardAndTheSessionGoesOn) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(x)", "ExecButtonClick(Button1)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  // Every enclosing run adds its line number to the inner message.
  EXPECT_TRUE(r.Info.starts_with("系统多次进入逻辑处理函数,形成死锁...:2:2")) << r.Info;
  EXPECT_EQ(h.trace.size(), 100u);
  EXPECT_EQ(h.session.IfRealSendWebSocket_EnterLogical, 0);
  // AddScript keeps the page and its Button1 block; SetScript would replace the page.
  h.AddScript("Other", Numbered({"MyAddJS(later)"}));
  h.trace.clear();
  EXPECT_TRUE(h.Click("Other").Id);
  EXPECT_EQ(h.Trace(), "later");
}

TEST(Interpreter, AHandlerErrorIsCapturedAndSaved) {
  namespace fs = std::filesystem;
  FakeHost h;
  fs::path root = fs::path(TORVAN_BINARY_DIR) / "logic_test_app";
  // Files of an earlier run would upset the count of exactly one saved file.
  fs::remove_all(root);
  h.session.SystemPath = root.string();
  h.SetScript("Button1", Numbered({"MyAddJS(1)", "MyAddJS(2)", "MyAddJS(3)", "MyAddJS(4)",
                                   "ExecSqlNoReturn(q)", "MyAddJS(6)"}));
  RResult r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "boom q Function : ExecSqlNoReturn(q):5");
  EXPECT_EQ(h.Trace(), "1,2,3,4");
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(root / "TEMP")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  // The name holds the time of the error, so only its length can be compared.
  EXPECT_EQ(files[0].filename().string().size(), std::string("yyyyMMdd-HHmmss.txt").size());
  std::ifstream in(files[0], std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  util::TextList saved(content);
  ASSERT_GT(saved.count(), 0u);
  // The saved text ends with the message as the handler error produced it; the line number is
  // added only to the returned Info.
  EXPECT_EQ(saved[saved.count() - 1], "boom q Function : ExecSqlNoReturn(q)");
  EXPECT_NE(saved.indexOf("ExecLogical.SQLString1=MyAddJS(1)"), -1);
  fs::remove_all(root);
}

// Debug mode is kept in the session and outlasts the click that switched it on. The trace is not
// cleared between the clicks, so a plain 1 proves two things: MyAddJS(2) did not follow EnterDebug
// in the first script, and the second script stopped after its first line.
TEST(Interpreter, DebugModeStopsAfterTheFirstCommand) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"EnterDebug(0)", "MyAddJS(2)"}));
  h.Click("Button1");
  EXPECT_TRUE(h.session.IfDebug);
  EXPECT_EQ(h.shareWindows, 1);
  h.SetScript("Button1", Numbered(Traces(1, 3)));
  h.Click("Button1");
  EXPECT_EQ(h.Trace(), "1");
}

// The field list becomes the first entry and the rows of the memory table follow. FakeHost answers
// both requests for SysMemoryTable and no other table.
TEST(Interpreter, EnterDebugLoadsTheShareListFromTheMemoryTable) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"EnterDebug(1)"}));
  h.Click("Button1");
  EXPECT_EQ(h.session.ShareValueData, (util::TextList{"Name,Value", "a,1", "b,2"}));
}

// The same script line is split in two ways. With the bar as separator the target is ShareValue[1]
// and the value x;y. After the second SetLogicalVarCh the semicolon separates again, so the target
// no longer names a share value or a control and the write has no effect.
TEST(Interpreter, TheSeparatorIsTheSessions) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"WriteInfoToControl(ShareValue[1]|x;y)"}));
  SetLogicalVarCh(h.session, "|");
  h.Click("Button1");
  EXPECT_EQ(h.session.ShareValue(1), "x;y");
  SetLogicalVarCh(h.session, "");
  h.Click("Button1");
  EXPECT_EQ(h.session.ShareValue(1), "x;y");  // the target "ShareValue[1]|x" is no share name
  h.SetScript("Button1", Numbered({"WriteInfoToControl(ShareValue[1];z)"}));
  h.Click("Button1");
  EXPECT_EQ(h.session.ShareValue(1), "z");
}

// These modes need neither a page list nor a container, hence the null pointers. The block is
// found in the session's TimerLogicalList under the bare name, and kModeWebSocket adds _WebSocket
// to it, so Ch leads to the block Ch_WebSocket.
TEST(Interpreter, TimerAndPushChannelScriptsComeFromTheTimerList) {
  FakeHost h;
  h.session.TimerLogicalList = util::TextList{
      "<Tick>", "ExecLogical.SQLString1=MyAddJS(tick)", "</Tick>", "<Ch_WebSocket>",
      "ExecLogical.SQLString1=MyAddJS(push)", "</Ch_WebSocket>"};
  EXPECT_TRUE(ExecLogicalSQLString(h, nullptr, nullptr, 1, "Tick", kModeTimer).Id);
  EXPECT_TRUE(ExecLogicalSQLString(h, nullptr, nullptr, 1, "Ch", kModeWebSocket).Id);
  EXPECT_EQ(h.Trace(), "tick,push");
}

// Requests to the browser are made when the run finishes, depending on what the session has
// collected by then. Entries in Web1SendInfoList start the push; entries in IfLoginJSList with
// IfLogin set ask for the list view and leave Info empty where ":3" would stand otherwise.
TEST(Interpreter, FinishQueuesThePushAndListViewRequests) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(1)"}));
  h.session.Web1SendInfoList.add("msg");
  RResult r = h.Click("Button1");
  EXPECT_TRUE(r.Id);
  ASSERT_EQ(h.javaScript.size(), 1u);
  EXPECT_EQ(h.javaScript[0], "ajaxRequest(MainForm.window,'MyWeb1SocketStart',[],true);");

  h.javaScript.clear();
  // Emptied by hand so that the single request expected next can come only from the list view.
  h.session.Web1SendInfoList.clear();
  h.session.IfLogin = true;
  h.session.IfLoginJSList.add("x");
  r = h.Click("Button1");
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(r.Info, "");
  ASSERT_EQ(h.javaScript.size(), 1u);
  EXPECT_EQ(h.javaScript[0], "ajaxRequest(MainForm.window,'MyWebShowListBoxView',[],true);");

  // A failed command still fails the run while list-view insertions are batched.
  h.SetScript("Button1", Numbered({"Bad(1)"}));
  r = h.Click("Button1");
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "无法编译逻辑: Bad(1):1");
}

// A suspension is the run's state, not its message: a command that fails with a text that reads
// like one of the resume events still fails, and nothing asks the browser to resume.
TEST(Interpreter, AFailureThatReadsLikeASuspensionIsAFailure) {
  CommandTable table;
  BindLogicCommands(table);
  // Replaces the tracing handler of the fixture with one that fails with its own argument, so each
  // text arrives as a real failure message.
  BindCommand(table, "MyAddJS(", [](logic::Run& run, std::string_view) { run.Fail(run.Arg(1)); });
  for (const std::string text : {"CopyControlIsOK", "AjaxLoad_End", "MessageDlgButton"}) {
    FakeHost h;
    h.table = &table;
    h.SetScript("Button1", Numbered({"MyAddJS(" + text + ")"}));
    RResult r = h.Click("Button1", 1, kModeOpen);
    EXPECT_FALSE(r.Id) << text;
    EXPECT_EQ(r.Info, text + ":1");
    EXPECT_TRUE(h.javaScript.empty()) << text << ": " << h.javaScript[0];
  }
}

// The handler only sets a flag; the reconnect happens at the end of the run. Share value 18
// supplies the connect string, host and port, each closed by <p>.
TEST(Interpreter, RestoreOfTheDefaultApplication) {
  CommandTable table;
  BindLogicCommands(table);
  table.Bind(Command::NewConnect, [](logic::Run& run, std::string_view) { run.RestoreDefaultApp = true; });
  FakeHost h;
  h.table = &table;
  h.session.SetShareValue(18, "Provider=x<p>10.0.0.1<p>9100<p>");
  h.SetScript("Button1", Numbered({"NewConnect(a)"}));
  RResult r = h.Click("Button1");
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(h.session.DataConnectString, "Provider=x");
  EXPECT_EQ(h.connects, std::vector<std::string>{"10.0.0.1:9100"});
  h.connectError = "refused";
  h.session.DataConnectString = "old";
  r = h.Click("Button1");
  // The command itself succeeded, but a failed reconnect turns the result into a failure. Info
  // keeps the counter 3 of a one-line script and gets the error appended, and DataConnectString
  // stays as it was.
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, ":3;恢复默认应用错误:refused");
  EXPECT_EQ(h.session.DataConnectString, "old");
}

}  // namespace
}  // namespace torvan::logic::testing

namespace torvan::logic::testing {
namespace {

// Scripts that feed themselves absurd input end with a message; the session goes on.
class AbsurdScript : public ::testing::TestWithParam<const char*> {};

TEST_P(AbsurdScript, EndsAndLeavesTheSessionUsable) {
  FakeHost h;
  h.SetScript("Button1", Numbered({GetParam(), GetParam(), "MyAddJS(x)"}));
  RResult r = h.Click("Button1");
  (void)r;
  EXPECT_EQ(h.session.IfRealSendWebSocket_EnterLogical, 0);
  h.AddScript("Next", Numbered({"MyAddJS(next)"}));
  h.trace.clear();
  EXPECT_TRUE(h.Click("Next").Id);
  EXPECT_EQ(h.Trace(), "next");
}

// Among the inputs are numbers too large for 64 bits, the smallest and largest int, where one more
// step would overflow, ranges of two billion entries, missing arguments and unpaired parentheses.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AbsurdScript,
    ::testing::Values("GoToLogical(99999999999999999999)", "GoToLogical(2147483647)",
                      "GoToLogical(-2147483648)", "BeginRepeat(0;2147483647;1..2147483647;;)",
                      "BeginRepeat(99999999999;1;1;;)", "EndRepeat(-2147483648)", "EndRepeat()",
                      "ExpressTheOneLogical(1;a;a;1..99999999999;)",
                      "ExpressTheOneLogical(1;a;a;-5..2147483647;)",
                      "ExpressTheOneLogical(7;9999-99-99;0000-00-00;1;1)",
                      "ExpressCaseOfLogical(;;;;1)", "ExpressCaseOfLogical(a;a;1..3;a;1)",
                      "ExecButtonClick(Nowhere)", "ExecButtonClick()", "UseShareList(0;;;9)",
                      "UseShareList(0;n;/etc/passwd;4)", "ClearShareValue(-1,99999999999,3)",
                      "ExitApp(keep;;99999999999)", "EnterDebug(1;Missing)", "(", ")", "",
                      "GoToLogical", "ExpressTheOneLogical(", "BeginRepeat(0"));

}  // namespace
}  // namespace torvan::logic::testing

namespace torvan::logic::testing {
namespace {

// Random scripts from the flow-control vocabulary with random arguments: every run ends, the
// nesting depth comes back to 0 and a later script still runs.
TEST(RandomScripts, AlwaysEnd) {
  const std::vector<std::string> heads = {
      "GoToLogical(", "BeginRepeat(", "EndRepeat(", "ExpressTheOneLogical(", "ExpressCaseOfLogical(",
      "ExecButtonClick(", "ClearShareValue(", "UseShareList(", "MyAddJS(", "MyShowMessage(",
      "CopyControl(", "ExecSqlNoReturn(", "Nonsense("};
  const std::vector<std::string> words = {"0", "1", "2", "3", "9", "-1", "1..4", "3..1", "x", "",
                                          "Button1", "@ShareValue[19]", "2,3", "5..9,2", "1"};
  // The fixed seed and the plain modulo below give the same 400 scripts in each run, so a failure
  // can be repeated.
  std::mt19937 rng(12345);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  for (int script = 0; script < 400; ++script) {
    FakeHost h;
    std::vector<std::string> lines;
    int count = 1 + static_cast<int>(rng() % 9);
    for (int i = 0; i < count; ++i) {
      std::string line = pick(heads);
      // Between 0 and 6 arguments, joined by semicolons: three picks may give
      // GoToLogical(1;x;2,3).
      int args = static_cast<int>(rng() % 7);
      for (int a = 0; a < args; ++a) line += (a ? ";" : "") + pick(words);
      lines.push_back(line + ")");
    }
    h.SetScript("Button1", Numbered(lines));
    // The five modes share one host, so loops, copies and dialogs left open by one mode are still
    // there for the next. The resume calls come whether or not anything is waiting, and they too
    // must leave the nesting counter at 0.
    for (RunMode mode : {kModeClick, kModeOpen, kModeResumeLoop, kModeDialogOk, kModeResumeCopy}) {
      h.Click("Button1", 1, mode);
      ResumeAjaxPageLogical(h, "1.Button1");
      ResumeMessageDlgButton(h, "mrOK;1.Button1");
      ResumeAfterCopy(h);
      ASSERT_EQ(h.session.IfRealSendWebSocket_EnterLogical, 0) << h.pages[1].text();
    }
  }
}

}  // namespace
}  // namespace torvan::logic::testing

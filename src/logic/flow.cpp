// Flow-control commands: conditions, choices, loops, jumps, subroutine runs and ending the session.

#include "logic/flow.h"

#include <algorithm>
#include <stdexcept>

#include "logic/command_table.h"
#include "logic/entry.h"
#include "logic/run.h"
#include "util/datetime.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::logic {

namespace {

// Entries of an expanded list beyond this count can never be reached (a run has 1024 cycles).
constexpr std::size_t kMaxExpandedEntries = 4096;

constexpr int kKindButton = 9;
constexpr int kKindLogicHolder = 23;
constexpr int kKindClickable = 28;

std::string AjaxEntry(const Run& run, std::string_view suffix) {
  return run.Key() + std::string(suffix);
}

}  // namespace

std::string GetDotString(std::string_view list) {
  std::string out;
  std::size_t entries = 0;
  bool full = false;
  std::string_view rest = list;
  while (true) {
    std::size_t p = rest.find("..");
    if (p == std::string_view::npos) {
      if (!full) out.append(rest);
      return out;
    }
    std::string_view left = rest.substr(0, p);
    std::string_view right = rest.substr(p + 2);
    std::size_t comma = left.rfind(',');
    std::string_view aText = comma == std::string_view::npos ? left : left.substr(comma + 1);
    std::string_view bText = right.substr(0, right.find(','));
    auto a = util::TryStrToInt(aText);
    auto b = util::TryStrToInt(bText);
    if (!a || !b) return "-1";
    if (!full) {
      out.append(left);
      out += ',';
      entries += static_cast<std::size_t>(std::count(left.begin(), left.end(), ',')) + 1;
      for (std::int64_t v = *a + 1; v < *b; ++v) {
        if (entries >= kMaxExpandedEntries) {
          full = true;
          break;
        }
        out += std::to_string(v);
        out += ',';
        ++entries;
      }
      if (entries >= kMaxExpandedEntries) full = true;
    }
    rest = right;
  }
}

void InstallBranchList(Run& run, std::string_view list) {
  if (run.InRepeat && !run.ListSaved) {
    run.ListSaved = true;
    run.SavedList = run.IfLogicalExpressExecList;
  }
  run.IfLogicalExpressExecList = GetDotString(list);
  run.IfLogicalExpressExecListNum = 0;
}

int EvaluateCondition(Run& run, std::string_view code, const std::string& left,
                      const std::string& right) {
  if (code == "0") return !left.empty();
  if (code == "1") return left == right;
  if (code == "2") return left == right && !left.empty();
  if (code == "3") return !left.empty() && !right.empty();
  if (code == "4") return left.empty() && right.empty();
  if (code == "5" || code == "6") {
    double l = util::StrToFloatDef(left, 0), r = util::StrToFloatDef(right, 0);
    return code == "5" ? l > r : l >= r;
  }
  if (code == "7" || code == "8") {
    auto l = util::TryStrToDateTime(left), r = util::TryStrToDateTime(right);
    if (!l || !r) return 0;
    return code == "7" ? *l > *r : *l >= *r;
  }
  if (code == "9") {
    // Entries up to the first empty one, each substituted alone.
    std::size_t start = 0;
    bool first = true;
    while (start <= left.size()) {
      std::size_t p = left.find(',', start);
      std::string_view entry = std::string_view(left).substr(
          start, p == std::string::npos ? std::string::npos : p - start);
      if (entry.empty()) return first ? -1 : 1;
      if (run.Substitute(entry).empty()) return 0;
      first = false;
      if (p == std::string::npos) break;
      start = p + 1;
    }
    return 1;
  }
  if (code == "10") {
    std::string error;
    auto atEnd = run.host().MemoryTableAtEnd(left, error);
    if (!atEnd) throw std::runtime_error(error);
    return *atEnd;
  }
  return -1;
}

// Command: ExpressTheOneLogical(code;left;right;trueList;falseList)
// Arguments: code - 0 left non-empty, 1 equal, 2 equal and non-empty, 3 both non-empty, 4 both
//   empty, 5/6 left >/>= right as numbers, 7/8 left >/>= right as date-times, 9 every entry of
//   the comma list left is non-empty, 10 memory table left is at its end; left, right - operands
//   (substituted, except for code 9); trueList, falseList - order lists (ranges a..b allowed)
// Effect: installs the list of the outcome as the order list; when the condition is neither true
//   nor false the current order goes on.
void Cmd_ExpressTheOneLogical(Run& run, std::string_view /*text*/) {
  const std::string code = run.Arg(1);
  std::string left, right;
  if (code == "9") {
    left = run.Arg(2);
    right = run.Arg(3);
  } else {
    right = run.SubstitutedArg(3);
    left = run.SubstitutedArg(2);
  }
  int verdict = EvaluateCondition(run, code, left, right);
  if (verdict == 1)
    InstallBranchList(run, run.Arg(4));
  else if (verdict == 0)
    InstallBranchList(run, run.Arg(5));
  else
    run.IfLogicalExpressExecListNum = -1;
}

// Command: ExpressCaseOfLogical(value;choices;targets;separator;action)
// Arguments: value - the value to look up (substituted); choices - the choices separated by
//   separator (substituted); targets - one target per choice (substituted); separator - default
//   "|"; action - 0 run the target control's script, 1 install the target as the order list
// Effect: picks the first choice equal to value; fails with "找不到取值:" + value when none is.
void Cmd_ExpressCaseOfLogical(Run& run, std::string_view /*text*/) {
  const std::string value = run.SubstitutedArg(1);
  const std::string choices = run.SubstitutedArg(2);
  const std::string targets = run.SubstitutedArg(3);
  std::string sep = run.Arg(4);
  if (sep.empty()) sep = "|";
  const std::string action = run.Arg(5);

  int k = 0;
  std::size_t start = 0;
  for (int i = 1; start <= choices.size(); ++i) {
    std::size_t p = choices.find(sep, start);
    std::string_view piece = std::string_view(choices).substr(
        start, p == std::string::npos ? std::string::npos : p - start);
    if (piece.empty()) break;
    if (piece == value) {
      k = i;
      break;
    }
    if (p == std::string::npos) break;
    start = p + sep.size();
  }
  if (k == 0) {
    run.Fail("找不到取值:" + value);
    return;
  }
  const std::string target = util::GetItem(targets, sep, k);
  if (action == "1") {
    InstallBranchList(run, target);
  } else if (action == "0") {
    auto control = run.host().FindControl(target, run.PageCount());
    if (control && control->tag == kKindButton) {
      if (run.Lines().value(target + ".ExecLogical") == "OnlyLogical") {
        run.outcome = NestedRun(run, target);
      } else {
        // The click handling shows its own failures; this run goes on.
        MyButtonOnNormalClick(run.host(), control->runtimeName);
      }
    } else if (control && control->tag == kKindLogicHolder) {
      run.outcome = NestedRun(run, target);
    } else {
      run.Fail("找不到执行的逻辑按钮");
    }
  }
}

// Command: ExitApp(action;message;seconds)
// Arguments: action - "exit" end the session showing message (default 系统安全退出,谢谢使用),
//   "keep" extend the session by seconds on every time-out, "break" stop extending;
//   message, seconds - substituted
// Effect: ends or keeps the browser session.
void Cmd_ExitApp(Run& run, std::string_view /*text*/) {
  const std::string action = run.Arg(1);
  std::string message = run.SubstitutedArg(2);
  const std::string seconds = run.SubstitutedArg(3);
  if (action == "exit") {
    if (message.empty()) message = "系统安全退出,谢谢使用";
    run.host().TerminateSession(message);
  } else if (action == "keep") {
    run.session().SessionKeep = static_cast<std::int64_t>(util::StrToIntDef(seconds, 0)) * 1000;
  } else if (action == "break") {
    run.session().SessionKeep = 0;
  }
}

// Command: ExecButtonClick(name)
// Arguments: name - design name of a button, logic holder or clickable control on the page
// Effect: runs the control's script as a nested run (its result becomes this run's outcome), or
//   clicks a kind-28 control in the browser; fails with "找不到点击的按钮" otherwise.
void Cmd_ExecButtonClick(Run& run, std::string_view /*text*/) {
  const std::string name = run.Arg(1);
  auto control = run.host().FindControl(name, run.PageCount());
  if (control && (control->tag == kKindButton || control->tag == kKindLogicHolder)) {
    run.outcome = NestedRun(run, name);
  } else if (control && control->tag == kKindClickable) {
    run.host().SendImmediateJavaScript("document.getElementById(\"" + control->clientId +
                                       "\").click();");
  } else {
    run.Fail("找不到点击的按钮");
  }
}

// Command: GoToLogical(line)
// Arguments: line - a line number n
// Effect: drops the order list and continues with line n + 1 (a text that is not a number ends
//   the run).
void Cmd_GoToLogical(Run& run, std::string_view /*text*/) {
  run.IfLogicalExpressExecList.clear();
  run.LineNumber = util::StrToIntDef(run.Arg(1), -1);
}

// Command: BeginRepeat(kind;count;body;elseList;async)
// Arguments: kind - 0 counted loop (an integer); count - number of passes (substituted); body -
//   order list of the loop body, ending with the EndRepeat line; elseList - order list used when
//   count is not positive; async - "1" runs one pass per browser request
// Effect: starts a counted loop; share value 19 holds the pass number. Fails with "循环次数定义错误"
//   when count is not positive and there is no else list.
void Cmd_BeginRepeat(Run& run, std::string_view /*text*/) {
  SessionState& s = run.session();
  run.RepeatKind = StrToIntStrict(run.Arg(1));
  run.IfLogicalExpressExecList = GetDotString(run.Arg(3));
  run.RepeatElseList = run.Arg(4);
  run.SavedList.clear();
  if (run.RepeatKind != 0) return;

  run.RepeatCount = util::StrToIntDef(run.SubstitutedArg(2), -1);
  if (run.mode != kModeResumeLoop) run.mode = run.Arg(5) == "1" ? kModeOpen : kModeClick;
  if (run.RepeatCount <= 0) {
    if (!run.RepeatElseList.empty()) {
      run.IfLogicalExpressExecList = run.RepeatElseList;
      run.IfLogicalExpressExecListNum = 0;
    } else {
      run.Fail("循环次数定义错误");
    }
    return;
  }
  run.IfLogicalExpressExecListNum = 0;
  run.InRepeat = true;
  run.ListSaved = false;
  if (run.mode == kModeClick) {
    run.RepeatIteration = 1;
    s.SetShareValue(19, "1");
  } else if (run.mode == kModeOpen) {
    s.SetShareValue(19, "1");
    run.RepeatIteration = 1;
    s.AjaxLogicalSQLString.setValue(AjaxEntry(run, ".for_repeatHaveExecNum"), "1");
    s.AjaxLogicalSQLString.setValue(AjaxEntry(run, ".PageCount"), std::to_string(run.PageCount()));
    s.AjaxLogicalSQLString.setValue(AjaxEntry(run, ".OneLogicalOffset"),
                                    std::to_string(run.LineNumber));
  } else {
    run.RepeatIteration =
        StrToIntStrict(s.AjaxLogicalSQLString.value(AjaxEntry(run, ".for_repeatHaveExecNum")));
    s.SetShareValue(19, std::to_string(run.RepeatIteration));
  }
}

// Command: EndRepeat(next)
// Arguments: next - the line to continue at when the loop is done
// Effect: ends a pass of the counted loop: starts the next pass (in an asynchronous loop, in the
//   next browser request) or continues at line next.
void Cmd_EndRepeat(Run& run, std::string_view /*text*/) {
  if (run.RepeatKind != 0) return;
  SessionState& s = run.session();
  ++run.RepeatIteration;
  s.SetShareValue(19, std::to_string(run.RepeatIteration));
  if (run.mode > 0) s.AjaxLogicalSQLString.setValue(AjaxEntry(run, ".for_repeatHaveExecNum"), s.ShareValue(19));
  if (run.RepeatCount < run.RepeatIteration) {
    run.IfLogicalExpressExecList.clear();
    run.LineNumber = static_cast<std::int64_t>(util::StrToIntDef(run.Arg(1), -1)) - 1;
    run.RepeatCount = 0;
    run.IfLogicalExpressExecListNum = -1;
    run.RepeatIteration = 0;
    run.InRepeat = false;
    run.ListSaved = false;
    if (run.mode == kModeResumeLoop) {
      s.AjaxLogicalSQLString.setValue(AjaxEntry(run, ".for_repeatHaveExecNum"), "");
      s.AjaxLogicalSQLString.setValue(AjaxEntry(run, ".PageCount"), "");
      s.AjaxLogicalSQLString.setValue(AjaxEntry(run, ".OneLogicalOffset"), "");
    }
    return;
  }
  if (run.ListSaved) run.IfLogicalExpressExecList = run.SavedList;
  run.IfLogicalExpressExecListNum = 0;
  if (run.mode > 0) run.Suspend(Suspension::AjaxLoadEnd);
}

}  // namespace torvan::logic

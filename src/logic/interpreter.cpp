// ExecLogicalSQLString: the run loop, the dispatch of one command (the single protected boundary
// of the interpreter), the finish step and the error file.

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "logic/command_table.h"
#include "logic/continuation.h"
#include "logic/run.h"
#include "util/datetime.h"
#include "util/event_log.h"
#include "util/items.h"
#include "util/metrics.h"
#include "util/text.h"

namespace torvan::logic {

namespace {

constexpr std::string_view kDeadlock = "系统多次进入逻辑处理函数,形成死锁...";
constexpr std::string_view kCycleLimit =
    "单次逻辑处理中,逻辑条数超过 1024 条,系统自动终止逻辑...";
constexpr std::string_view kLoopLimit = "循环次数超过 1024 次,系统强制终止循环";
constexpr std::string_view kCannotCompile = "无法编译逻辑: ";
constexpr std::string_view kRestoreFailed = ";恢复默认应用错误:";

// Saves the run's lines with the error line appended in TEMP of the application folder. A file
// that cannot be written is skipped: the error itself is reported through the outcome.
void SaveErrorFile(Run& run, const std::string& errorLine) {
  const std::string& root = run.session().SystemPath;
  if (root.empty()) return;
  try {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(root) / "TEMP";
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path file = dir / (util::FormatDateTime("yyyyMMdd-HHmmss", util::Now()) + ".txt");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : run.Lines()) out << line << "\r\n";
    out << errorLine << "\r\n";
  } catch (...) {
  }
}

void CaptureError(Run& run, std::string_view message, std::string_view command) {
  std::string text = std::string(message) + " Function : " + std::string(command);
  SaveErrorFile(run, text);
  run.AppendLine(text);
  run.Fail(std::move(text));
}

void Dispatch(Run& run, const CommandTable& table, std::string_view command) {
  if (run.RepeatIteration > kMaxRepeatIteration) {
    run.Fail(std::string(kLoopLimit));
    return;
  }
  const CommandRow* row = table.Find(command);
  if (row == nullptr) {
    run.Fail(std::string(kCannotCompile) + std::string(command));
    return;
  }
  if (row->handler == nullptr) {
    run.Fail(NotAvailableMessage(row->name));
    return;
  }
  run.BeginCommand(row, command);
  // The command text lives in the line list, which the capture changes: keep a copy for it.
  try {
    row->handler(run, command);
  } catch (const std::exception& e) {
    std::string copy(command);
    CaptureError(run, e.what(), copy);
  } catch (...) {
    std::string copy(command);
    CaptureError(run, "unknown error", copy);
  }
}

// The order-list entry at a position, parsed once per distinct list.
class OrderListCache {
 public:
  std::int64_t Entry(const std::string& list, std::int64_t position) {
    if (list != text_) {
      text_ = list;
      entries_.clear();
      std::size_t start = 0;
      while (true) {
        std::size_t p = list.find(',', start);
        std::string_view piece = std::string_view(list).substr(
            start, p == std::string::npos ? std::string::npos : p - start);
        entries_.push_back(util::StrToIntDef(piece, -1));
        if (p == std::string::npos) break;
        start = p + 1;
      }
    }
    // GetItem semantics: positions <= 1 give the first piece; past the last piece, empty text.
    std::int64_t index = position <= 1 ? 0 : position - 1;
    if (index >= static_cast<std::int64_t>(entries_.size())) return -1;
    return entries_[static_cast<std::size_t>(index)];
  }

 private:
  std::string text_;
  std::vector<std::int64_t> entries_;
};

// What the reply asks of the browser so that a suspended run goes on: the resume requests.
void AskToResume(Run& run) {
  Host& host = run.host();
  switch (run.Suspended()) {
    case Suspension::CopyControlIsOK:
      host.AddJavaScript("ajaxRequest(MainForm.window,'CopyControlIsOK',[]);");
      break;
    case Suspension::AjaxLoadEnd:
      host.AddJavaScript("ajaxRequest(MainForm.window,'AjaxPageLogical',['PageNameAndControlName=" +
                         run.Key() + "'],true);");
      break;
    case Suspension::MessageDlgButton:  // the dialog answers with its own request
    case Suspension::None:
      break;
  }
}

RResult Finish(Run& run) {
  SessionState& s = run.session();
  Host& host = run.host();
  // A suspended run ends successfully with an empty message: a nested run that suspends must not
  // make its caller look suspended too (its resume request names the nested control already).
  RResult result;
  if (run.Suspended() != Suspension::None) {
    AskToResume(run);
  } else if (run.outcome.Id && !s.Web1SendInfoList.empty() &&
             s.IfRealSendWebSocket_EnterLogical == 0) {
    host.AddJavaScript("ajaxRequest(MainForm.window,'MyWeb1SocketStart',[],true);");
  } else if (s.IfLogin) {
    if (!s.IfLoginJSList.empty() && s.IfRealSendWebSocket_EnterLogical == 0)
      host.AddJavaScript("ajaxRequest(MainForm.window,'MyWebShowListBoxView',[],true);");
    // A failed command still fails the run while list-view insertions are batched.
    if (!run.outcome.Id)
      result = {false, run.outcome.Info + ":" + std::to_string(run.LineNumber)};
  } else {
    result = {run.outcome.Id, run.outcome.Info + ":" + std::to_string(run.LineNumber)};
  }

  if (!run.outcome.Id) util::metrics::CountScriptFailure(s.UserHYDWID);

  if (run.RestoreDefaultApp) {
    const std::string& v18 = s.ShareValue(18);
    std::string connect = util::GetItem(v18, "<p>", 1);
    util::Status st =
        host.ConnectDataBase(util::GetItem(v18, "<p>", 2), util::GetItem(v18, "<p>", 3));
    if (st.ok()) {
      host.SetDataConnectString(connect);
    } else {
      result.Id = false;
      result.Info += std::string(kRestoreFailed) + st.error;
    }
  }
  return result;
}

// One level of run nesting (the session's IfRealSendWebSocket_EnterLogical), left on every path.
class NestingLevel {
 public:
  explicit NestingLevel(int& depth) : depth_(depth) { ++depth_; }
  ~NestingLevel() { --depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  bool TooDeep() const { return depth_ > kMaxNesting; }

 private:
  int& depth_;
};

}  // namespace

std::string NotAvailableMessage(std::string_view what) {
  return "command not available: " + std::string(what);
}

int StrToIntStrict(std::string_view text) {
  auto v = util::TryStrToInt(text);
  if (!v || *v < INT32_MIN || *v > INT32_MAX)
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<int>(*v);
}

Run::Run(Host& host, PageScope page, std::string designName, RunMode runMode)
    : mode(runMode), host_(host), session_(host.Session()), page_(page),
      designName_(std::move(designName)) {}

Run::~Run() = default;

std::string Run::Key() const { return std::to_string(page_.pageCount) + "." + designName_; }

std::string Run::Arg(int n) const { return util::GetItem(argText_, session_.LogicalVarCh, n); }

std::string Run::SubstitutedArg(int n) { return Substitute(Arg(n)); }

std::string Run::Substitute(std::string_view text) {
  return host_.ReplaceMyCreateControlValue(page_, text);
}

std::string_view Run::CommandName() const { return row_ ? row_->name : std::string_view(); }

void Run::BeginCommand(const CommandRow* row, std::string_view text) {
  row_ = row;
  // The convention drops (name length + 1) characters and the last character, whatever they are.
  std::size_t cut = row->name.size() + 1;
  if (text.size() < cut + 1)
    argText_ = {};
  else
    argText_ = text.substr(cut, text.size() - cut - 1);
}

void Run::SetScript(std::shared_ptr<const ScriptBlock> script) { script_ = std::move(script); }

void Run::AppendLine(std::string line) {
  // The block may be shared: the run goes on with a copy (kept beside the old one, which the
  // command being dispatched still reads).
  util::TextList lines = script_ ? script_->lines : util::TextList();
  lines.add(std::move(line));
  replaced_ = std::move(script_);
  script_ = ScriptBlock::Unindexed(std::move(lines));
}

const util::TextList& Run::Lines() const {
  static const util::TextList kNone;
  return script_ ? script_->lines : kNone;
}

std::string_view Run::CommandOfLine(std::int64_t n) const {
  return script_ ? script_->CommandOfLine(n) : std::string_view();
}

util::TextList ControlBlock(const util::TextList& controlList, std::string_view designName) {
  util::TextList block;
  std::string name(designName);
  util::GetTaggedLines(controlList, block, "<Control_" + name + ">", false, "",
                       "</Control_" + name + ">");
  return block;
}

RResult ExecLogicalSQLString(Host& host, const util::TextList* AllControlList,
                             ContainerHandle ScrollBox, int PageCount,
                             std::string_view CreateControlName, RunMode AjaxLoad) {
  SessionState& s = host.Session();
  std::optional<Run> run;
  {
    // 1. Nesting guard: the run holds one level up to its finish step.
    NestingLevel level(s.IfRealSendWebSocket_EnterLogical);
    if (level.TooDeep()) return {false, std::string(kDeadlock)};
    const std::string received = std::to_string(PageCount) + "." + std::string(CreateControlName);
    const util::TextList* controlList = AllControlList;
    std::string orderList;
    std::int64_t lineNumber = 1;
    std::int64_t position = 0;
    int cycles = 0;

    // 3. Mode start.
    try {
      if (AjaxLoad == kModeResumeLoop) {
        controlList = host.PageControlList(PageCount);
        lineNumber = StrToIntStrict(s.AjaxLogicalSQLString.value(received + ".OneLogicalOffset"));
      } else if (AjaxLoad == kModeDialogOk || AjaxLoad == kModeDialogCancel) {
        controlList = host.PageControlList(PageCount);
        orderList = s.UserList.value(received + (AjaxLoad == kModeDialogOk
                                                     ? ".MessageDlgButton.True"
                                                     : ".MessageDlgButton.Cancel"));
      }
    } catch (const std::exception& e) {
      return {false, e.what()};
    }
    // A dialog button whose list is empty runs nothing (it would otherwise count from line 1).
    if ((AjaxLoad == kModeDialogOk || AjaxLoad == kModeDialogCancel) && orderList.empty()) {
      return {true, ""};
    }

    // 4. Copies of repeated controls run the script of their source control.
    std::string name(CreateControlName);
    if (auto p = name.find("_VYXRTC"); p != std::string::npos) name.resize(p);

    run.emplace(host, PageScope{controlList, ScrollBox, PageCount}, name, AjaxLoad);
    if (controlList != nullptr) run->HoldPage(host.HoldControlList(*controlList, PageCount));

    // 5. The line list of the mode's source; a control's script comes from the host, which may
    // keep it built for the page.
    util::TextList lines;
    std::shared_ptr<const ScriptBlock> script;
    if (AjaxLoad == kModeTimer) {
      util::GetTaggedLines(s.TimerLogicalList, lines, "<" + name + ">", false, "",
                           "</" + name + ">");
    } else if (AjaxLoad == kModeWebSocket) {
      util::GetTaggedLines(s.TimerLogicalList, lines, "<" + name + "_WebSocket>", false, "",
                           "</" + name + "_WebSocket>");
    } else if (AjaxLoad == kModeResumeCopy) {
      util::GetTaggedLines(s.FrameList, lines, "<ACopyControlLogical>", false, "",
                           "</ACopyControlLogical>");
    } else if (controlList != nullptr) {
      script = host.ControlScript(*controlList, PageCount, name);
    }
    // 6. Mode 8 takes up the interrupted run where the copy left it. The copy is over: its
    // state goes before the lines run, which may start another copy of their own.
    if (AjaxLoad == kModeResumeCopy) {
      util::TextList frame = std::move(s.FrameList);
      EndCopyMode(s);
      if (lines.empty()) return {true, ""};
      try {
        auto get = [&](std::string_view key) {
          return util::GetTaggedValue(frame, "<ALogicalExecSet>", "</ALogicalExecSet>", key);
        };
        orderList = get("IfLogicalExpressExecList");
        position = StrToIntStrict(get("IfLogicalExpressExecListNum"));
        cycles = std::max(0, StrToIntStrict(get("RepeatNumber_InOneLogicalExec")));
        lineNumber = StrToIntStrict(get("OneLogicalOffset"));
      } catch (const std::exception& e) {
        return {false, e.what()};
      }
    }
    if (!script) script = ScriptBlock::Make(std::move(lines));
    if (script->lines.empty()) return {true, ""};

    run->SetScript(std::move(script));
    run->LineNumber = lineNumber;
    run->IfLogicalExpressExecList = std::move(orderList);
    run->IfLogicalExpressExecListNum = position;
    run->RepeatNumber_InOneLogicalExec = cycles;

    // 7. Cycles.
    const CommandTable& table = host.Commands();
    OrderListCache orders;
    std::string_view command;
    do {
      if (!run->IfLogicalExpressExecList.empty()) {
        ++run->IfLogicalExpressExecListNum;
        run->LineNumber =
            orders.Entry(run->IfLogicalExpressExecList, run->IfLogicalExpressExecListNum);
        command = run->LineNumber <= 0 ? std::string_view() : run->CommandOfLine(run->LineNumber);
      } else {
        command = run->CommandOfLine(run->LineNumber);
      }
      if (!command.empty()) {
        Dispatch(*run, table, command);
        if (s.IfDebug || !run->outcome.Id) break;
      }
      ++run->LineNumber;
      ++run->RepeatNumber_InOneLogicalExec;
    } while (!command.empty() && run->RepeatNumber_InOneLogicalExec < kMaxCycles);

    // A run waiting for a dialog, a loop pass or a copy confirmation stopped without failing.
    if (!run->outcome.Id && run->Suspended() == Suspension::None)
      util::LogScriptFailed(s.UserHYDWID, host.PageNameOf(PageCount), PageCount, CreateControlName,
                            run->LineNumber, run->outcome.Info);
    // 8. Cycle limit.
    if (run->RepeatNumber_InOneLogicalExec >= kMaxCycles) return {false, std::string(kCycleLimit)};
  }
  // 9.-11. At the caller's depth again: only the outermost run starts the pending push-channel
  // sends and list-view insertions.
  return Finish(*run);
}

RResult NestedRun(Run& run, std::string_view designName) {
  const RunMode mode = run.mode != kModeClick ? kModeOpen : kModeClick;
  return ExecLogicalSQLString(run.host(), run.page().controlList, run.page().container,
                              run.PageCount(), designName, mode);
}

}  // namespace torvan::logic

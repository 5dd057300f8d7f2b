#pragma once
// One run of a logic script: the run state that flow-control commands change, the run's page
// context, and the helpers command handlers use to read their arguments and report failure.
//
// Handler contract (see command_table.h): a handler receives the run and the whole command text.
// It reads arguments with run.Arg(n) (already cut by the argument convention), substitutes with
// run.Substitute(), fails with run.Fail(message), and may throw std::exception: the dispatcher
// turns the exception into the run's outcome and saves the error file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logic/host.h"
#include "logic/script_block.h"
#include "logic/session_state.h"
#include "util/text_list.h"

namespace torvan::logic {

// Outcome of a run and of every command: Id true = success; Info a message.
struct RResult {
  bool Id = true;
  std::string Info;
};

// Why a run stopped without an error: it waits for the browser, whose later request resumes it
// (continuation.h). The finish step turns each into what the reply asks of the browser.
enum class Suspension {
  None,
  MessageDlgButton,  // a confirmation dialog is shown; its buttons answer "MessageDlgButton"
  AjaxLoadEnd,       // one pass of an asynchronous loop is done; the browser asks for the next
  CopyControlIsOK,   // one copy of an asynchronous CopyControl is made; the browser confirms it
};

// Run limits.
inline constexpr int kMaxNesting = 100;
inline constexpr int kMaxCycles = 1024;
inline constexpr int kMaxRepeatIteration = 1024;

// Run modes (the AjaxLoad argument), by what starts the run. The numbers are the script
// language's own; 5 is unused, and a value not listed behaves like kModeClick.
enum RunMode : int {
  kModeClick = 0,         // a click or other control event; page scripts on preview, bars
  kModeOpen = 1,          // a page script when the page is opened; nested runs of such runs
  kModeResumeLoop = 2,    // the resume request of an asynchronous loop
  kModeDialogOk = 3,      // the OK button of a confirmation dialog
  kModeDialogCancel = 4,  // the Cancel button of a confirmation dialog
  kModeTimer = 6,         // a timer tick (script from TimerLogicalList)
  kModeWebSocket = 7,     // a push-channel event (script from TimerLogicalList)
  kModeResumeCopy = 8,    // the resume after an asynchronous copy (script from FrameList)
};

struct CommandRow;
class LineIndex;

class Run {
 public:
  Run(Host& host, PageScope page, std::string designName, RunMode mode);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // --- context ------------------------------------------------------------------------------
  Host& host() { return host_; }
  SessionState& session() { return session_; }
  const PageScope& page() const { return page_; }
  int PageCount() const { return page_.pageCount; }
  // Design name of the control whose script runs (after the cut at "_VYXRTC").
  const std::string& DesignName() const { return designName_; }
  // PageCount + "." + design name: the key of the continuation entries.
  std::string Key() const;

  // --- arguments of the command being dispatched --------------------------------------------
  // The argument list: the text without (length of the command name + 1) leading characters and
  // its last character.
  std::string_view ArgText() const { return argText_; }
  // The n-th argument (from 1), split at the session's LogicalVarCh; empty when missing.
  std::string Arg(int n) const;
  // The n-th argument passed through ReplaceMyCreateControlValue.
  std::string SubstitutedArg(int n);
  std::string Substitute(std::string_view text);
  // The command name of the row being dispatched ("GoToLogical", "ClearControl", ...).
  std::string_view CommandName() const;

  // --- outcome --------------------------------------------------------------------------------
  void Fail(std::string message) {
    outcome.Id = false;
    outcome.Info = std::move(message);
    suspension_ = Suspension::None;
  }
  // Ends the run without an error (Id false stops the cycles; the finish step reports success).
  void Suspend(Suspension why) {
    outcome.Id = false;
    outcome.Info.clear();
    suspension_ = why;
  }
  Suspension Suspended() const { return suspension_; }

  // --- run state (public: the flow-control commands change it) --------------------------------
  RResult outcome;
  std::int64_t LineNumber = 1;
  std::string IfLogicalExpressExecList;       // the order list
  std::int64_t IfLogicalExpressExecListNum = 0;  // position of the entry run last
  int RepeatNumber_InOneLogicalExec = 0;      // cycles done in this run
  int RepeatKind = 0;
  int RepeatCount = 0;
  int RepeatIteration = 0;
  std::string RepeatElseList;
  bool InRepeat = false;
  bool ListSaved = false;
  std::string SavedList;
  bool RestoreDefaultApp = false;
  RunMode mode = kModeClick;

  // The script's block lines (read-only for handlers: the interpreter indexes them).
  const util::TextList& Lines() const;
  // Text of "ExecLogical.SQLString" + n in the line list (empty when there is none).
  std::string_view CommandOfLine(std::int64_t n) const;

  // --- used by the interpreter ----------------------------------------------------------------
  void SetScript(std::shared_ptr<const ScriptBlock> script);
  // What keeps the page's control list alive for the run.
  void HoldPage(std::shared_ptr<const void> hold) { pageHold_ = std::move(hold); }
  void AppendLine(std::string line);  // drops the line index; the run must stop afterwards
  void BeginCommand(const CommandRow* row, std::string_view text);

 private:
  Host& host_;
  SessionState& session_;
  PageScope page_;
  std::string designName_;
  std::shared_ptr<const void> pageHold_;
  std::shared_ptr<const ScriptBlock> script_;
  std::shared_ptr<const ScriptBlock> replaced_;  // the block before AppendLine
  const CommandRow* row_ = nullptr;
  std::string_view argText_;
  Suspension suspension_ = Suspension::None;  // set by Suspend, cleared by Fail
};

// Runs the script of a control (or "Body", a timer, a push-channel control) in a run mode.
// AllControlList may be null in modes 2-4, which take the list of page PageCount from the host.
// Never throws.
RResult ExecLogicalSQLString(Host& host, const util::TextList* AllControlList,
                             ContainerHandle ScrollBox, int PageCount,
                             std::string_view CreateControlName, RunMode AjaxLoad);

// The nested run of ExecButtonClick / ExpressCaseOfLogical / CopyControl and similar: same page,
// mode 1 when the running run's mode is not 0, else 0.
RResult NestedRun(Run& run, std::string_view designName);

// The block of "<Control_" + name + ">" in a control list, without the markers.
util::TextList ControlBlock(const util::TextList& controlList, std::string_view designName);

// Integer conversion that raises the conversion error ("'x' is not a valid integer value"),
// used where a failing conversion must end the command through the error capture.
int StrToIntStrict(std::string_view text);

}  // namespace torvan::logic

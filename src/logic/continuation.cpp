/*
 * Parks a script run in the session state and starts it again when a later browser request
 * arrives. The suspending functions write everything the second half needs before they call
 * Run::Suspend(). The resuming functions read the saved page number back, look up that page's
 * control list and container, and call ExecLogicalSQLString() with the mode that tells the run
 * where to take its state from. Dialog state is kept in UserList, loop state in
 * AjaxLogicalSQLString and copy state in FrameList.
 */
#include "logic/continuation.h"

#include <stdexcept>

#include "logic/host.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::logic {

namespace {

constexpr std::string_view kCopyBegin = "<ACopyControlLogical>";
constexpr std::string_view kCopyEnd = "</ACopyControlLogical>";
constexpr std::string_view kSetBegin = "<ALogicalExecSet>";
constexpr std::string_view kSetEnd = "</ALogicalExecSet>";

// Returns the result unchanged, so a resuming function can wrap its return value in it.
RResult ShowFailure(Host& host, RResult r) {
  if (!r.Id) host.ShowAlert(r.Info);
  return r;
}

}  // namespace

void EndCopyMode(SessionState& s) {
  s.FrameList.clear();
  s.ShareValueData.setValue(kCopyNumberEntry, "");
}

void SuspendForConfirmation(Run& run, std::string_view message, std::string_view okList,
                            std::string_view cancelList) {
  SessionState& s = run.session();
  // The key prefixes the dialog entries and also goes to the host, so the answer must carry the
  // same text for ResumeMessageDlgButton() to find them.
  const std::string key = run.Key();
  // setValue would drop an entry whose list is empty, which reads back the same (empty list).
  s.UserList.setValue(key + ".MessageDlgButton.True", okList);
  s.UserList.setValue(key + ".MessageDlgButton.Cancel", cancelList);
  s.UserList.setValue(key + ".MessageDlgButton.PageCount", std::to_string(run.PageCount()));
  s.MessageDlgPageNameAndControlName = key;
  run.host().ShowConfirmation(message, key);
  run.Suspend(Suspension::MessageDlgButton);
}

// The lines are saved along with the state, because the resumed run takes its script from
// FrameList and not from the control.
void SuspendForCopy(Run& run) {
  SessionState& s = run.session();
  util::InsertTaggedLines(s.FrameList, run.Lines(), kCopyBegin, kCopyEnd);
  util::AddTaggedLine(s.FrameList, "IfLogicalExpressExecList=" + run.IfLogicalExpressExecList,
                      kSetBegin, kSetEnd);
  // A run at LineNumber 4 stores "OneLogicalOffset=5".
  util::AddTaggedLine(s.FrameList, "OneLogicalOffset=" + std::to_string(run.LineNumber + 1),
                      kSetBegin, kSetEnd);
  util::AddTaggedLine(s.FrameList,
                      "IfLogicalExpressExecListNum=" + std::to_string(run.IfLogicalExpressExecListNum),
                      kSetBegin, kSetEnd);
  util::AddTaggedLine(s.FrameList,
                      "RepeatNumber_InOneLogicalExec=" +
                          std::to_string(run.RepeatNumber_InOneLogicalExec),
                      kSetBegin, kSetEnd);
  util::AddTaggedLine(s.FrameList, "PageCount=" + std::to_string(run.PageCount()), kSetBegin,
                      kSetEnd);
  run.Suspend(Suspension::CopyControlIsOK);
}

RResult ResumeAjaxPageLogical(Host& host, std::string_view key) {
  const std::string pagePiece = util::GetItem(key, ".", 1);
  const std::string name = util::GetItem(key, ".", 2);
  // A request for a page that is no longer shown counts as success and runs nothing, so it raises
  // no alert. The comparison is made on text.
  if (pagePiece != std::to_string(host.CurrentPageCount())) return {true, ""};
  int page = 0;
  try {
    page = StrToIntStrict(host.Session().AjaxLogicalSQLString.value(std::string(key) + ".PageCount"));
  } catch (const std::exception& e) {
    return ShowFailure(host, {false, e.what()});
  }
  return ShowFailure(host, ExecLogicalSQLString(host, host.PageControlList(page),
                                                host.PageContainer(page), page, name,
                                                kModeResumeLoop));
}

RResult ResumeMessageDlgButton(Host& host, std::string_view okOrCancel) {
  const std::string button = util::GetItem(okOrCancel, ";", 1);
  // Any other answer is ignored without an alert, and the saved lists stay in place.
  if (button != "mrOK" && button != "mrCANCEL") return {true, ""};
  const RunMode mode = button == "mrOK" ? kModeDialogOk : kModeDialogCancel;
  // "mrOK;2.Button1" gives the key "2.Button1" and the control name "Button1".
  const std::string key = util::GetItem(okOrCancel, ";", 2);
  const std::string name = util::GetItem(key, ".", 2);
  int page = 0;
  try {
    page = StrToIntStrict(host.Session().UserList.value(key + ".MessageDlgButton.PageCount"));
  } catch (const std::exception& e) {
    return ShowFailure(host, {false, e.what()});
  }
  return ShowFailure(host, ExecLogicalSQLString(host, host.PageControlList(page),
                                                host.PageContainer(page), page, name, mode));
}

RResult ResumeAfterCopy(Host& host) {
  SessionState& s = host.Session();
  int page = 0;
  try {
    // The page has to be read before the run starts, because the run clears FrameList.
    page = StrToIntStrict(util::GetTaggedValue(s.FrameList, kSetBegin, kSetEnd, "PageCount"));
  } catch (const std::exception& e) {
    // Without a page number the script cannot go on, so the saved copy state is dropped here too.
    EndCopyMode(s);
    return {false, e.what()};
  }
  // The mode-8 run takes its lines and state from FrameList and then clears it.
  RResult r = ExecLogicalSQLString(host, host.PageControlList(page), host.PageContainer(page), page,
                                   "", kModeResumeCopy);
  // Unless the resumed lines started another copy, nothing of this one may stay behind.
  if (s.FrameList.indexOf(kCopyBegin) == -1) EndCopyMode(s);
  return r;
}

}  // namespace torvan::logic

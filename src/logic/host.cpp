// Defaults of the host interface: share names work without the controls layer; everything that
// needs a missing subsystem reports "not available".

#include "logic/host.h"

#include <stdexcept>

#include "logic/command_table.h"
#include "logic/macros.h"
#include "logic/run.h"
#include "logic/script_block.h"
#include "logic/session_state.h"

namespace torvan::logic {

// Supplies the base behaviour a host falls back on when it overrides nothing. Share values and
// macros go straight to the session state, and control scripts are cut out of the page's
// definition lines on request. Calls that need an absent subsystem answer through their own result
// type: a failed status, a null, an empty optional, or an exception where the signature has no
// room for an error. Browser output is dropped.
const CommandTable& Host::Commands() const { return SharedCommandTable(); }

pages::PagesHost* Host::PagesSide() { return nullptr; }

std::optional<ControlRef> Host::FindControl(std::string_view, int) { return std::nullopt; }

std::string Host::ReplaceMyCreateControlValue(const PageScope&, std::string_view text) {
  std::string s(text);
  // Macros are replaced in place, hence the copy of the view; "@" references stay in the text as
  // they are.
  ReplaceMacros(Session(), s);
  return s;
}

std::string Host::ReturnCreateControlValue(const PageScope&, std::string_view name) {
  std::string value;
  GetMyShareValue(Session(), name, value);
  return value;
}

void Host::SetMyCreateControlValue(const PageScope&, std::string_view name,
                                   std::string_view value) {
  SetMyShareValue(Session(), name, value);
}

void Host::ClearMyCreateControlValue(const PageScope&, std::string_view name) {
  SetMyShareValue(Session(), name, "");
}

// With null, a resumed loop pass or a dialog answer finds no script lines and so runs no command.
const util::TextList* Host::PageControlList(int) { return nullptr; }

std::shared_ptr<const ScriptBlock> Host::ControlScript(const util::TextList& controlList, int,
                                                       std::string_view designName) {
  // For "Button1" the block is what lies between <Control_Button1> and </Control_Button1>. An
  // empty block makes ExecLogicalSQLString return success without running anything.
  return ScriptBlock::Make(ControlBlock(controlList, designName));
}

std::shared_ptr<const void> Host::HoldControlList(const util::TextList&, int) { return nullptr; }
ContainerHandle Host::PageContainer(int) { return nullptr; }
int Host::CurrentPageCount() { return 0; }
// SendImmediateJavaScript and the resume requests of Finish also end here, so a host whose
// suspended runs must go on has to override this.
void Host::AddJavaScript(std::string_view) {}
void Host::ShowAlert(std::string_view) {}
void Host::ShowConfirmation(std::string_view, std::string_view) {}
void Host::ShowShareValueWindow() {}

util::Status Host::MyMessageDlgShow(std::string_view InfoStr, std::string_view, std::string_view,
                                    std::string_view, int DlgType, int) {
  if (DlgType == 2) {
    // Success means only that the question was passed on; the answer arrives as a later run in
    // dialog mode. The key is read now, so the session must hold it before the call.
    ShowConfirmation(InfoStr, Session().MessageDlgPageNameAndControlName);
    return util::Status::success();
  }
  return util::Status::failure(NotAvailableMessage("the message dialog"));
}
void Host::TerminateSession(std::string_view) {}

util::Status Host::ShowGpsInfoDlg(std::string_view) {
  return util::Status::failure(NotAvailableMessage("the location wait box"));
}
void Host::GetBaiduPoint(std::string&, std::string&) {
  // Thrown inside a command handler, this is caught by Dispatch, which fails the run with the
  // text.
  throw std::runtime_error(NotAvailableMessage("the map web service"));
}
void Host::GetBaiduPointAddress(std::string&, std::string&, std::string_view, std::string_view,
                                std::string_view) {
  throw std::runtime_error(NotAvailableMessage("the map web service"));
}

util::Status Host::ExecRecordFormAction(int, const PageScope&, const util::TextList&) {
  return util::Status::failure(NotAvailableMessage("record forms"));
}

std::string Host::GetExecSqlString(std::string_view, std::string_view) {
  // The error text comes back as if it were a row, so callers cannot tell the two apart by type.
  return NotAvailableMessage("remote data service");
}

data::MemoryTableList* Host::MemoryTables() { return nullptr; }

std::optional<util::TextList> Host::ReturnMemoryTable(std::string_view) { return std::nullopt; }
std::optional<std::string> Host::ReturnMemoryTableFieldList(std::string_view) {
  return std::nullopt;
}

std::optional<bool> Host::MemoryTableAtEnd(std::string_view, std::string& error) {
  error = NotAvailableMessage("memory tables");
  return std::nullopt;
}

util::Status Host::ConnectDataBase(std::string_view, std::string_view) {
  // When Finish restores the default application, this failure turns the run's result false and
  // leaves the connect string unchanged.
  return util::Status::failure(NotAvailableMessage("remote data service"));
}

void Host::SetDataConnectString(std::string_view connect) {
  Session().DataConnectString = std::string(connect);
}

std::string Host::DirectoryRequest(std::string_view) {
  throw std::runtime_error(NotAvailableMessage("the application directory service"));
}

// Empty is distinct from 0 (held by the caller) and 1 (another lock is valid).
std::optional<int> Host::LockTable(std::string_view, int) { return std::nullopt; }

std::optional<int> Host::UnLockTable(std::string_view) { return std::nullopt; }

integration::SessionNetwork* Host::Network() { return nullptr; }

util::Status Host::ShowWebView() {
  return util::Status::failure(NotAvailableMessage("the web view"));
}

util::Status Host::ShowCopyVYXSystemForm() {
  return util::Status::failure(NotAvailableMessage("the application-copy window"));
}

}  // namespace torvan::logic

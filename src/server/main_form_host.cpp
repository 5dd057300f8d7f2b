/*
 * Implements the host interface through which scripts, pages and data commands reach one session.
 * Most methods forward to a subsystem, adding what it needs from the session, the main module or
 * the main form. Page state lives in the form; settings, data access and memory tables live in the
 * module; windows come from the session's dialogs or are created on first use. Optional results
 * and null pointers tell callers that something is not there.
 */
#include "server/main_form_host.h"

#include <chrono>
#include <ctime>

#include "controls/values.h"
#include "data/commands/data_commands.h"
#include "data/commands/record_forms.h"
#include "data/directory_client.h"
#include "server/app_copy/copy_form.h"
#include "data/memtable/memtable_commands.h"
#include "data/transfer/progress_form.h"
#include "dialogs/session_dialogs.h"
#include "integration/location/map_service.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "server/dictionary_dialog.h"
#include "server/main_form.h"
#include "server/main_module.h"
#include "server/table_locks.h"
#include "util/codec.h"
#include "util/push_token.h"
#include "webui/session.h"

namespace torvan::server {

// The dialogs are not passed in here, so dialogs_ has to be set before any method that opens one
// of their windows is called.
MainFormHost::MainFormHost(webui::WebSession& session, TUniMainModule& module, TMainForm& form)
    : session_(session), module_(module), form_(form), grids_(module.data) {}

// Defined here, where the copy form and the progress form are complete types, because destroying
// the owning pointers to them requires that.
MainFormHost::~MainFormHost() = default;

logic::SessionState& MainFormHost::Session() { return module_.state; }
pages::PageState& MainFormHost::Pages() { return form_.pages; }
data::DataModule& MainFormHost::Data() { return module_.data; }

std::optional<logic::ControlRef> MainFormHost::FindControl(std::string_view designName,
                                                           int pageCount) {
  return pages::FindControlRef(form_.pages, designName, pageCount);
}

std::string MainFormHost::ReplaceMyCreateControlValue(const logic::PageScope& page,
                                                      std::string_view text) {
  // The replacement works in place, so it gets a copy and the caller's text stays unchanged.
  std::string s(text);
  controls::ReplaceMyCreateControlValue(*this, s, page.pageCount);
  return s;
}

std::string MainFormHost::ReturnCreateControlValue(const logic::PageScope& page,
                                                   std::string_view name) {
  return controls::ReturnCreateControlValue(*this, name, page.pageCount);
}

void MainFormHost::SetMyCreateControlValue(const logic::PageScope& page, std::string_view name,
                                           std::string_view value) {
  // The helper expects the value before the name, the reverse of this method's parameters. Both
  // are string views, so the compiler would not notice a swap.
  controls::SetMyCreateControlValueEx(*this, value, name, page.pageCount);
}

void MainFormHost::ClearMyCreateControlValue(const logic::PageScope& page, std::string_view name) {
  controls::ClearCreateControlValue(*this, name, page.pageCount, nullptr);
}

const util::TextList* MainFormHost::PageControlList(int pageCount) {
  const pages::PageDefinition* page = pages::ReturnStringList(form_.pages, pageCount);
  // Null means that the number has no page definition. Otherwise the pointer leads into the
  // definition held by the page state, so it should not be kept after another page is loaded into
  // that slot.
  return page ? &page->lines() : nullptr;
}

logic::ContainerHandle MainFormHost::PageContainer(int pageCount) {
  return pages::ReturnScrollBox(form_.pages, pageCount);
}

int MainFormHost::CurrentPageCount() { return pages::GetNowUseScrollBox(form_.pages); }

std::string MainFormHost::PageNameOf(int pageCount) {
  // The range check guards the array index. The public window has its own number outside the
  // slots, and any other number gives an empty name.
  if (pageCount >= 0 && pageCount < pages::kSlotCount)
    return form_.pages.ScrollBoxInfo[static_cast<std::size_t>(pageCount)].PageName;
  if (pageCount == pages::kPublicWindowPage) return form_.pages.publicWindow.PageName;
  return {};
}

void MainFormHost::AddJavaScript(std::string_view js) { session_.addJavaScript(js); }
void MainFormHost::ShowAlert(std::string_view text) { session_.showAlert(text); }
void MainFormHost::TerminateSession(std::string_view message) { session_.terminate(message); }

util::Status MainFormHost::ShowGpsInfoDlg(std::string_view text) {
  // The box stays open after this returns. The handlers of the position events close it, whether
  // the query succeeds or fails.
  dialogs::TGpsInfoDlg& box = dialogs_->GpsInfoDlg();
  box.SetText(std::string(text));
  box.Show();
  return util::Status::success();
}

namespace {

// Built anew for each map request, so the host and key are those in the settings at that moment.
integration::MapService MapServiceOf(const TUniMainModule& module) {
  integration::MapService service;
  service.host = module.Settings->mapHost;
  service.key = module.Settings->mapKey;
  return service;
}

}  // namespace

// Both strings are input and output: they arrive as the browser's longitude and latitude and leave
// converted.
void MainFormHost::GetBaiduPoint(std::string& L, std::string& D) {
  integration::GetBaiduPoint(MapServiceOf(module_), L, D);
}

void MainFormHost::GetBaiduPointAddress(std::string& addr, std::string& addr1,
                                        std::string_view lat, std::string_view lng,
                                        std::string_view addressType) {
  integration::GetBaiduPointAddress(MapServiceOf(module_), addr, addr1, lat, lng, addressType);
}

std::string MainFormHost::PushLoginToken(std::string_view loginName) {
  // Without a configured secret no token can be signed, and the caller gets an empty string.
  // Otherwise the time passed on is 24 * 3600 = 86400 seconds from now, one day ahead.
  if (module_.Settings->pushSecret.empty()) return {};
  return util::PushLoginToken(module_.Settings->pushSecret, loginName, std::time(nullptr) + 24 * 3600);
}

std::string MainFormHost::GetExecSqlString(std::string_view query, std::string_view separator) {
  return module_.data.Get_ExecSqlString(query, separator);
}

util::Status MainFormHost::ConnectDataBase(std::string_view host, std::string_view port) {
  std::string error;
  // The error text is filled in by the call and matters only when it returns false.
  if (module_.data.ConnectDataBase(error, host, port, 0)) return util::Status::success();
  return util::Status::failure(error);
}

void MainFormHost::SetDataConnectString(std::string_view connect) {
  module_.SetDataConnectString(std::string(connect));
}

std::string MainFormHost::DirectoryRequest(std::string_view query) {
  // The client serves this single request. The registration key is added only if the query begins
  // with the create function, so Function has to stay its first parameter; the key is URL-encoded
  // because it becomes part of the query.
  data::DirectoryClient directory(module_.Settings->directoryUrl,
                                  std::chrono::milliseconds(module_.Settings->directoryTimeoutMs));
  // Registering an application is what the directory's password guards.
  if (query.starts_with("Function=create_vyx_app&") && !module_.Settings->directoryRegisterKey.empty())
    return directory.request(std::string(query) + "&RegisterKey=" +
                             util::UrlEncodeUTF8(module_.Settings->directoryRegisterKey));
  return directory.request(query);
}

util::Status MainFormHost::MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                                            std::string_view DlgHeigh, std::string_view DlgWidth,
                                            int DlgType, int DlgAutoCloseTime) {
  dialogs_->MyMessageDlgShow(InfoStr, HTMLFileName, DlgHeigh, DlgWidth, DlgType, DlgAutoCloseTime);
  return util::Status::success();
}

// The confirmation reads its key from the session, where the suspending run left it.
void MainFormHost::ShowConfirmation(std::string_view text, std::string_view) {
  // Type 2 selects the confirmation, where ShowMessageDialog below uses type 0. The unnamed second
  // parameter is not needed.
  MyMessageDlgShow(text, "", "", "", 2, 0);
}

void MainFormHost::ShowShareValueWindow() { dialogs_->ShareValues().Show(); }

integration::SessionNetwork* MainFormHost::Network() { return &module_.net; }

std::optional<int> MainFormHost::LockTable(std::string_view key, int seconds) {
  // No lock store is reported as an empty optional, distinct from any number the store returns.
  // The LockUnLockTable command treats it as busy.
  if (module_.TableLocks == nullptr) return std::nullopt;
  return module_.TableLocks->LockTable(key, session_.id(), seconds);
}

std::optional<int> MainFormHost::UnLockTable(std::string_view key) {
  if (module_.TableLocks == nullptr) return std::nullopt;
  // No session id is passed, unlike in LockTable: unlocking is not tied to the holder.
  return module_.TableLocks->UnLockTable(key);
}

util::Status MainFormHost::ShowWebView() {
  dialogs_->WebView().Show();
  return util::Status::success();
}

util::Status MainFormHost::ShowCopyVYXSystemForm() {
  // Created on first use and then kept, so later calls show the same form again.
  if (!copy_) copy_ = std::make_unique<TCopyVYXSystemForm>(*this, session_);
  copy_->UniFormShow();
  return util::Status::success();
}

void MainFormHost::ShowMessageDialog(std::string_view text) { MyMessageDlgShow(text, "", "", "", 0, 0); }

util::Status MainFormHost::ExecRecordFormAction(int action, const logic::PageScope& page,
                                                const util::TextList& buttonProperties) {
  return datacmds::ExecRecordFormAction(*this, action, page, buttonProperties);
}

// Has to run while the control still exists, since the grid bindings are looked up by the control
// itself.
void MainFormHost::BeforeDestroyControl(webui::Control& control) { grids_.Release(control); }

data::DataSource* MainFormHost::GridDataSource(webui::Control& grid) { return grids_.Find(grid); }

// Sets up a new binding for the grid, while GridDataSource above only looks for an existing one.
data::DataSource* MainFormHost::BindNewGridDataSet(webui::Control& grid) {
  return grids_.BindNew(grid);
}

void MainFormHost::GridCellClick(webui::Control& grid, webui::EventArgs& e) {
  datacmds::MyUniDBGrid1CellClick(*this, grid, &e);
}

std::string MainFormHost::ExpandCodeTemplate(std::string_view codeTemplate) {
  return datacmds::ExpandCodeTemplate(*this, codeTemplate);
}

util::Status MainFormHost::ShowDictionary(const datacmds::DictionaryRequest& request) {
  // The session state goes along because a maximized picker takes its size from the main window's
  // dimensions kept there.
  ShowDictionaryInDialog(dialogs_->Dictionary(), request, module_.state);
  return util::Status::success();
}

data::MemoryTableList* MainFormHost::MemoryTables() { return &module_.MemoryTableList; }

data::Dataset* MainFormHost::MemoryTableDataSet(std::string_view name) {
  // The result belongs to the module's table list, so callers must not delete it.
  return module_.MemoryTableList.ReturnClientDataSet(name);
}

webui::Window* MainFormHost::MainWindow() { return form_.window; }

transfer::TMyProgressBarForm* MainFormHost::ProgressBarForm() {
  // Also created on first use. The host keeps ownership, and the returned pointer is valid only as
  // long as the host lives.
  if (!progress_) progress_ = std::make_unique<transfer::TMyProgressBarForm>(*this, session_);
  return progress_.get();
}

std::string MainFormHost::PayServiceUrl() { return module_.Settings->payUrl; }

std::optional<util::TextList> MainFormHost::ReturnMemoryTable(std::string_view name) {
  return data::HostReturnMemoryTable(module_.MemoryTableList, name);
}

std::optional<std::string> MainFormHost::ReturnMemoryTableFieldList(std::string_view name) {
  return data::HostReturnMemoryTableFieldList(module_.MemoryTableList, name);
}

std::optional<bool> MainFormHost::MemoryTableAtEnd(std::string_view name, std::string& error) {
  return data::HostMemoryTableAtEnd(module_.MemoryTableList, name, error);
}

}  // namespace torvan::server

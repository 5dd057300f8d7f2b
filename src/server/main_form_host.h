/*
 * Declares the adapter through which script code and page code reach one session without depending
 * on the server's own types. The overrides come in two groups, the calls of logic::Host and those
 * of pages::PagesHost, and both work on the same session, module and form. Those three are held by
 * reference and must outlive the host, while the dialogs arrive later through SetDialogs. State of
 * its own is limited to the grid bindings and two owned forms.
 */
#pragma once
// The main page object as the layers below see it: the interpreter's host and the page code's
// host of one session, delegating to the web session, the session module and the page state.

#include <memory>

#include "data/commands/grid_data.h"
#include "logic/host.h"
#include "pages/pages_host.h"

namespace torvan::webui {
class WebSession;
}

namespace torvan::dialogs {
class SessionDialogs;
}

namespace torvan::transfer {
class TMyProgressBarForm;
}

namespace torvan::server {

struct TUniMainModule;
struct TMainForm;
class TCopyVYXSystemForm;

class MainFormHost : public pages::SessionHost {
 public:
  MainFormHost(webui::WebSession& session, TUniMainModule& module, TMainForm& form);
  // Must be defined where TMyProgressBarForm and TCopyVYXSystemForm are complete: they are only
  // forward declared here, and the unique_ptr members need the full types to delete them.
  ~MainFormHost() override;

  webui::WebSession& WebSession() { return session_; }
  // Stores the pointer without taking ownership. Until this is called dialogs_ is null, so code
  // that uses it depends on this call having come first.
  void SetDialogs(dialogs::SessionDialogs* d) { dialogs_ = d; }
  TUniMainModule& Module() { return module_; }

  // logic::Host
  logic::SessionState& Session() override;
  std::optional<logic::ControlRef> FindControl(std::string_view designName, int pageCount) override;
  std::string ReplaceMyCreateControlValue(const logic::PageScope& page, std::string_view text) override;
  std::string ReturnCreateControlValue(const logic::PageScope& page, std::string_view name) override;
  void SetMyCreateControlValue(const logic::PageScope& page, std::string_view name,
                               std::string_view value) override;
  void ClearMyCreateControlValue(const logic::PageScope& page, std::string_view name) override;
  // The photo handler passes this list together with PageContainer of the same page number to one
  // script run, so both must describe the same page.
  const util::TextList* PageControlList(int pageCount) override;
  logic::ContainerHandle PageContainer(int pageCount) override;
  int CurrentPageCount() override;
  void AddJavaScript(std::string_view js) override;
  void ShowAlert(std::string_view text) override;
  void TerminateSession(std::string_view message) override;
  util::Status ShowGpsInfoDlg(std::string_view text) override;
  // The result comes back through L and D alone; with no status returned, a caller can judge the
  // outcome only from the two strings.
  void GetBaiduPoint(std::string& L, std::string& D) override;
  void GetBaiduPointAddress(std::string& addr, std::string& addr1, std::string_view lat,
                            std::string_view lng, std::string_view addressType) override;
  std::string PayServiceUrl() override;
  std::string PushLoginToken(std::string_view loginName) override;
  void ShowConfirmation(std::string_view text, std::string_view key) override;
  void ShowShareValueWindow() override;
  util::Status MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                                std::string_view DlgHeigh, std::string_view DlgWidth, int DlgType,
                                int DlgAutoCloseTime) override;
  std::string GetExecSqlString(std::string_view query, std::string_view separator) override;
  util::Status ConnectDataBase(std::string_view host, std::string_view port) override;
  void SetDataConnectString(std::string_view connect) override;
  std::string DirectoryRequest(std::string_view query) override;
  data::MemoryTableList* MemoryTables() override;
  std::optional<util::TextList> ReturnMemoryTable(std::string_view name) override;
  std::optional<std::string> ReturnMemoryTableFieldList(std::string_view name) override;
  // Has three outcomes, so test for a value before reading the flag: an optional that holds false
  // still converts to true in a condition.
  std::optional<bool> MemoryTableAtEnd(std::string_view name, std::string& error) override;
  util::Status ExecRecordFormAction(int action, const logic::PageScope& page,
                                    const util::TextList& buttonProperties) override;
  integration::SessionNetwork* Network() override;
  // Takes no user name, unlike TableLockStore::LockTable, so the caller cannot name the holder. A
  // value being present says only that there is an answer; the int inside tells whether the lock
  // was taken.
  std::optional<int> LockTable(std::string_view LockHYDWIDTableName, int SecondNum) override;
  std::optional<int> UnLockTable(std::string_view LockHYDWIDTableName) override;
  util::Status ShowWebView() override;
  util::Status ShowCopyVYXSystemForm() override;

  // pages::PagesHost
  pages::PageState& Pages() override;
  std::string PageNameOf(int pageCount) override;
  data::DataModule& Data() override;
  void ShowMessageDialog(std::string_view text) override;
  // Takes the control by reference, so it has to run while the control still exists.
  void BeforeDestroyControl(webui::Control& control) override;
  data::DataSource* GridDataSource(webui::Control& grid) override;
  data::DataSource* BindNewGridDataSet(webui::Control& grid) override;
  void GridCellClick(webui::Control& grid, webui::EventArgs& e) override;
  std::string ExpandCodeTemplate(std::string_view codeTemplate) override;
  util::Status ShowDictionary(const datacmds::DictionaryRequest& request) override;
  data::Dataset* MemoryTableDataSet(std::string_view name) override;
  webui::Window* MainWindow() override;
  // The host owns its progress form through progress_, so callers must not delete the pointer.
  transfer::TMyProgressBarForm* ProgressBarForm() override;

 private:
  // The references cannot be reseated, so a host stays with one session for its whole life.
  webui::WebSession& session_;
  TUniMainModule& module_;
  TMainForm& form_;
  dialogs::SessionDialogs* dialogs_ = nullptr;
  // Which grid shows which dataset; grids' own datasets are freed with the grid.
  datacmds::GridDataSources grids_;
  // Members are destroyed in reverse order: copy_ first, then progress_, then grids_.
  std::unique_ptr<transfer::TMyProgressBarForm> progress_;
  std::unique_ptr<TCopyVYXSystemForm> copy_;
};

}  // namespace torvan::server

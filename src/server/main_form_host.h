#pragma once
// The main page object as the layers below see it: the interpreter's host and the page code's
// host of one session, delegating to the web session, the session module and the page state.

#include "controls/commands/ui_host.h"
#include "data/commands/dictionary_picker.h"
#include "data/commands/grid_data.h"
#include "data/memtable/memtable_commands.h"
#include "logic/host.h"
#include "pages/pages_host.h"

namespace torvan::webui {
class WebSession;
}

namespace torvan::dialogs {
class SessionDialogs;
}

namespace torvan::server {

struct TUniMainModule;
struct TMainForm;

class MainFormHost : public logic::Host,
                     public pages::PagesHost,
                     public data::MemoryTableHost,
                     public controls::UiHost,
                     public datacmds::GridDataHost,
                     public datacmds::DictionaryHost {
 public:
  MainFormHost(webui::WebSession& session, TUniMainModule& module, TMainForm& form);

  webui::WebSession& WebSession() { return session_; }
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
  const util::TextList* PageControlList(int pageCount) override;
  logic::ContainerHandle PageContainer(int pageCount) override;
  int CurrentPageCount() override;
  void AddJavaScript(std::string_view js) override;
  void ShowAlert(std::string_view text) override;
  void TerminateSession(std::string_view message) override;
  void ShowConfirmation(std::string_view text, std::string_view key) override;
  void ShowShareValueWindow() override;
  std::string GetExecSqlString(std::string_view query, std::string_view separator) override;
  logic::HostStatus ConnectDataBase(std::string_view host, std::string_view port) override;
  std::optional<util::TextList> ReturnMemoryTable(std::string_view name) override;
  std::optional<std::string> ReturnMemoryTableFieldList(std::string_view name) override;
  std::optional<bool> MemoryTableAtEnd(std::string_view name, std::string& error) override;
  logic::HostStatus ExecRecordFormAction(int action, const logic::PageScope& page,
                                         const util::TextList& buttonProperties) override;

  // data::MemoryTableHost
  data::MemoryTableList& MemoryTables() override;

  // pages::PagesHost
  pages::PageState& Pages() override;
  logic::Host& Logic() override { return *this; }
  data::DataModule& Data() override;
  void ShowMessageDialog(std::string_view text) override;
  void BeforeDestroyControl(webui::Control& control) override;

  // controls::UiHost
  void MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                        std::string_view DlgHeigh, std::string_view DlgWidth, int DlgType,
                        int DlgAutoCloseTime) override;

  // datacmds::GridDataHost, datacmds::DictionaryHost
  data::DataSource* GridDataSource(webui::Control& grid) override;
  data::DataSource* BindNewGridDataSet(webui::Control& grid) override;
  void ShowDictionary(const datacmds::DictionaryRequest& request) override;

 private:
  webui::WebSession& session_;
  TUniMainModule& module_;
  TMainForm& form_;
  dialogs::SessionDialogs* dialogs_ = nullptr;
  // Which grid shows which dataset; grids' own datasets are freed with the grid.
  datacmds::GridDataSources grids_;
};

}  // namespace torvan::server

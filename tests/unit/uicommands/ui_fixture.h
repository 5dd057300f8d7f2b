#pragma once
// A page of real controls in a session without a browser, and a host that is the interpreter's
// host and the page host at once, with memory tables and a recording message dialog. Scripts run
// through the real interpreter with the logic, memory-table and interface commands bound.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/data_module.h"
#include "data/memtable/memory_table.h"
#include "data/memtable/memtable_commands.h"
#include "logic/command_table.h"
#include "logic/host.h"
#include "logic/run.h"
#include "logic/session_state.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::controls::testing {

struct DialogCall {
  std::string text, file, height, width;
  int type = -1;
  int closeTime = 0;
};

class UiFixtureHost : public pages::SessionHost {
 public:
  explicit UiFixtureHost(webui::ServerConfig config = {});
  ~UiFixtureHost() override;

  // logic::Host
  logic::SessionState& Session() override { return session; }
  const logic::CommandTable& Commands() const override { return table; }
  std::optional<logic::ControlRef> FindControl(std::string_view designName, int pageCount) override;
  std::string ReplaceMyCreateControlValue(const logic::PageScope& page,
                                          std::string_view text) override;
  std::string ReturnCreateControlValue(const logic::PageScope& page,
                                       std::string_view name) override;
  void SetMyCreateControlValue(const logic::PageScope& page, std::string_view name,
                               std::string_view value) override;
  const util::TextList* PageControlList(int pageCount) override;
  logic::ContainerHandle PageContainer(int pageCount) override;
  int CurrentPageCount() override { return 1; }
  void AddJavaScript(std::string_view js) override { javaScript.emplace_back(js); }
  void ShowAlert(std::string_view text) override { alerts.emplace_back(text); }

  data::MemoryTableList* MemoryTables() override { return &tables; }
  data::Dataset* MemoryTableDataSet(std::string_view name) override {
    return tables.ReturnClientDataSet(name);
  }
  integration::SessionNetwork* Network() override { return network; }
  // Counted.
  util::Status ShowWebView() override {
    ++webViews;
    return util::Status::success();
  }
  // Recorded.
  util::Status MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                                std::string_view DlgHeigh, std::string_view DlgWidth, int DlgType,
                                int DlgAutoCloseTime) override;

  // PagesHost
  pages::PageState& Pages() override { return pages; }
  data::DataModule& Data() override { return data; }
  const pages::FactoryRegistry& Factories() const override { return factories; }
  void ShowMessage(std::string_view text) override { alerts.emplace_back(text); }
  void BeforeDestroyControl(webui::Control& control) override;
  webui::Window* MainWindow() override { return &env.mainWindow(); }
  std::string PayServiceUrl() override { return payUrl; }

  webui::TestEnv env;
  logic::SessionState session;
  pages::PageState pages;
  data::SessionIdentity identity;
  data::DataModule data{identity};
  data::MemoryTableList tables{&session};
  pages::FactoryRegistry factories;
  logic::CommandTable table;
  std::vector<std::string> javaScript, alerts;
  std::vector<std::string> released;  // names of the controls BeforeDestroyControl was told of
  std::vector<DialogCall> dialogCalls;
  // The network clients commands reach through Network() (none unless a test sets them).
  integration::SessionNetwork* network = nullptr;
  int webViews = 0;
  std::string payUrl;  // what PayServiceUrl answers
  // When set, MyMessageDlgShow also goes here (a real message dialog).
  std::function<void(const DialogCall&)> onDialog;
};

// Start record text from fields (1-based).
std::string Start(std::initializer_list<std::pair<int, std::string>> fields);

struct ControlSpec {
  std::string name;
  int kind;
  std::vector<std::string> properties;  // property lines (script lines included)
};

// Lines "ExecLogical.SQLString" + n = commands[n-1].
std::vector<std::string> Script(const std::vector<std::string>& commands);

class UiFixture {
 public:
  static constexpr int kPage = 1;
  UiFixture();
  ~UiFixture();

  // Builds the controls into page slot 1; throws when the walker reports a failure.
  void Build(const std::vector<ControlSpec>& controls);
  // Builds a page given as its whole definition text into page slot 1 (throws like Build).
  void BuildText(const std::string& pageText);
  // Runs the script of a control (mode 0).
  logic::RResult RunControl(std::string_view name, logic::RunMode mode = logic::kModeClick);
  // Runs the commands as the script of the control "Runner" (added by Build).
  logic::RResult Run(const std::vector<std::string>& commands);

  webui::Control* Find(std::string_view design);
  template <class T>
  T& As(std::string_view design) {
    auto* c = dynamic_cast<T*>(Find(design));
    if (c == nullptr) throw std::runtime_error("no control " + std::string(design));
    return *c;
  }

  std::filesystem::path dir;  // SystemPath (its "files" folder is the public files folder)
  UiFixtureHost host;
  webui::Control* container = nullptr;
  std::vector<ControlSpec> specs;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace torvan::controls::testing

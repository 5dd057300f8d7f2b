#pragma once
// A session for the page code without a browser: a web UI test session, a fake host that is both
// the interpreter's host and the page host, a page database in memory and a few small factories.
//
// Factories (kind code: what it creates):
//   1  TUniEdit named by the run-time name, text = Caption of the Start record
//   2  TUniPanel, then its children (MyInsertControlToPanel)
//   3  TUniPageControl, then its tab sheets (MyInsertTabSheetToPageControl)
//   4  TUniDBGrid
//   9  throws "boom"
// Test commands: MyAddJS(x) appends the substituted x to `trace`; ExecSqlNoReturn(x) fails with
// "bad " + x. OpenZUVPage, OpenComputerZUVPage and ExecMenu are bound as in the server.

#include <map>
#include <string>
#include <vector>

#include "data/data_module.h"
#include "logic/command_table.h"
#include "logic/host.h"
#include "logic/run.h"
#include "logic/session_state.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::pages::testing {

class FakeHost : public SessionHost {
 public:
  FakeHost();
  ~FakeHost() override;

  // logic::Host
  logic::SessionState& Session() override { return session; }
  const logic::CommandTable& Commands() const override;
  void AddJavaScript(std::string_view js) override { javaScript.emplace_back(js); }
  void ShowAlert(std::string_view text) override { alerts.emplace_back(text); }

  // PagesHost
  PageState& Pages() override { return pages; }
  data::DataModule& Data() override { return data; }
  std::string ReadOneRecord(std::string_view recordText) override;
  const FactoryRegistry& Factories() const override { return factories; }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  void ShowMessageDialog(std::string_view text) override { dialogs.emplace_back(text); }
  void BeforeDestroyControl(webui::Control& c) override;

  // Runs a script line list as the Body of page `page`.
  logic::RResult RunScript(const std::vector<std::string>& commands, int page = 1);
  PageContext Context() { return PageContext{*this, factories}; }
  webui::Control& Slot(int n) { return *ReturnScrollBox(pages, n); }
  // Names of the controls a container owns, in creation order.
  std::vector<std::string> Owned(const webui::Control& c) const;

  webui::TestEnv env;
  logic::SessionState session;
  PageState pages;
  data::SessionIdentity identity;
  data::DataModule data{identity};
  FactoryRegistry factories;
  std::map<std::string, std::string> db;  // page name -> definition text
  bool useDataServer = false;             // read through `data` instead of `db`
  std::string readError;                  // when set, reads raise it
  std::vector<std::string> queries, javaScript, alerts, messages, dialogs, trace, released;
};

// Lines "ExecLogical.SQLString" + n = commands[n-1].
std::vector<std::string> Numbered(const std::vector<std::string>& commands);
// "<Control_" + name + ">" block with a Start record "left<c>top<c>kind<c>…" and more lines.
std::string Block(const std::string& name, const std::string& start,
                  const std::vector<std::string>& more = {});
// A sectioned page: Config, Body (with body lines), Controls (list) and the blocks.
std::string Page(const std::vector<std::string>& controls, const std::string& blocks,
                 const std::vector<std::string>& body = {});

}  // namespace torvan::pages::testing

#pragma once
// A fake host and a small fixture page for driving scripts through the interpreter.
//
// Test commands bound besides the logic library's own rows:
//   MyAddJS(x)              appends the substituted x to host.trace (marks that a line ran)
//   WriteInfoToControl(t;v) writes the substituted v to control or share name t
//   MyShowMessage(text;type;;;;ok;cancel)  type 2: confirmation dialog (suspends)
//   CopyControl(;;;;;async) async "1": asynchronous copy (suspends)
//   ExecSqlNoReturn(x)      raises an error "boom " + x

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "logic/command_table.h"
#include "logic/continuation.h"
#include "logic/host.h"
#include "logic/macros.h"
#include "logic/run.h"
#include "util/items.h"

namespace torvan::logic::testing {

struct FakeControl {
  int tag = 9;
  std::string value;
};

class FakeHost : public Host {
 public:
  FakeHost();

  SessionState& Session() override { return session; }
  const CommandTable& Commands() const override;

  std::optional<ControlRef> FindControl(std::string_view designName, int pageCount) override {
    auto it = controls.find(std::string(designName));
    if (it == controls.end()) return std::nullopt;
    return ControlRef{std::string(designName) + "_" + std::to_string(pageCount),
                      "id_" + std::string(designName), it->second.tag};
  }
  std::string ReplaceMyCreateControlValue(const PageScope&, std::string_view text) override {
    std::string s(text);
    ReplaceMacros(session, s);
    // Longer names first so that @Edit10 is not read as @Edit1 followed by 0.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      util::ReplaceText(s, "@" + it->first, it->second.value, true);
    return s;
  }
  void SetMyCreateControlValue(const PageScope& page, std::string_view name,
                               std::string_view value) override {
    if (IsShareName(name)) return Host::SetMyCreateControlValue(page, name, value);
    auto it = controls.find(std::string(name));
    if (it != controls.end()) it->second.value = std::string(value);
  }
  const util::TextList* PageControlList(int pageCount) override {
    auto it = pages.find(pageCount);
    return it == pages.end() ? nullptr : &it->second;
  }
  ContainerHandle PageContainer(int pageCount) override {
    return reinterpret_cast<ContainerHandle>(static_cast<std::intptr_t>(1000 + pageCount));
  }
  int CurrentPageCount() override { return currentPage; }
  void AddJavaScript(std::string_view js) override { javaScript.emplace_back(js); }
  void ShowAlert(std::string_view text) override { alerts.emplace_back(text); }
  void ShowConfirmation(std::string_view text, std::string_view key) override {
    confirmations.push_back(std::string(text) + "|" + std::string(key));
  }
  void ShowShareValueWindow() override { ++shareWindows; }
  void TerminateSession(std::string_view message) override { terminated = std::string(message); }
  std::optional<util::TextList> ReturnMemoryTable(std::string_view name) override {
    if (name != "SysMemoryTable") return std::nullopt;
    return util::TextList{"a,1", "b,2"};
  }
  std::optional<std::string> ReturnMemoryTableFieldList(std::string_view name) override {
    if (name != "SysMemoryTable") return std::nullopt;
    return std::string("Name,Value");
  }
  std::optional<bool> MemoryTableAtEnd(std::string_view name, std::string& error) override {
    if (name == "Empty") return true;
    if (name == "Full") return false;
    error = "memory table " + std::string(name) + " does not exist";
    return std::nullopt;
  }
  util::Status ConnectDataBase(std::string_view host, std::string_view port) override {
    connects.push_back(std::string(host) + ":" + std::string(port));
    return connectError.empty() ? util::Status::success() : util::Status::failure(connectError);
  }
  std::string GetExecSqlString(std::string_view query, std::string_view) override {
    queries.emplace_back(query);
    return sqlRow;
  }

  // Defines control `name` with its script on page `page` (replacing an earlier definition of
  // the page) and makes it a live control of kind `tag`.
  void SetScript(const std::string& name, const std::vector<std::string>& lines, int page = 1,
                 int tag = 9, const std::vector<std::string>& properties = {"ExecLogical=OnlyLogical"});
  // Adds another control block to the page.
  void AddScript(const std::string& name, const std::vector<std::string>& lines, int page = 1,
                 int tag = 9, const std::vector<std::string>& properties = {"ExecLogical=OnlyLogical"});

  RResult Click(const std::string& name, int page = 1, RunMode mode = kModeClick) {
    return ExecLogicalSQLString(*this, PageControlList(page), PageContainer(page), page, name, mode);
  }
  std::string Trace() const {
    std::string s;
    for (const auto& t : trace) s += (s.empty() ? "" : ",") + t;
    return s;
  }

  SessionState session;
  std::map<int, util::TextList> pages;
  std::map<std::string, FakeControl> controls;
  int currentPage = 1;
  std::vector<std::string> trace, javaScript, alerts, confirmations, connects, queries;
  int shareWindows = 0;
  std::string terminated, connectError, sqlRow;
  CommandTable* table = nullptr;  // overrides the fixture table when set
};

// The fixture table: the logic library's rows plus the test commands above.
const CommandTable& FixtureTable();

// Lines "ExecLogical.SQLString" + n for the given commands, from 1.
std::vector<std::string> Numbered(const std::vector<std::string>& commands);

}  // namespace torvan::logic::testing

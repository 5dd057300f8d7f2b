#pragma once
// A host for the arithmetic and function command tests: a page of named controls whose values
// are kept in a map, "@" + name substitution, and a command table with only the arithmetic and
// function rows bound.

#include <map>
#include <string>
#include <string_view>

#include "logic/calculate.h"
#include "logic/command_table.h"
#include "logic/functions.h"
#include "logic/host.h"
#include "logic/macros.h"
#include "logic/run.h"
#include "logic/session_state.h"
#include "util/items.h"
#include "util/text_list.h"

namespace torvan::logic::testing {

class FuncFakeHost : public Host {
 public:
  FuncFakeHost() {
    BindCalculateCommands(table_);
    BindFunctionCommands(table_);
  }

  SessionState& Session() override { return session_; }
  const CommandTable& Commands() const override { return table_; }

  std::optional<ControlRef> FindControl(std::string_view name, int pageCount) override {
    if (values.count(std::string(name)) == 0) return std::nullopt;
    return ControlRef{std::string(name) + "_" + std::to_string(pageCount), "vx1", 1};
  }
  std::string ReplaceMyCreateControlValue(const PageScope& page, std::string_view text) override {
    std::string s = Host::ReplaceMyCreateControlValue(page, text);
    // Longest names first so that "@A1" is not taken for "@A" + "1".
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      util::ReplaceText(s, "@" + it->first, it->second, true);
    return s;
  }
  void SetMyCreateControlValue(const PageScope& page, std::string_view name,
                               std::string_view value) override {
    if (IsShareName(name)) {
      Host::SetMyCreateControlValue(page, name, value);
      return;
    }
    values[std::string(name)] = std::string(value);
  }

  // Runs a one-control script whose lines are the given commands (separator ";").
  RResult RunScript(std::initializer_list<std::string> commands) {
    util::TextList page;
    page.add("<Control_Btn>");
    int n = 1;
    for (const std::string& c : commands) page.add("ExecLogical.SQLString" + std::to_string(n++) + "=" + c);
    page.add("</Control_Btn>");
    return ExecLogicalSQLString(*this, &page, nullptr, 1, "Btn", kModeClick);
  }

  std::map<std::string, std::string> values;  // control name -> value; a control exists when present

 private:
  SessionState session_;
  CommandTable table_;
};

}  // namespace torvan::logic::testing

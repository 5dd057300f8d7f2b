// Interpreter throughput: lines per second for a run of trivial lines (GoToLogical jumps) and for
// a run of commands that substitute macros and control references into their argument.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "logic/command_table.h"
#include "logic/host.h"
#include "logic/macros.h"
#include "logic/run.h"
#include "logic/script_block.h"
#include "pages/page_definition.h"
#include "util/items.h"

namespace {

using namespace torvan;

constexpr int kLines = 1000;

// A host with a few controls whose values are substituted as "@" + name. Like the runtime's host
// it takes a page's scripts from the page definition, which builds each block once.
class BenchHost : public logic::Host {
 public:
  std::shared_ptr<const logic::ScriptBlock> ControlScript(const util::TextList& list, int pageCount,
                                                          std::string_view name) override {
    if (&list == &page.lines()) return page.controlScript(name);
    return logic::Host::ControlScript(list, pageCount, name);
  }
  pages::PageDefinition page;
  logic::SessionState& Session() override { return session; }
  const logic::CommandTable& Commands() const override { return table; }
  std::string ReplaceMyCreateControlValue(const logic::PageScope&, std::string_view text) override {
    std::string s(text);
    logic::ReplaceMacros(session, s);
    if (s.find('@') == std::string::npos) return s;
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      util::ReplaceText(s, "@" + it->first, it->second, true);
    return s;
  }
  logic::SessionState session;
  logic::CommandTable table;
  std::map<std::string, std::string> controls{{"Edit1", "12"}, {"Edit2", "abc"}, {"Name", "x"}};
  std::size_t sink = 0;
};

// Substitutes its argument (the work of a typical value command) and keeps the length.
void Cmd_BenchSubstitute(logic::Run& run, std::string_view) {
  static_cast<BenchHost&>(run.host()).sink += run.SubstitutedArg(1).size();
}

util::TextList Page(const std::vector<std::string>& commands) {
  util::TextList page{"<Controls>", "Button1=Control", "</Controls>", "<Control_Button1>",
                      "Start=<c>Button1", "ExecLogical=OnlyLogical"};
  for (std::size_t i = 0; i < commands.size(); ++i)
    page.add("ExecLogical.SQLString" + std::to_string(i + 1) + "=" + commands[i]);
  page.add("</Control_Button1>");
  return page;
}

void RunScript(benchmark::State& state, BenchHost& host, const util::TextList& page) {
  host.page.assign(page);
  for (auto _ : state) {
    logic::RResult r =
        logic::ExecLogicalSQLString(host, &host.page.lines(), nullptr, 1, "Button1", logic::kModeClick);
    if (!r.Id) state.SkipWithError(r.Info.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

// Line k jumps to line k + 1: every line goes through lookup, dispatch and a handler.
void BM_TrivialLines(benchmark::State& state) {
  BenchHost host;
  logic::BindLogicCommands(host.table);
  std::vector<std::string> commands;
  for (int k = 1; k <= kLines; ++k) commands.push_back("GoToLogical(" + std::to_string(k) + ")");
  RunScript(state, host, Page(commands));
}
BENCHMARK(BM_TrivialLines);

// 1,000 commands, each substituting macros, a share value and two control references.
void BM_SubstitutingLines(benchmark::State& state) {
  BenchHost host;
  logic::BindLogicCommands(host.table);
  host.table.Bind(logic::Command::WriteInfoToControl, &Cmd_BenchSubstitute);
  host.session.SetShareValue(3, "10.0.0.7");
  std::vector<std::string> commands;
  for (int k = 1; k <= kLines; ++k)
    commands.push_back("WriteInfoToControl(select * from T where a='@Edit1' and b='@Edit2' and "
                       "c='@ShareValue[3]' and d='@DATE')");
  RunScript(state, host, Page(commands));
}
BENCHMARK(BM_SubstitutingLines);

// The fixed cost of a run of a 1,000-line script, no line run: through the page definition (the
// block built once), and from a bare list (found and indexed on every run).
void BM_RunSetup(benchmark::State& state) {
  BenchHost host;
  std::vector<std::string> commands;
  commands.push_back("");
  for (int k = 2; k <= kLines; ++k) commands.push_back("GoToLogical(" + std::to_string(k) + ")");
  util::TextList bare = Page(commands);
  host.page.assign(bare);
  const util::TextList* list = state.range(0) ? &host.page.lines() : &bare;
  for (auto _ : state) {
    logic::RResult r = logic::ExecLogicalSQLString(host, list, nullptr, 1, "Button1", logic::kModeClick);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RunSetup)->ArgName("shared")->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();

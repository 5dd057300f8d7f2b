/*
 * Supplies the command table and the page text that the script tests run on. The table takes the
 * library's rows and adds small handlers that record, write, suspend or throw, and FakeHost hands
 * it out unless a test has set a table of its own. Pages are built as plain lists of lines in the
 * layout the interpreter searches.
 */
#include "logic_fixture.h"

namespace torvan::logic::testing {

namespace {

// The cast is unchecked, so this table may only be used with a FakeHost.
void Cmd_TestTrace(Run& run, std::string_view) { 
  static_cast<FakeHost&>(run.host()).trace.push_back(run.SubstitutedArg(1));
}

// The target is taken as written; macros are replaced in the value alone.
void Cmd_TestWrite(Run& run, std::string_view) {
  run.host().SetMyCreateControlValue(run.page(), run.Arg(1), run.SubstitutedArg(2));
}

// Other types than 2 show an alert and the script goes on.
void Cmd_TestMessage(Run& run, std::string_view) {
  if (run.Arg(2) == "2")
    SuspendForConfirmation(run, run.SubstitutedArg(1), run.Arg(6), run.Arg(7));
  else
    run.host().ShowAlert(run.SubstitutedArg(1));
}

void Cmd_TestCopy(Run& run, std::string_view) {
  if (run.Arg(6) == "1") SuspendForCopy(run);
}

void Cmd_TestThrow(Run& run, std::string_view) {
  throw std::runtime_error("boom " + run.Arg(1));
}

}  // namespace

const CommandTable& FixtureTable() {
  static const CommandTable table = [] {
    CommandTable t;
    BindLogicCommands(t);
    BindCommand(t, "MyAddJS(", &Cmd_TestTrace);
    BindCommand(t, "WriteInfoToControl(", &Cmd_TestWrite);
    BindCommand(t, "MyShowMessage(", &Cmd_TestMessage);
    BindCommand(t, "CopyControl(", &Cmd_TestCopy);
    BindCommand(t, "ExecSqlNoReturn(", &Cmd_TestThrow);
    return t;
  }();
  return table;
}

FakeHost::FakeHost() = default;

const CommandTable& FakeHost::Commands() const { return table ? *table : FixtureTable(); }

// Only the page text is replaced. Controls defined earlier stay in the controls map and can still
// be found.
void FakeHost::SetScript(const std::string& name, const std::vector<std::string>& lines, int page,
                         int tag, const std::vector<std::string>& properties) {
  pages[page] = util::TextList{"<Config>", "</Config>", "<Controls>", "</Controls>"};
  AddScript(name, lines, page, tag, properties);
}

// The name goes in before </Controls>, the block itself at the end of the list. A page that
// already has lines must contain </Controls>, since its index is the insert position. An existing
// control keeps its value and only gets the new tag.
void FakeHost::AddScript(const std::string& name, const std::vector<std::string>& lines, int page,
                         int tag, const std::vector<std::string>& properties) {
  util::TextList& list = pages[page];
  if (list.empty()) list = util::TextList{"<Config>", "</Config>", "<Controls>", "</Controls>"};
  int end = list.indexOf("</Controls>");
  list.insert(static_cast<std::size_t>(end), name + "=Control");
  list.add("<Control_" + name + ">");
  list.add("Start=<c>" + name);
  for (const auto& p : properties) list.add(p);
  for (const auto& l : lines) list.add(l);
  list.add("</Control_" + name + ">");
  controls[name].tag = tag;
}

std::vector<std::string> Numbered(const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < commands.size(); ++i)
    out.push_back("ExecLogical.SQLString" + std::to_string(i + 1) + "=" + commands[i]);
  return out;
}

}  // namespace torvan::logic::testing

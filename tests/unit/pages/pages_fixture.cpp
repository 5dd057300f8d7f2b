/*
 * Supplies a session in which page code runs without a browser. The constructor creates the
 * windows and containers and registers the control factories, and the container factories call
 * back into the page code to build their children. Records come from a map in memory or, when
 * switched on, from a real data server. What the code under test does is collected in plain
 * vectors that tests read afterwards, and the free functions at the end build the page texts and
 * numbered script lines that go in.
 */
#include "unit/pages/pages_fixture.h"

#include <stdexcept>

#include "pages/bars.h"
#include "pages/loader.h"
#include "pages/names.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/controls.h"

namespace torvan::pages::testing {

namespace {

// Command: MyAddJS(x) — test stand-in: records the substituted argument.
void TraceCommand(logic::Run& run, std::string_view) {
  auto* host = dynamic_cast<FakeHost*>(&run.host());
  host->trace.push_back(run.SubstitutedArg(1));
}

void FailCommand(logic::Run& run, std::string_view) { run.Fail("bad " + run.Arg(1)); }

// Built on the first call and then shared by all hosts, so handlers must take their host from the
// run and keep no state of their own.
const logic::CommandTable& Table() {
  static const logic::CommandTable table = [] {
    logic::CommandTable t;
    logic::BindLogicCommands(t);
    t.Bind("MyAddJS(", &TraceCommand);
    t.Bind("ExecSqlNoReturn(", &FailCommand);
    BindPageCommands(t);
    return t;
  }();
  return table;
}

// Owner and parent are separate: the owner's component list is what Owned() reads, the parent is
// where the control sits. A left value that is empty or not a number becomes 0.
webui::Control* Edit(FactoryArgs& a) {
  auto& e = a.owner.create<webui::TUniEdit>();
  SetControlName(e, GetRealControlName(a.designName, a.pageCount));
  e.setParent(&a.parent);
  e.setText(a.start.ZUVCaption);
  e.setLeft(util::StrToIntDef(a.start.ZUVLeft, 0));
  e.setTag(Code(a.kind));
  return &e;
}

}  // namespace

FakeHost::FakeHost() {
  webui::Window& main = env.mainWindow();
  main.setWidth(800);
  main.setHeight(600);
  CreateBars(*this, main);
  CreateSlotContainers(*this, main);
  webui::Window& pub = env.session().createWindow("PulicForm");
  pages.publicWindow.window = &pub;
  pages.publicWindow.container = &pub.create<webui::TUniScrollBox>();
  pages.publicWindow.container->setName("PublicBox");
  session.SystemUrl = "http://app";

  factories.add(1, &Edit);
  factories.add(2, [](FactoryArgs& a) -> webui::Control* {
    auto& p = a.owner.create<webui::TUniPanel>();
    SetControlName(p, GetRealControlName(a.designName, a.pageCount));
    p.setParent(&a.parent);
    p.setTag(Code(a.kind));
    // Children get the same owner, page file and page count as the panel, and only their parent
    // changes.
    MyInsertControlToPanel(a.ctx, a.owner, p, a.pageFile, a.pageCount);
    return &p;
  });
  factories.add(3, [](FactoryArgs& a) -> webui::Control* {
    auto& p = a.owner.create<webui::TUniPageControl>();
    SetControlName(p, GetRealControlName(a.designName, a.pageCount));
    p.setParent(&a.parent);
    p.setTag(Code(a.kind));
    MyInsertTabSheetToPageControl(a.ctx, a.owner, p, a.pageFile, a.pageCount);
    return &p;
  });
  factories.add(4, [](FactoryArgs& a) -> webui::Control* {
    auto& g = a.owner.create<webui::TUniDBGrid>();
    SetControlName(g, GetRealControlName(a.designName, a.pageCount));
    g.setParent(&a.parent);
    g.setTag(Code(a.kind));
    return &g;
  });
  factories.add(9, [](FactoryArgs&) -> webui::Control* { throw std::runtime_error("boom"); });
}

FakeHost::~FakeHost() = default;

const logic::CommandTable& FakeHost::Commands() const { return Table(); }

std::string FakeHost::ReadOneRecord(std::string_view recordText) {
  // Logged before any exit, so requests that throw or find nothing are recorded too. A set
  // readError has no effect while the data server is in use.
  queries.emplace_back(recordText);
  if (useDataServer) return PagesHost::ReadOneRecord(recordText);
  if (!readError.empty()) throw std::runtime_error(readError);
  std::string q(recordText);
  if (q.find("FRAME_CONFIG") != std::string::npos) return db["FRAME"];
  auto p = q.find("PageName='");
  if (p == std::string::npos) return {};
  // Expects the quoted name at the end of the request: 10 is the length of "PageName='", and 11
  // also drops the closing quote, so PageName='Main' gives Main. Doubled quotes are then undone to
  // match the map key.
  std::string name = q.substr(p + 10, q.size() - p - 11);
  util::ReplaceText(name, "''", "'", true);
  auto it = db.find(name);
  return it == db.end() ? std::string() : it->second;
}

void FakeHost::BeforeDestroyControl(webui::Control& c) {
  // Keeps a copy of the name, since the control itself is about to go.
  if (c.isClass("TUniDBGrid")) released.push_back(c.name());
}

logic::RResult FakeHost::RunScript(const std::vector<std::string>& commands, int page) {
  util::TextList list;
  list.add("<Control_Body>");
  for (const auto& l : Numbered(commands)) list.add(l);
  list.add("</Control_Body>");
  return logic::ExecLogicalSQLString(*this, &list, nullptr, page, "Body", logic::kModeClick);
}

// Controls inside panels appear here as well, because the panel factory passes its own owner on to
// them.
std::vector<std::string> FakeHost::Owned(const webui::Control& c) const {
  std::vector<std::string> r;
  for (std::size_t i = 0; i < c.componentCount(); ++i) r.push_back(c.component(i).name());
  return r;
}

std::vector<std::string> Numbered(const std::vector<std::string>& commands) {
  std::vector<std::string> r;
  for (std::size_t i = 0; i < commands.size(); ++i)
    r.push_back("ExecLogical.SQLString" + std::to_string(i + 1) + "=" + commands[i]);
  return r;
}

std::string Block(const std::string& name, const std::string& start,
                  const std::vector<std::string>& more) {
  std::string s = "<Control_" + name + ">\r\nStart=" + start + "\r\n";
  for (const auto& l : more) s += l + "\r\n";
  return s + "</Control_" + name + ">\r\n";
}

// Starts with <Config>, so the text counts as sectioned and needs no conversion. The blocks are
// appended as they are and must bring their own line ends, as Block() does.
std::string Page(const std::vector<std::string>& controls, const std::string& blocks,
                 const std::vector<std::string>& body) {
  std::string s = "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Control_Body>\r\n";
  for (const auto& l : body) s += l + "\r\n";
  s += "</Control_Body>\r\n<Controls>\r\n";
  for (const auto& c : controls) s += c + "\r\n";
  return s + "</Controls>\r\n" + blocks;
}

}  // namespace torvan::pages::testing

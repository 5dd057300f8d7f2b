/*
 * Builds a page of controls in a temporary folder and runs scripts on it, with a host that
 * forwards lookups to the page code and records alerts, scripts and dialogs. Build turns control
 * specs into definition text and creates the controls from it. Run then swaps in the same text
 * plus a Runner block and hands it to the interpreter. A page must be built before scripts can
 * find its controls.
 */
#include "unit/uicommands/ui_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "controls/commands/copy_commands.h"
#include "controls/commands/ui_commands.h"
#include "controls/factories.h"
#include "controls/values.h"
#include "pages/names.h"
#include "webui/control.h"
#include "webui/controls.h"

namespace torvan::controls::testing {

namespace fs = std::filesystem;

UiFixtureHost::UiFixtureHost(webui::ServerConfig config) : env(std::move(config)) {
  RegisterControlFactories(factories);
  // Scripts find commands only through this table, so a command group not bound here is unknown to
  // them.
  logic::BindLogicCommands(table);
  data::BindMemoryTableCommands(table);
  BindUiCommands(table);
  BindCopyCommands(table);
}

UiFixtureHost::~UiFixtureHost() = default;

std::optional<logic::ControlRef> UiFixtureHost::FindControl(std::string_view designName,
                                                            int pageCount) {
  webui::Control* c = pages::ReturnCreateControl(pages, designName, pageCount);
  // An empty result, not an exception, reports a missing control.
  if (c == nullptr) return std::nullopt;
  return logic::ControlRef{c->name(), c->jsId(), static_cast<int>(c->tag())};
}

std::string UiFixtureHost::ReplaceMyCreateControlValue(const logic::PageScope& page,
                                                       std::string_view text) {
  std::string s(text);
  // The page function edits its string in place, hence the copy. The controls:: prefix is needed
  // because the member of the same name hides it.
  controls::ReplaceMyCreateControlValue(*this, s, page.pageCount);
  return s;
}

std::string UiFixtureHost::ReturnCreateControlValue(const logic::PageScope& page,
                                                    std::string_view name) {
  return controls::ReturnCreateControlValue(*this, name, page.pageCount);
}

void UiFixtureHost::SetMyCreateControlValue(const logic::PageScope& page, std::string_view name,
                                            std::string_view value) {
  // The value comes before the name here, the reverse of this method's own order, and both are
  // string views, so a swap would still compile.
  controls::SetMyCreateControlValueEx(*this, value, name, page.pageCount);
}

const util::TextList* UiFixtureHost::PageControlList(int pageCount) {
  auto* def = pages::ReturnStringList(pages, pageCount);
  return def == nullptr ? nullptr : &def->lines();
}

logic::ContainerHandle UiFixtureHost::PageContainer(int pageCount) {
  return pages::ReturnScrollBox(pages, pageCount);
}

void UiFixtureHost::BeforeDestroyControl(webui::Control& control) {
  // The name is copied now because the control is about to go away.
  released.push_back(control.name());
}

util::Status UiFixtureHost::MyMessageDlgShow(std::string_view InfoStr,
                                             std::string_view HTMLFileName,
                                             std::string_view DlgHeigh, std::string_view DlgWidth,
                                             int DlgType, int DlgAutoCloseTime) {
  // The call is recorded before onDialog runs, so the callback can already see it in dialogCalls.
  dialogCalls.push_back({std::string(InfoStr), std::string(HTMLFileName), std::string(DlgHeigh),
                         std::string(DlgWidth), DlgType, DlgAutoCloseTime});
  if (onDialog) onDialog(dialogCalls.back());
  return util::Status::success();
}

// Fields not given stay empty, but all 28 are written, joined by 27 separators. Numbers must lie
// between 1 and 28, as they index the vector directly.
std::string Start(std::initializer_list<std::pair<int, std::string>> fields) {
  std::vector<std::string> f(28);
  for (const auto& [n, v] : fields) f[static_cast<std::size_t>(n - 1)] = v;
  std::string s;
  for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "<c>" : "") + f[i];
  return s;
}

std::vector<std::string> Script(const std::vector<std::string>& commands) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // Numbering starts at 1, which is what line lists such as "3,4" in MyShowMessage refer to.
    lines.push_back("ExecLogical.SQLString" + std::to_string(i + 1) + "=" + commands[i]);
  }
  return lines;
}

namespace {

fs::path MakeTempDir() {
  std::string templ = (fs::temp_directory_path() / "torvan-ui-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable string, and each fixture
  // gets a folder of its own.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  fs::create_directories(fs::path(templ) / "files" / "AllUserPath");
  fs::create_directories(fs::path(templ) / "UIPicture");
  fs::create_directories(fs::path(templ) / "Report");
  return templ;
}

webui::ServerConfig ConfigFor(const fs::path& dir) {
  webui::ServerConfig c;
  c.root = dir.string();
  c.filesPath = (dir / "files").string();
  c.tempPath = (dir / "temp").string();
  return c;
}

// The runner block goes after the controls and is not listed under Controls, so it is a script
// without a control behind it. Start fields are the same for each control except field 3, its
// kind.
std::string PageText(const std::vector<ControlSpec>& controls, const std::string& runner) {
  std::string t = "<Config>\r\n</Config>\r\n<Controls>\r\n";
  for (const auto& c : controls) t += c.name + "=Control\r\n";
  t += "</Controls>\r\n";
  for (const auto& c : controls) {
    t += "<Control_" + c.name + ">\r\nStart=" +
         Start({{1, "10"},
                {2, "10"},
                {3, std::to_string(c.kind)},
                {4, "100"},
                {5, "30"},
                {12, "0"},
                {13, "0"},
                {15, "0"},
                {16, "9"},
                {18, "9"},
                {19, "0"}}) +
         "\r\n";
    for (const auto& p : c.properties) t += p + "\r\n";
    t += "</Control_" + c.name + ">\r\n";
  }
  return t + runner;
}

}  // namespace

// dir is declared before host and so is ready when the host's configuration is made from it.
UiFixture::UiFixture() : dir(MakeTempDir()), host(ConfigFor(dir)) {
  container = &host.env.mainWindow().create<webui::TUniScrollBox>();
  container->setName("MyScrollBox1");
  container->setBounds(0, 0, 375, 600);
  host.pages.OpenScrollBox[kPage] = container;
  host.session.SystemPath = dir.string();
  host.session.SystemUrl = "http://h/app";
}

UiFixture::~UiFixture() {
  std::error_code ec;
  // The error_code form reports failure without throwing, which matters in a destructor.
  fs::remove_all(dir, ec);
}

void UiFixture::Build(const std::vector<ControlSpec>& controls) {
  // Kept because Run writes the page text anew from these specs.
  specs = controls;
  BuildText(PageText(specs, ""));
}

void UiFixture::BuildText(const std::string& pageText) {
  // The text has to be in the slot first, since the walker reads it from there. On failure the
  // alerts gathered so far become the exception text.
  host.pages.OpenListBox[kPage].setText(pageText);
  pages::PageContext ctx{host, host.factories};
  if (!pages::CreateControlToWindow(ctx, *container, *container, host.pages.OpenListBox[kPage],
                                    "1")) {
    std::string why;
    for (const auto& a : host.alerts) why += " | " + a;
    throw std::runtime_error("page build failed" + why);
  }
}

logic::RResult UiFixture::RunControl(std::string_view name, logic::RunMode mode) {
  return logic::ExecLogicalSQLString(host, &host.pages.OpenListBox[kPage].lines(), container, kPage,
                                     name, mode);
}

// Only the definition text is replaced and no control is rebuilt, so values set earlier survive
// and the previous Runner script is gone. A page made with BuildText alone is not in specs, so its
// text would be lost here.
logic::RResult UiFixture::Run(const std::vector<std::string>& commands) {
  std::string runner = "<Control_Runner>\r\n";
  for (const auto& l : Script(commands)) runner += l + "\r\n";
  runner += "</Control_Runner>\r\n";
  host.pages.OpenListBox[kPage].setText(PageText(specs, runner));
  return RunControl("Runner");
}

webui::Control* UiFixture::Find(std::string_view design) {
  // Gives null for an unknown name, so check it or use As, which throws.
  return pages::ReturnCreateControl(host.pages, design, kPage);
}

// Binary mode keeps line ends as given, and an existing file is overwritten.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace torvan::controls::testing

// torvan-dialogs-demo: one page of real controls whose scripts use the interface commands and
// the session's dialogs, for the browser tests of the confirmation dialog, the countdown, the
// list view, the HTML report and the public window.
//
//   torvan-dialogs-demo --listen 127.0.0.1:0 --client-dir DIR --jquery FILE --root DIR
//
// Prints "listening on http://HOST:PORT/" once ready and runs until SIGINT/SIGTERM. ROOT holds
// the application folder ("app", with UIPicture and Report) and the public files ("files").
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "controls/commands/ui_commands.h"
#include "controls/factories.h"
#include "controls/values.h"
#include "data/data_module.h"
#include "data/memtable/memory_table.h"
#include "data/memtable/memtable_commands.h"
#include "dialogs/session_dialogs.h"
#include "logic/command_table.h"
#include "logic/continuation.h"
#include "logic/host.h"
#include "logic/run.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/web_server.h"
#include "webui/window.h"

namespace {

using namespace torvan;
namespace fs = std::filesystem;

// Key of the single page in the page state, and the page number its scripts run under.
constexpr int kPage = 1;

const char* const kPageText =
    "<Config>\r\n</Config>\r\n<Controls>\r\nResult=Control\r\nAsk=Control\r\nCount=Control\r\n"
    "Fill=Control\r\nLV=Control\r\nReport=Control\r\nRep=Control\r\n</Controls>\r\n"
    "<Control_Result>\r\nStart=10<c>10<c>8<c>300<c>24<c><c>ready<c><c><c><c><c>0<c>0<c><c>0<c>9<c><"
    "c>9\r\n"
    "</Control_Result>\r\n"
    "<Control_Ask>\r\nStart=10<c>40<c>9<c>100<c>30<c><c>Ask\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=MyShowMessage(Delete \"x\" <b>now</b>?;;;;2;2;3)\r\n"
    "ExecLogical.SQLString2=WriteInfoToControl(Result;OK pressed)\r\n"
    "ExecLogical.SQLString3=WriteInfoToControl(Result;Cancel pressed)\r\n</Control_Ask>\r\n"
    "<Control_Count>\r\nStart=120<c>40<c>9<c>100<c>30<c><c>Count\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=MyShowMessage(Closing soon;;;;0;3)\r\n</Control_Count>\r\n"
    "<Control_Fill>\r\nStart=230<c>40<c>9<c>100<c>30<c><c>Fill\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=InsertToListView(LV;0;@ShareList(rows);row.html;NAME,PRICE;1;1)\r\n"
    "</Control_Fill>\r\n"
    "<Control_LV>\r\nStart=10<c>80<c>24<c>320<c>120\r\n</Control_LV>\r\n"
    "<Control_Report>\r\nStart=10<c>210<c>9<c>100<c>30<c><c>Report\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=CreateReport(Rep;demo-report;0;)\r\n</Control_Report>\r\n"
    "<Control_Rep>\r\nStart=120<c>210<c>8<c>10<c>10\r\nReportType=html\r\n"
    "ReportModulename=r.html\r\nData=#VYX_SRrows#,T,0;#VYX_A#,T.a,1\r\n</Control_Rep>\r\n"
    "<Control_AfterClose>\r\nExecLogical.SQLString1=WriteInfoToControl(Result;public closed)\r\n"
    "</Control_AfterClose>\r\n";

// Built on the first call and then shared by all sessions as a constant. The scripts in kPageText
// can use only commands from the three groups bound here.
const logic::CommandTable& Table() {
  static const logic::CommandTable table = [] {
    logic::CommandTable t;
    logic::BindLogicCommands(t);
    data::BindMemoryTableCommands(t);
    controls::BindUiCommands(t);
    return t;
  }();
  return table;
}

// Like Table(), built once and shared; CreateControlToWindow gets it through the page context to
// make the controls.
const pages::FactoryRegistry& Factories() {
  static const pages::FactoryRegistry registry = [] {
    pages::FactoryRegistry r;
    controls::RegisterControlFactories(r);
    return r;
  }();
  return registry;
}

// The state of one browser session and the host its scripts run against. Commands reach the page,
// the shared values, the memory tables and the dialogs through the overrides below, most of which
// pass the call on to the member concerned. The web session owns the object.
class DemoSession : public webui::SessionData, public pages::SessionHost {
 public:
  DemoSession(webui::WebSession& web, const std::string& appPath)
      : web_(web), dialogs_(web, session_, this) {
    session_.SystemPath = appPath;
    session_.SystemUrl = "";
    // Rows are parted by a line break and fields by <p>, which gives apple with 1 and pear's with
    // 2. The apostrophe takes a quote character through the list view as well.
    session_.ShareValueData.setValue("rows", "apple<p>1\r\npear's<p>2");
    tables_.CreateMemoryTable("T", "a", "a");
    tables_.InsertMemoryTable("T", "a", "r1");
    tables_.InsertMemoryTable("T", "a", "r2");
  }

  // Builds the main window in an order that counts: the scroll box and the page text are entered
  // in pages_ first, and the controls are then created from them. The extra button and the request
  // handler come last, as they rely on the finished page.
  void Build() {
    webui::Window& main = web_.mainWindow();
    main.setWidth(375);
    main.setHeight(600);
    auto& box = main.create<webui::TUniScrollBox>();
    box.setName("MyScrollBox1");
    box.setAlign(webui::Align::Client);
    // Only a pointer is stored; PageContainer later returns it as the container for scripts of
    // this page.
    pages_.OpenScrollBox[kPage] = &box;
    pages_.OpenListBox[kPage].setText(kPageText);
    pages::PageContext ctx{*this, Factories()};
    pages::CreateControlToWindow(ctx, box, box, pages_.OpenListBox[kPage], "1");
    // Opens the public window with a page-independent label; closing it runs AfterClose.
    auto& open = box.create<webui::TUniButton>();
    open.setName("OpenPublic");
    open.setCaption("Public");
    open.setBounds(230, 210, 100, 30);
    open.on("click", [this](webui::EventArgs&) {
      dialogs::TPublicForm& p = dialogs_.PublicForm();
      // The form is kept between clicks, so it is filled only while empty; otherwise each click
      // would add another label.
      if (p.container().componentCount() == 0) {
        auto& l = p.container().create<webui::TUniLabel>();
        l.setParent(&p.container());
        l.setBounds(10, 10, 200, 24);
        l.setCaption("public page");
      }
      // Both values must be set before every showModal: the window sends them back when it closes
      // and then clears the control name.
      pages_.publicWindow.ExecLogicalPageCount = std::to_string(kPage);
      pages_.publicWindow.ExecLogicalControlName = "AfterClose";
      p.window().showModal();
    });
    // Two requests come back from dialogs. A confirmation's answer resumes the script that stopped
    // at it, while the closing of the public window starts the script of the named control as if
    // it had been clicked.
    main.onAjax = [this](webui::EventArgs& e) {
      if (e.name == "MessageDlgButton") {
        logic::ResumeMessageDlgButton(*this, e.params.value("OkOrCancel"));
      } else if (e.name == "ExecLogical_AfterClosePulicForm") {
        const int page = std::stoi(e.params.value("PageCount"));
        logic::RResult r =
            logic::ExecLogicalSQLString(*this, PageControlList(page), PageContainer(page), page,
                                        e.params.value("ControlName"), logic::kModeClick);
        // A script that fails has nobody to return its status to here, so the text is shown to the
        // user.
        if (!r.Id) ShowAlert(r.Info);
      }
    };
  }

  // logic::Host
  logic::SessionState& Session() override { return session_; }
  const logic::CommandTable& Commands() const override { return Table(); }
  std::optional<logic::ControlRef> FindControl(std::string_view name, int page) override {
    webui::Control* c = pages::ReturnCreateControl(pages_, name, page);
    // No control of that name on the page is an ordinary outcome, reported as an empty optional.
    if (c == nullptr) return std::nullopt;
    return logic::ControlRef{c->name(), c->jsId(), static_cast<int>(c->tag())};
  }
  std::string ReplaceMyCreateControlValue(const logic::PageScope& p,
                                          std::string_view text) override {
    // The helper edits a string in place, and the caller's view must stay untouched, so it works
    // on a copy.
    std::string s(text);
    controls::ReplaceMyCreateControlValue(*this, s, p.pageCount);
    return s;
  }
  std::string ReturnCreateControlValue(const logic::PageScope& p, std::string_view name) override {
    return controls::ReturnCreateControlValue(*this, name, p.pageCount);
  }
  void SetMyCreateControlValue(const logic::PageScope& p, std::string_view name,
                               std::string_view value) override {
    // The helper takes the value before the name, the reverse of this method. Both are string
    // views, so a swap would compile.
    controls::SetMyCreateControlValueEx(*this, value, name, p.pageCount);
  }
  const util::TextList* PageControlList(int page) override {
    auto* def = pages::ReturnStringList(pages_, page);
    // Null tells the caller that the page has no definition; otherwise the pointer refers to lines
    // held by the page state.
    return def == nullptr ? nullptr : &def->lines();
  }
  logic::ContainerHandle PageContainer(int page) override {
    return pages::ReturnScrollBox(pages_, page);
  }
  int CurrentPageCount() override { return kPage; }
  void AddJavaScript(std::string_view js) override { web_.addJavaScript(js); }
  void ShowAlert(std::string_view text) override { web_.showAlert(text); }
  void ShowShareValueWindow() override { dialogs_.ShareValues().Show(); }
  data::MemoryTableList* MemoryTables() override { return &tables_; }
  util::Status MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                                std::string_view DlgHeigh, std::string_view DlgWidth, int DlgType,
                                int DlgAutoCloseTime) override {
    // The dialog is only put on show here and the call returns at once. The user's answer arrives
    // later as a MessageDlgButton request.
    dialogs_.MyMessageDlgShow(InfoStr, HTMLFileName, DlgHeigh, DlgWidth, DlgType, DlgAutoCloseTime);
    return util::Status::success();
  }

  // PagesHost
  pages::PageState& Pages() override { return pages_; }
  data::DataModule& Data() override { return data_; }
  // The leading :: selects the function of the namespace; without it the method would call itself
  // without end.
  const pages::FactoryRegistry& Factories() const override { return ::Factories(); }
  void ShowMessage(std::string_view text) override { web_.showAlert(text); }

 private:
  webui::WebSession& web_;
  logic::SessionState session_;
  pages::PageState pages_;
  data::SessionIdentity identity_;
  data::DataModule data_{identity_};
  data::MemoryTableList tables_{&session_};
  // Declared last because it is built from the session state and this host: the members it can
  // reach are constructed before it and destroyed after it.
  dialogs::SessionDialogs dialogs_;
};

}  // namespace

// Reads the options, starts the server and then sleeps until a stop signal. The exit code is 2
// without a root, 1 when the server cannot start and 0 after a normal stop.
int main(int argc, char** argv) {
  std::string host = "127.0.0.1", clientDir, jquery, root;
  int port = 0;
  // Options come in pairs of name and value. An unknown name is skipped with its value, and a last
  // word without a partner is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--listen") {
      host = v.substr(0, v.rfind(':'));
      port = std::stoi(v.substr(v.rfind(':') + 1));
    } else if (a == "--client-dir") {
      clientDir = v;
    } else if (a == "--jquery") {
      jquery = v;
    } else if (a == "--root") {
      root = v;
    }
  }
  if (root.empty()) {
    std::cerr << "--root is required\n";
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocked before the server starts, so that threads created later inherit the mask and the
  // signals wait for sigwait below. Otherwise the default action would end the process before
  // server.stop() runs.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  const std::string app = (fs::path(root) / "app").string();
  webui::ServerConfig cfg;
  cfg.bindAddress = host;
  cfg.port = static_cast<std::uint16_t>(port);
  cfg.clientDir = clientDir;
  cfg.jqueryFile = jquery;
  cfg.root = root;
  cfg.filesPath = (fs::path(root) / "files").string();
  cfg.tempPath = (fs::path(root) / "temp").string();
  cfg.title = "TORVAN dialogs";

  webui::Hooks hooks;
  hooks.mainShown = [app](webui::WebSession& s) {
    auto demo = std::make_unique<DemoSession>(s, app);
    // The pointer is taken before the move and stays valid because the session now owns the
    // object. Build runs only after the session has its data.
    DemoSession* d = demo.get();
    s.setData(std::move(demo));
    d->Build();
  };
  webui::WebServer server(cfg, hooks);
  try {
    server.start();
  } catch (const std::exception& e) {
    std::cerr << "cannot start: " << e.what() << "\n";
    return 1;
  }
  // The port is asked of the server because --listen may give 0, which lets the system choose one.
  // endl flushes, so a test reading the output through a pipe sees the line at once.
  std::cout << "listening on http://" << host << ":" << server.port() << "/" << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  server.stop();
  return 0;
}

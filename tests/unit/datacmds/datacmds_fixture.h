/*
 * Scripts, clicks and SQL run here against the real commands and a real data server, while alerts,
 * messages and JavaScript are only collected for tests to read. A suite starts one server process;
 * each test's constructor then fills the session, connects to that server and puts an empty scroll
 * box in page slot 1. Build writes the page text and creates its controls, and must come before
 * lookups, scripts or clicks that need them. One host object holds the pages, session, grid
 * bindings and memory tables, so commands, factories and record forms work on the same state.
 * Tables outlive the test that made them, because the server does.
 */
#pragma once
// A session for the data commands and record forms without a browser: one host that is the
// interpreter's host and the page host, with grids, the dictionary picker of the dialogs and
// memory tables, around the web UI layer's test environment, with page slot 1 built from a page
// text and a real torvan-dataserver shared by the tests of a suite.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/factories.h"
#include "controls/values.h"
#include "data/commands/data_commands.h"
#include "data/commands/dictionary_picker.h"
#include "data/commands/grid_data.h"
#include "data/commands/record_forms.h"
#include "data/data_module.h"
#include "data/memtable/memory_table.h"
#include "data/memtable/memtable_commands.h"
#include "dialogs/session_dialogs.h"
#include "logic/command_table.h"
#include "logic/host.h"
#include "logic/run.h"
#include "logic/session_state.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "server/dictionary_dialog.h"
#include "unit/controls/fixture.h"
#include "unit/data/dataserver_fixture.h"
#include "webui/controls.h"
#include "webui/test_env.h"
#include "webui/window.h"


namespace torvan::datacmds::testing {

using controls::testing::ControlEntry;
using controls::testing::PageText;
using controls::testing::Start;

// Built on the first call and never deleted, so the returned reference stays valid for every host
// in the process.
inline logic::CommandTable& TestCommands() {
  static logic::CommandTable* table = [] {
    auto* t = new logic::CommandTable();
    logic::BindLogicCommands(*t);
    BindDataCommands(*t);
    data::BindMemoryTableCommands(*t);
    return t;
  }();
  return *table;
}

class TestHost : public pages::SessionHost {
 public:
  // Members are built in declaration order, whatever this list says: identity has to stay declared
  // above data, and data above grids, because each is an argument to the next one's constructor.
  TestHost() : data(identity), grids(data) {
    controls::RegisterControlFactories(factories);
    RegisterGridFactory(factories);
    tables.SetSession(&session);
    tables.SetDataModule(&data);
  }

  // logic::Host
  logic::SessionState& Session() override { return session; }
  const logic::CommandTable& Commands() const override { return TestCommands(); }
  std::optional<logic::ControlRef> FindControl(std::string_view name, int page) override {
    return pages::FindControlRef(pages, name, page);
  }
  // The controls function rewrites its string in place, so the caller's view is copied first. The
  // page number comes from the scope's pageCount, as in the two overrides below.
  std::string ReplaceMyCreateControlValue(const logic::PageScope& p, std::string_view text) override {
    std::string s(text);
    controls::ReplaceMyCreateControlValue(*this, s, p.pageCount);
    return s;
  }
  std::string ReturnCreateControlValue(const logic::PageScope& p, std::string_view name) override {
    return controls::ReturnCreateControlValue(*this, name, p.pageCount);
  }
  void SetMyCreateControlValue(const logic::PageScope& p, std::string_view name,
                               std::string_view value) override {
    // The value goes before the name here, the reverse of this override's own parameters; both are
    // string views, so a swap would still compile.
    controls::SetMyCreateControlValueEx(*this, value, name, p.pageCount);
  }
  // Null when the page has no list. Otherwise the pointer leads to the list's own lines, so the
  // caller must not free it.
  const util::TextList* PageControlList(int page) override {
    auto* def = pages::ReturnStringList(pages, page);
    return def == nullptr ? nullptr : &def->lines();
  }
  logic::ContainerHandle PageContainer(int page) override {
    return pages::ReturnScrollBox(pages, page);
  }
  void AddJavaScript(std::string_view js) override { javaScript.emplace_back(js); }
  void ShowAlert(std::string_view text) override { alerts.emplace_back(text); }
  util::Status ExecRecordFormAction(int action, const logic::PageScope& page,
                                    const util::TextList& props) override {
    return datacmds::ExecRecordFormAction(*this, action, page, props);
  }
  data::MemoryTableList* MemoryTables() override { return &tables; }

  // pages::PagesHost
  pages::PageState& Pages() override { return pages; }
  data::DataModule& Data() override { return data; }
  const pages::FactoryRegistry& Factories() const override { return factories; }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  // Drops the grid's binding before the control dies. A dataset made by BindNew is freed with it,
  // while a foreign data source is left alone.
  void BeforeDestroyControl(webui::Control& c) override { grids.Release(c); }
  data::DataSource* GridDataSource(webui::Control& grid) override { return grids.Find(grid); }
  data::DataSource* BindNewGridDataSet(webui::Control& grid) override { return grids.BindNew(grid); }
  void GridCellClick(webui::Control& grid, webui::EventArgs& e) override {
    MyUniDBGrid1CellClick(*this, grid, &e);
  }
  std::string ExpandCodeTemplate(std::string_view codeTemplate) override {
    return datacmds::ExpandCodeTemplate(*this, codeTemplate);
  }
  // Counts and keeps the request as well as showing it, and reports success without waiting for a
  // choice. The dialogs are made on the first request, so tests that never open the dictionary do
  // without them.
  util::Status ShowDictionary(const DictionaryRequest& r) override {
    ++dictionaryShown;
    if (!dialogs) dialogs = std::make_unique<dialogs::SessionDialogs>(env.session(), session, this);
    server::ShowDictionaryInDialog(dialogs->Dictionary(), r, session);
    lastDictionary = r;
    return util::Status::success();
  }

  // Declared first and so destroyed last, after the windows in env and the grid bindings, which
  // can refer to memory tables.
  data::MemoryTableList tables;

  webui::TestEnv env;
  logic::SessionState session;
  pages::PageState pages;
  data::SessionIdentity identity;
  data::DataModule data;
  pages::FactoryRegistry factories;
  GridDataSources grids;
  int dictionaryShown = 0;
  DictionaryRequest lastDictionary;
  // Stays below env and session, from which it is built, so that it is destroyed before them. Null
  // until the first ShowDictionary.
  std::unique_ptr<dialogs::SessionDialogs> dialogs;
  std::vector<std::string> alerts, javaScript, messages;
};

// Suite fixture: one data server for the suite, a fresh session per test with page slot 1. Other
// suites give it a host of their own that derives from TestHost.
template <class Host>
class DataCommandsTestOf : public ::testing::Test {
 protected:
  // The same number is written out in the box name MyScrollBox1 and in the "1" that Build passes,
  // so all three have to change together.
  static constexpr int kPage = 1;

  static void SetUpTestSuite() { server_ = new torvan::testing::DataServerProcess(); }
  static void TearDownTestSuite() {
    // A server that does not exit with 0 fails the suite. EXPECT rather than ASSERT lets the
    // delete below still run.
    EXPECT_EQ(server_->process->terminate(), 0);
    delete server_;
    server_ = nullptr;
  }

  DataCommandsTestOf() {
    host.identity.UserHYDWID = "demo";
    host.identity.UserId = "demo_Mobile";
    host.identity.DataConnectString = torvan::testing::DataServerProcess::ConnectString();
    host.session.UserId = "demo_Mobile";
    host.session.UserHYDWID = "demo";
    host.session.SystemPath = dir.str();
    host.session.SystemUrl = "http://h/app";
    std::filesystem::create_directories(dir.path() / "TEMP");
    std::string err;
    // Fatal assertions cannot be used in a constructor, so after a failed connect the test body
    // still runs and its later failures follow from this one.
    EXPECT_TRUE(host.data.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2)) << err;
    // The word template is needed because the type of host depends on the Host parameter.
    container = &host.env.mainWindow().template create<webui::TUniScrollBox>();
    container->setName("MyScrollBox1");
    container->setBounds(0, 0, 375, 600);
    host.pages.OpenScrollBox[kPage] = container;
  }

  // A second call in the same test replaces the whole page text and creates its controls in the
  // same container.
  bool Build(const std::vector<ControlEntry>& controls) {
    host.pages.OpenListBox[kPage].setText(PageText(controls));
    pages::PageContext ctx{host, host.factories};
    return pages::CreateControlToWindow(ctx, *container, *container, host.pages.OpenListBox[kPage],
                                        "1");
  }

  // Runs script lines as the script of a control named "Script" added to the page's list.
  logic::RResult RunScript(const std::vector<std::string>& lines) {
    // A copy of the page's lines, so the script block is gone after the call and a second script
    // does not meet the first.
    util::TextList list = host.pages.OpenListBox[kPage].lines();
    list.add("<Control_Script>");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Script lines are numbered from 1: {"a", "b"} becomes ExecLogical.SQLString1=a and
      // ExecLogical.SQLString2=b.
      list.add("ExecLogical.SQLString" + std::to_string(i + 1) + "=" + lines[i]);
    }
    list.add("</Control_Script>");
    return logic::ExecLogicalSQLString(host, &list, container, kPage, "Script", logic::kModeClick);
  }

  webui::Control* Find(std::string_view design) {
    return pages::ReturnCreateControl(host.pages, design, kPage);
  }
  template <class T>
  T& As(std::string_view design) {
    // The cast gives null both for a missing control and for one of another type, so the exception
    // below covers both cases and the returned reference is always bound to a real control.
    auto* c = dynamic_cast<T*>(Find(design));
    if (c == nullptr) throw std::runtime_error("no control " + std::string(design));
    return *c;
  }

  std::string Sql(const std::string& statement) { return host.data.Get_ExecSqlStringNoReturn(statement); }
  // Fields are joined with "|" and rows with CRLF, and NULL reads as empty: the rows (O'Neil, 41)
  // and (Bob, NULL) give "O'Neil|41\r\nBob|".
  std::string Query(const std::string& sql) { return host.data.Get_ExecSqlStringAllRecord(sql, "|"); }
  // A failed ASSERT leaves only this function; DefineTable carries on with its next statement.
  void Ddl(const std::string& statement) { ASSERT_TRUE(host.data.Create_Drop_Alter_Table(statement)) << statement; }

  // A table and its definition in TORVAN_CreateTable_data ("name--type" lines).
  void DefineTable(const std::string& name, const std::string& columns,
                   const std::vector<std::string>& definition) {
    // The definitions table is shared by the tests of a suite, hence IF NOT EXISTS. The table
    // created next has no such clause, so its name must be new to the server. Its TORVANBH counts
    // from 1, which lets tests address the first record as 1.
    Ddl("CREATE TABLE IF NOT EXISTS TORVAN_CreateTable_data(TORVANBH int IDENTITY(1,1), "
        "TableName nvarchar(50) null, TableMx nvarchar(4000) null)");
    Ddl("CREATE TABLE " + name + "(TORVANBH int IDENTITY(1,1), TORVANRQ date null default getdate(), " +
        columns + ")");
    std::string mx;
    // "Age--int" becomes "Age--int--null--0" plus CRLF. The text goes between single quotes
    // unchanged, so a definition must not contain a quote. It may differ from the real column
    // type: a picture path is nvarchar in the table but image here.
    for (const auto& l : definition) mx += l + "--null--0\r\n";
    ASSERT_EQ(host.data.Insert_OneRecord("TORVAN_CreateTable_data<p>TableName,TableMx<p>'" + name +
                                         "','" + mx + "'"),
              "OK");
  }

  // A picture file in TEMP loaded into picture control `design` (kind 2).
  void LoadPicture(std::string_view design, const std::string& bytes, const std::string& ext) {
    const std::string name = "pic" + std::to_string(++pictures_) + ext;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the control loads them. Binary mode keeps them unchanged.
    std::ofstream(dir.path() / "TEMP" / name, std::ios::binary) << bytes;
    // The path starts at the session's SystemPath, for example \TEMP\pic1.png. The control must
    // exist, since the result of Find is dereferenced unchecked.
    controls::SetMyCreateControlValue(host, "\\TEMP\\" + name, *Find(design));
  }

  std::size_t TempFileCount() {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path() / "TEMP")) {
      (void)e;
      ++n;
    }
    return n;
  }

  // One pointer per Host type, since each instantiation of the template has its own static.
  static torvan::testing::DataServerProcess* server_;
  // Declared before host, so the directory outlives the host that works in it.
  torvan::testing::TempDir dir;
  Host host;
  webui::Control* container = nullptr;
  int pictures_ = 0;
};

template <class Host>
inline torvan::testing::DataServerProcess* DataCommandsTestOf<Host>::server_ = nullptr;

using DataCommandsTest = DataCommandsTestOf<TestHost>;

// Controls of the kinds the tests use.
inline ControlEntry Edit(const std::string& name, std::vector<std::string> props = {}) {
  // Entry 3 tells the kinds apart: 1 here, then 3 for the combo, 12 for the list box, 2 for the
  // picture, 11 for the grid and 9 for the button.
  return {name, Start({{1, "0"}, {2, "0"}, {3, "1"}, {4, "100"}, {5, "24"}}), std::move(props)};
}
inline ControlEntry Combo(const std::string& name) {
  return {name, Start({{3, "3"}, {4, "100"}, {5, "24"}}), {}};
}
inline ControlEntry ListBox(const std::string& name) {
  return {name, Start({{3, "12"}, {4, "100"}, {5, "100"}}), {}};
}
inline ControlEntry Picture(const std::string& name, std::vector<std::string> props = {}) {
  return {name, Start({{3, "2"}, {4, "100"}, {5, "100"}}), std::move(props)};
}
inline ControlEntry Grid(const std::string& name, std::vector<std::string> props = {}) {
  // props is a by-value copy, so adding this line leaves the caller's vector as it was.
  props.push_back("ClientDataSet=3");
  return {name, Start({{3, "11"}, {4, "300"}, {5, "200"}}), std::move(props)};
}
inline ControlEntry Button(const std::string& name, std::vector<std::string> props) {
  return {name, Start({{3, "9"}, {4, "80"}, {5, "30"}, {7, name}}), std::move(props)};
}

}  // namespace torvan::datacmds::testing

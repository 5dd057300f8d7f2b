/*
 * Runs the memory-table script commands through the interpreter and checks what they leave behind.
 * A test host turns script lines into the text of a page, the interpreter finds the commands in
 * the host's table, and the tests read back rows, share values, control texts and grid contents.
 * Tables, cursor and filter live in the host, so they carry over from one RunScript call to the
 * next within a test. A second host without memory tables covers the refusal, and the last test
 * calls the helper functions directly.
 */
#include "data/memtable/memtable_commands.h"

#include <gtest/gtest.h>

#include <map>

#include "logic/macros.h"
#include "logic/run.h"
#include "util/items.h"

namespace torvan::data {
namespace {

// A session with controls (name -> value), grids and the memory tables; scripts run through the
// real interpreter with a command table that has the logic rows and the two memory-table rows.
class TableHost : public logic::Host {
 public:
  // The resolver captures this and the table list holds the address of session, so a host has to
  // stay where it was built.
  TableHost() : tables(&session) {
    logic::BindLogicCommands(commands);
    BindMemoryTableCommands(commands);
    // Hands out pointers into grids. Nodes of a std::map do not move when others are added, so a
    // bound grid stays valid while the test adds more. Another page or an unknown name gives null,
    // which the bind command reports as a missing grid.
    tables.SetGridViewResolver([this](int page, std::string_view name) -> MemoryTableView* {
      auto it = grids.find(std::string(name));
      return page == 1 && it != grids.end() ? &it->second : nullptr;
    });
  }

  logic::SessionState& Session() override { return session; }
  const logic::CommandTable& Commands() const override { return commands; }
  MemoryTableList* MemoryTables() override { return &tables; }

  // The page number is accepted as it comes and only appended to the name: E1 on page 1 becomes
  // E1_1.
  std::optional<logic::ControlRef> FindControl(std::string_view name, int page) override {
    if (!controls.count(std::string(name))) return std::nullopt;
    return logic::ControlRef{std::string(name) + "_" + std::to_string(page), "id", 9};
  }
  std::string ReplaceMyCreateControlValue(const logic::PageScope&, std::string_view text) override {
    std::string s(text);
    logic::ReplaceMacros(session, s);
    // Reverse name order puts a longer name before the shorter one it starts with. With Edit1 and
    // Edit10, going forwards would replace the first part of "@Edit10" by the value of Edit1 and
    // leave a stray 0.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      util::ReplaceText(s, "@" + it->first, it->second, true);
    return s;
  }
  void SetMyCreateControlValue(const logic::PageScope& page, std::string_view name,
                               std::string_view value) override {
    // Share names are left to the base class, so a target such as ShareValue[7] ends up in the
    // session and not among the controls.
    if (logic::IsShareName(name)) return Host::SetMyCreateControlValue(page, name, value);
    auto it = controls.find(std::string(name));
    // A name that is not in the map is ignored; no control is created by writing to it.
    if (it != controls.end()) it->second = std::string(value);
  }

  // Runs the lines as the script of a button on page 1.
  logic::RResult RunScript(const std::vector<std::string>& lines) {
    util::TextList page;
    page.add("<Control_Button1>");
    // The script keys count from 1, so lines[0] becomes ExecLogical.SQLString1.
    for (std::size_t i = 0; i < lines.size(); ++i)
      page.add("ExecLogical.SQLString" + std::to_string(i + 1) + "=" + lines[i]);
    page.add("</Control_Button1>");
    return logic::ExecLogicalSQLString(*this, &page, nullptr, 1, "Button1", logic::kModeClick);
  }

  // Keeps the last thing shown as name and record count, for example "T2:1". "unbound" means
  // ShowDataSet was not called yet, "none" that it was called with null.
  struct Grid : MemoryTableView {
    std::string shown = "unbound";
    void ShowDataSet(const Dataset* ds) override {
      shown = ds ? ds->name() + ":" + std::to_string(ds->recordCount()) : "none";
    }
  };

  // Declared before tables because members are built in this order and tables is given the address
  // of session.
  logic::SessionState session;
  logic::CommandTable commands;
  MemoryTableList tables;
  std::map<std::string, std::string> controls;
  std::map<std::string, Grid> grids;
};

// gtest builds a new fixture for each test, so each one starts with a fresh host and no rows.
class UseMemoryTableTest : public ::testing::Test {
 protected:
  // Creates SysMemoryTable BH,MC,JE indexed on BH with three rows.
  void Fill() {
    // The keys go in as 2, 1, 3, so sorted output can only come from the index on BH. A failed
    // ASSERT leaves Fill alone; the calling test would still go on.
    auto r = host.RunScript({"UseMemoryTable(0;BH:10,MC,JE;BH)", "UseMemoryTable(4;;;;BH,MC,JE;2,b,20)",
                             "UseMemoryTable(4;;;;BH,MC,JE;1,a,10)", "UseMemoryTable(4;;;;BH,MC,JE;3,a,30)"});
    ASSERT_TRUE(r.Id) << r.Info;
  }
  std::string Rows(const char* name = "SysMemoryTable") {
    return host.tables.ReturnMemoryTable(name, "*", ",");
  }
  TableHost host;
};

// The eighth argument of UseMemoryTable names the table. Fill leaves it out, and the rows are
// found in SysMemoryTable.
TEST_F(UseMemoryTableTest, ScriptWithoutTableNameWorksOnSysMemoryTable) {
  Fill();
  EXPECT_EQ(Rows(), "1,a,10\r\n2,b,20\r\n3,a,30\r\n");
}

// Control values are put in before the command uses its arguments: "@Edit1" becomes the table name
// Orders, and "@Edit2,y" becomes the value list "x1,y".
TEST_F(UseMemoryTableTest, ArgumentsAreSubstitutedAndNameTheTable) {
  host.controls["Edit1"] = "Orders";
  host.controls["Edit2"] = "x1";
  auto r = host.RunScript({"UseMemoryTable(0;A,B;;;;;;@Edit1)", "UseMemoryTable(4;;;;A,B;@Edit2,y;;@Edit1)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(Rows("Orders"), "x1,y\r\n");
}

// Operations 2, 3 and 5 take the key in the fourth argument. The outcome of the search goes to
// share value 20 as "1" or "0".
TEST_F(UseMemoryTableTest, LocateEditAndDeleteByKey) {
  Fill();
  auto r = host.RunScript({"UseMemoryTable(2;;;2)"});
  EXPECT_EQ(host.session.ShareValue(20), "1");
  // Key 9 does not exist. The second edit must then skip the write instead of changing the record
  // the first edit left current, and the run still counts as a success.
  r = host.RunScript({"UseMemoryTable(3;;;2;MC;B)", "UseMemoryTable(3;;;9;MC;never)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.session.ShareValue(20), "0");
  EXPECT_EQ(Rows(), "1,a,10\r\n2,B,20\r\n3,a,30\r\n");
  // Only the row with key 1 goes; the miss on key 9 must not delete the record that has become
  // current.
  r = host.RunScript({"UseMemoryTable(5;;;1)", "UseMemoryTable(5;;;9)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(Rows(), "2,B,20\r\n3,a,30\r\n");
}

// Operation 6 filters the table and leaves the number of matching rows in share value 4: two rows
// have MC = 'a'.
TEST_F(UseMemoryTableTest, SelectCountsIntoShareValue4) {
  Fill();
  auto r = host.RunScript({"UseMemoryTable(6;;;;;;MC='a')"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.session.ShareValue(4), "2");
  r = host.RunScript({"UseMemoryTable(6;;;;;;)"});
  EXPECT_EQ(host.session.ShareValue(4), "3");  // empty condition: everything
}

// Operation 7 deletes what the condition selects, here the rows with JE 20 and 30, and leaves
// their number in share value 4. The filter is gone afterwards; had it stayed, the remaining row
// with JE 10 would be hidden.
TEST_F(UseMemoryTableTest, DeleteSelectionThenShowAll) {
  Fill();
  auto r = host.RunScript({"UseMemoryTable(7;;;;;;JE > 15)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.session.ShareValue(4), "2");
  EXPECT_EQ(Rows(), "1,a,10\r\n");
  EXPECT_EQ(host.tables.ReturnClientDataSet("SysMemoryTable")->FilterText(), "");
}

TEST_F(UseMemoryTableTest, BulkEditWithConditionVersusSingleEdit) {
  Fill();
  // Operation 11 edits the rows with keys 1 and 3 and reads a doubled comma as a comma inside a
  // value, so "a,,b,c" is the two values "a,b" and "c". The empty condition that follows brings
  // row 2 back into view.
  auto r = host.RunScript({"UseMemoryTable(11;;;;MC,JE;a,,b,c;BH<>'2')", "UseMemoryTable(6;;;;;;)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.tables.ReturnMemoryTable("SysMemoryTable", "*", "|"), "1|a,b|c\r\n2|b|20\r\n3|a,b|c\r\n");
  // Operation 3 has no such escape: the same text splits into "a", "", "b" and "c", so MC gets "a"
  // and JE gets the empty piece.
  r = host.RunScript({"UseMemoryTable(3;;;2;MC,JE;a,,b,c)"});
  EXPECT_EQ(host.tables.ReturnMemoryTableARecord("SysMemoryTable", "MC,JE", "|"), "a|");
}

TEST_F(UseMemoryTableTest, ShowRecordInControls) {
  Fill();
  host.controls = {{"E1", ""}, {"E2", ""}, {"E3", ""}};
  // With an empty sixth argument the fields go to the controls one by one. With "-" they are
  // joined into a single control, giving "a-30".
  auto r = host.RunScript({"UseMemoryTable(8;;;2;MC,JE;;E1,E2)", "UseMemoryTable(8;;;3;MC,JE;-;E3)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.controls["E1"], "b");
  EXPECT_EQ(host.controls["E2"], "20");
  EXPECT_EQ(host.controls["E3"], "a-30");
  // A key that is not found shows the fallback text of argument 2.
  r = host.RunScript({"UseMemoryTable(8;x<p>y;;9;MC,JE;;E1,E2)"});
  // The fallback is cut at <p>, one piece for each control.
  EXPECT_EQ(host.controls["E1"], "x");
  EXPECT_EQ(host.controls["E2"], "y");
  // Into share values too.
  r = host.RunScript({"UseMemoryTable(8;;;1;MC;;ShareValue[7])"});
  EXPECT_EQ(host.session.ShareValue(7), "a");
}

TEST_F(UseMemoryTableTest, RecNoCountAndTotalInControls) {
  Fill();
  host.controls = {{"E1", ""}, {"E2", ""}, {"E3", ""}};
  // Record numbers count from 1, so key 2 gives "2". The total is 10 + 20 + 30, shown with the one
  // decimal asked for in the sixth argument.
  auto r = host.RunScript({"UseMemoryTable(2;;;2)", "UseMemoryTable(RecNo;;;;;;E1)", "UseMemoryTable(9;;;;;;E2)",
                           "UseMemoryTable(10;;;;JE;1;E3)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.controls["E1"], "2");
  EXPECT_EQ(host.controls["E2"], "3");
  EXPECT_EQ(host.controls["E3"], "60.0");
  // A table that does not exist shows 0 and an empty total.
  r = host.RunScript({"UseMemoryTable(9;;;;;;E2;Nope)", "UseMemoryTable(10;;;;JE;1;E3;Nope)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.controls["E2"], "0");
  EXPECT_EQ(host.controls["E3"], "");
}

// Each line must end its run as failed, with the message at the start of Info.
TEST_F(UseMemoryTableTest, FailureMessages) {
  Fill();
  struct Case {
    const char* line;
    const char* info;  // beginning of the run's Info
  };
  const Case cases[] = {
      {"UseMemoryTable(9;;;;;;Missing)", "没有找到数据存放控件Missing:1"},
      {"UseMemoryTable(RecNo;;;;;;Missing)", "没有找到数据存放控件Missing"},
      {"UseMemoryTable(8;;;;MC,JE;;E1,Missing)", "没有找到数据存放控件E1,Missing"},
      {"UseMemoryTable(6;;;;;;MC=)", "filter condition: expected a field name, a quoted text or a number but "
                                     "found the end of the condition at position 4 Function : UseMemoryTable(6"},
      {"UseMemoryTable(10;;;;MC;;E1)", "'a' is not a valid floating point value"},
      {"UseMemoryTable(4;;;;Nope;1)", "SysMemoryTable: Field 'Nope' not found"},
      {"UseMemoryTable(0;A,A;;;;;;New)", "memory table New was not created: duplicate field name A"},
  };
  // E1 exists, so the third case fails on Missing alone, yet its message repeats the whole control
  // list.
  host.controls = {{"E1", ""}};
  for (const auto& c : cases) {
    auto r = host.RunScript({c.line});
    EXPECT_FALSE(r.Id) << c.line;
    // rfind with start 0 can match only at the beginning, which makes this a prefix test; the
    // interpreter may add text of its own behind the message.
    EXPECT_EQ(r.Info.rfind(c.info, 0), 0u) << c.line << " -> " << r.Info;
  }
  // Re-creating an existing table is no failure: scripts run again when a page opens again.
  auto r = host.RunScript({"UseMemoryTable(0;A;;;;;;T)", "UseMemoryTable(0;A;;;;;;T)"});
  EXPECT_TRUE(r.Id) << r.Info;
}

TEST_F(UseMemoryTableTest, UnknownOperationDoesNothing) {
  Fill();
  // Operation names are matched with their letter case: "recno" is not RecNo, so the missing
  // control E1 goes unnoticed.
  auto r = host.RunScript({"UseMemoryTable(99;;;;;;)", "UseMemoryTable(recno;;;;;;E1)"});
  EXPECT_TRUE(r.Id) << r.Info;
}

TEST_F(UseMemoryTableTest, SetMemoryTableMovesTheCursor) {
  Fill();
  host.controls = {{"E1", ""}};
  // Operation 0 goes to the first record and 1 to the next, so the record shown is the second.
  auto r = host.RunScript({"SetMemoryTable(;0)", "SetMemoryTable(;1)", "UseMemoryTable(8;;;;BH;;E1)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.controls["E1"], "2");
  // The first step reaches record 3 and the second runs past it. The last record stays current,
  // but the table now reports its end.
  r = host.RunScript({"SetMemoryTable(SysMemoryTable;1)", "SetMemoryTable(SysMemoryTable;1)",
                      "UseMemoryTable(8;;;;BH;;E1)"});
  EXPECT_EQ(host.controls["E1"], "3");
  std::string error;
  // The result is an optional, so this needs both a table that was found and a cursor at the end.
  EXPECT_EQ(HostMemoryTableAtEnd(host.tables, "SysMemoryTable", error), true);
  // Operation 2 steps back from record 3, not from a place behind it.
  r = host.RunScript({"SetMemoryTable(;2)", "UseMemoryTable(8;;;;BH;;E1)"});
  EXPECT_EQ(host.controls["E1"], "2");
  // Operation 8 jumps to the record number in the fourth argument. With "x" in its place, record 1
  // is still the one shown.
  r = host.RunScript({"SetMemoryTable(;8;;1)", "UseMemoryTable(8;;;;BH;;E1)"});
  EXPECT_EQ(host.controls["E1"], "1");
  r = host.RunScript({"SetMemoryTable(;8;;x)", "UseMemoryTable(8;;;;BH;;E1)"});
  EXPECT_EQ(host.controls["E1"], "1");
  // A missing table gives an empty optional and a message, so a caller can tell it from a table
  // that is not at its end.
  EXPECT_FALSE(HostMemoryTableAtEnd(host.tables, "Nope", error).has_value());
  EXPECT_EQ(error, "memory table Nope does not exist");
}

TEST_F(UseMemoryTableTest, SetMemoryTableDeletesTables) {
  auto r = host.RunScript({"UseMemoryTable(0;A;;;;;;T)", "SetMemoryTable(T;3)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.tables.ReturnClientDataSet("T"), nullptr);
}

TEST_F(UseMemoryTableTest, GridBindingThroughTheSharedDataSource) {
  // operator[] creates the entry, which is what lets the resolver find the grid.
  host.grids["G1"];
  host.grids["G2"];
  // Operation 4 binds a grid. Both grids hang on one data source, so binding T2 to G2 makes G1
  // show T2 as well.
  auto r = host.RunScript({"UseMemoryTable(0;A;;;;;;T1)", "UseMemoryTable(0;A;;;;;;T2)",
                           "UseMemoryTable(4;;;;A;x;;T2)", "SetMemoryTable(T1;4;G1)",
                           "SetMemoryTable(T2;4;G2)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(host.grids["G1"].shown, "T2:1");
  EXPECT_EQ(host.grids["G2"].shown, "T2:1");
  // Suspended refresh: rows added meanwhile appear on resume.
  r = host.RunScript({"SetMemoryTable(T2;7)", "UseMemoryTable(4;;;;A;y;;T2)"});
  EXPECT_EQ(host.grids["G2"].shown, "T2:1");
  r = host.RunScript({"SetMemoryTable(T2;5)"});
  EXPECT_EQ(host.grids["G2"].shown, "T2:2");
  // Operation 6 takes one grid off the data source and clears it.
  r = host.RunScript({"SetMemoryTable(T2;6;G1)"});
  EXPECT_EQ(host.grids["G1"].shown, "none");
  r = host.RunScript({"SetMemoryTable(T2;4;NoGrid)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "grid control not found: NoGrid:1");
}

// A host without memory tables.
class BareHost : public logic::Host {
 public:
  // The commands are bound but MemoryTables is not overridden, so the call reaches its handler and
  // has to be refused there.
  BareHost() { BindMemoryTableCommands(commands); }
  logic::SessionState& Session() override { return session; }
  const logic::CommandTable& Commands() const override { return commands; }
  logic::SessionState session;
  logic::CommandTable commands;
};

TEST(MemoryTableCommands, HostWithoutMemoryTablesReportsNotAvailable) {
  BareHost host;
  util::TextList page{"<Control_B>", "ExecLogical.SQLString1=UseMemoryTable(1)", "</Control_B>"};
  auto r = logic::ExecLogicalSQLString(host, &page, nullptr, 1, "B", logic::kModeClick);
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, logic::NotAvailableMessage("memory tables") + ":1");
}

TEST(MemoryTableCommands, HostHelpersForTheInterpreter) {
  MemoryTableList tables;
  ASSERT_TRUE(tables.CreateMemoryTable("SysMemoryTable", "Name,Value", ""));
  tables.InsertMemoryTable("SysMemoryTable", "Name,Value", "a,1");
  auto rows = HostReturnMemoryTable(tables, "SysMemoryTable");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->text(), "a,1\r\n");
  EXPECT_EQ(HostReturnMemoryTableFieldList(tables, "SysMemoryTable"), "Name,Value");
  // A missing table gives a null result, distinct from a table without rows.
  EXPECT_FALSE(HostReturnMemoryTable(tables, "Nope"));
}

}  // namespace
}  // namespace torvan::data

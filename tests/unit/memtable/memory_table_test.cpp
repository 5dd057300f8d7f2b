/*
 * Checks the memory tables directly, without the script layer: field specifications, creation,
 * index order, cursor, filter, edits, deletes, totals, and the binding of grids. The fixture holds
 * a session and a table list built on it; locating a record reports through share value 20 of that
 * session. Tests address tables by name, and the methods work on the cursor and the filtered view
 * that earlier calls left, so the order of calls matters. Helper functions for number formatting
 * and SQL text are tested on their own.
 */
#include "data/memtable/memory_table.h"

#include <gtest/gtest.h>

#include "logic/session_state.h"

namespace torvan::data {
namespace {

// The parts of an entry are name, size, visibility, display width and label, separated by colons.
// "BZ:200:0" gives size 200 and hidden, and takes the rest from the defaults: width 20 and no
// label.
TEST(FieldSpecification, EntriesWithTheirDefaults) {
  struct Case {
    const char* spec;
    std::vector<MemoryFieldSpec> expected;
  };
  const Case cases[] = {
      {"BH:20,MC:100:1:30:Title,BZ:200:0",
       {{"BH", 20, true, 20, ""}, {"MC", 100, true, 30, "Title"}, {"BZ", 200, false, 20, ""}}},
      {"A", {{"A", 80, true, 20, ""}}},
      {"A:x:1:y", {{"A", 80, true, 20, ""}}},           // not numbers: the defaults
      {"A::::Label", {{"A", 80, true, 20, "Label"}}},
      {"A,,B", {{"A", 80, true, 20, ""}}},               // the list ends at the first empty entry
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFieldSpecification(c.spec), c.expected) << c.spec;
}

// The list is given the session's address, so session must be declared before tables.
class MemoryTables : public ::testing::Test {
 protected:
  MemoryTables() : tables(&session) {}

  // T with fields BH, MC, JE; index on BH; rows as given (BH, MC, JE).
  void Make(const std::vector<std::array<const char*, 3>>& rows, const char* index = "BH",
            const char* name = "T") {
    // JE has no size and gets the default 80. A failed creation ends only Make, not the test that
    // called it.
    ASSERT_TRUE(tables.CreateMemoryTable(name, "BH:10,MC:20,JE", index));
    // The values are joined with commas, so a cell given here cannot contain one itself. Without
    // an index the rows end up in reverse order, since each insert goes before the current record.
    for (const auto& r : rows)
      tables.InsertMemoryTable(name, "BH,MC,JE", std::string(r[0]) + "," + r[1] + "," + r[2]);
  }
  std::string Rows(const char* name = "T") { return tables.ReturnMemoryTable(name, "*", "|"); }

  logic::SessionState session;
  MemoryTableList tables;
};

TEST_F(MemoryTables, SysMemoryTableExistsAndNamesIgnoreCase) {
  // SysMemoryTable is there without having been created, and with filtering already switched on.
  ASSERT_NE(tables.ReturnClientDataSet("sysmemorytable"), nullptr);
  EXPECT_TRUE(tables.ReturnClientDataSet("SysMemoryTable")->Filtered());
  EXPECT_EQ(tables.ReturnClientDataSet("Nope"), nullptr);
  ASSERT_TRUE(tables.CreateMemoryTable("Orders", "BH", ""));
  EXPECT_EQ(tables.ReturnClientDataSet("ORDERS"), tables.ReturnClientDataSet("orders"));
}

TEST_F(MemoryTables, SysMemoryTableComesFirstEvenWhenFirstUsedAfterOthers) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(tables.Names(), (Names{"SysMemoryTable"}));
  ASSERT_TRUE(tables.CreateMemoryTable("Orders", "BH", ""));
  EXPECT_EQ(tables.Names(), (Names{"SysMemoryTable", "Orders"}));
  MemoryTable* sys = tables.ReturnClientDataSet("SYSMEMORYTABLE");
  ASSERT_NE(sys, nullptr);
  EXPECT_TRUE(sys->Filtered());
  // Until a script defines it, the table exists but has no fields.
  EXPECT_EQ(sys->fieldCount(), 0u);
  EXPECT_EQ(tables.Names(), (Names{"SysMemoryTable", "Orders"}));
  EXPECT_EQ(tables.ReturnClientDataSet("SysMemoryTable"), sys);
  EXPECT_NE(tables.ReturnClientDataSet("Orders"), nullptr);
  // Deleting it only empties it, whether or not it was used before.
  MemoryTableList fresh(&session);
  EXPECT_TRUE(fresh.SetMemoryTable("SysMemoryTable", "Delete"));
  EXPECT_EQ(fresh.Names(), (Names{"SysMemoryTable"}));
}

// Follows the specification into the data set's fields; X, which gives only a name, has size 80
// and width 20.
TEST_F(MemoryTables, CreateAppliesSizesAndDisplayProperties) {
  ASSERT_TRUE(tables.CreateMemoryTable("T", "BH:20,MC:100:1:30:Title,BZ:200:0,X", ""));
  const auto& f = tables.ReturnClientDataSet("T")->fields();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].size, 20);
  EXPECT_EQ(f[1].displayWidth, 30);
  EXPECT_EQ(f[1].displayLabel, "Title");
  EXPECT_FALSE(f[2].visible);
  EXPECT_EQ(f[3].size, 80);
  EXPECT_EQ(f[3].displayWidth, 20);
  EXPECT_EQ(tables.ReturnMemoryTableFieldList("T", ","), "BH,MC,BZ,X");
}

TEST_F(MemoryTables, CreatingAnExistingNameKeepsTheOldTable) {
  Make({{"1", "a", "1"}});
  std::string error;
  // The return value is false, yet the error stays empty. That is how a caller tells an existing
  // table from a failed creation. The lower-case "t" also shows that the clash ignores letter
  // case.
  EXPECT_FALSE(tables.CreateMemoryTable("t", "Other", "", &error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(Rows(), "1|a|1\r\n");
}

TEST_F(MemoryTables, SysMemoryTableIsRedefinedInPlace) {
  ASSERT_TRUE(tables.CreateMemoryTable("SysMemoryTable", "A", ""));
  tables.InsertMemoryTable("SysMemoryTable", "A", "x");
  tables.SelectMemoryTable("SysMemoryTable", "A='x'");
  // For this table a second creation is not refused: rows, fields and filter text of the first
  // definition are dropped, while filtering stays switched on.
  ASSERT_TRUE(tables.CreateMemoryTable("SysMemoryTable", "B,C", "C"));
  auto* t = tables.ReturnClientDataSet("SysMemoryTable");
  EXPECT_EQ(t->storedCount(), 0u);
  EXPECT_EQ(tables.ReturnMemoryTableFieldList("SysMemoryTable", ","), "B,C");
  EXPECT_TRUE(t->Filtered());
  EXPECT_EQ(t->FilterText(), "");
}

TEST_F(MemoryTables, FailedCreationsLeaveNoTable) {
  // No fields, a duplicate name, an index on an unknown field, an empty field name, and size 0.
  // Each must give an error text and leave nothing registered under the name.
  const char* bad[][2] = {{"", ""}, {"A,A", ""}, {"A", "Nope"}, {":20", ""}, {"A:0", ""}};
  for (const auto& b : bad) {
    std::string error;
    EXPECT_FALSE(tables.CreateMemoryTable("New", b[0], b[1], &error)) << b[0];
    EXPECT_FALSE(error.empty()) << b[0];
    EXPECT_EQ(tables.ReturnClientDataSet("New"), nullptr) << b[0];
  }
  // Only SysMemoryTable is left.
  EXPECT_EQ(tables.Names().size(), 1u);
}

TEST_F(MemoryTables, IndexOrdersAndLocateFindsTheFirstIndexField) {
  Make({{"3", "c", "1"}, {"1", "a", "2"}, {"2", "b", "3"}});
  EXPECT_EQ(Rows(), "1|a|2\r\n2|b|3\r\n3|c|1\r\n");
  // The key is looked up in the first field of the index. The record found becomes current, so the
  // next call reads b and 3 from it.
  EXPECT_TRUE(tables.LocalMemoryTable("T", "2"));
  EXPECT_EQ(session.ShareValue(20), "1");
  EXPECT_EQ(tables.ReturnMemoryTableARecord("T", "MC,JE", ";"), "b;3");
  // A failed locate writes "0" and leaves the cursor where it was.
  const auto recNo = tables.ReturnClientDataSet("T")->recNo();
  EXPECT_FALSE(tables.LocalMemoryTable("T", "9"));
  EXPECT_EQ(session.ShareValue(20), "0");
  EXPECT_EQ(tables.ReturnClientDataSet("T")->recNo(), recNo);
  // Edits of the index field re-sort.
  tables.EditMemoryTable_Raw("T", "BH", "9");
  EXPECT_EQ(Rows(), "1|a|2\r\n3|c|1\r\n9|b|3\r\n");
}

TEST_F(MemoryTables, LocateWithoutIndexLooksInTheFirstField) {
  Make({{"x", "a", "1"}, {"y", "b", "2"}}, "");
  // The first field here is BH, which holds "y" in the second row given.
  EXPECT_TRUE(tables.LocalMemoryTable("T", "y"));
  EXPECT_EQ(tables.ReturnMemoryTableARecord("T", "MC", ","), "b");
}

TEST_F(MemoryTables, MissingTablesDoNothing) {
  // A table that does not exist leaves share value 20 untouched, while a failed search in an
  // existing table writes "0".
  session.SetShareValue(20, "keep");
  EXPECT_FALSE(tables.LocalMemoryTable("Nope", "1"));
  EXPECT_EQ(session.ShareValue(20), "keep");
  tables.InsertMemoryTable("Nope", "A", "1");
  tables.DeleteMemoryTable("Nope", 1);
  EXPECT_EQ(tables.ReturnMemoryTable("Nope", "*", ","), "");
  EXPECT_EQ(tables.ReturnMemoryTableAColSum("Nope", "A", ""), "");
  EXPECT_FALSE(tables.SetMemoryTable("Nope", "Delete"));
}

TEST_F(MemoryTables, InsertGoesBeforeTheCurrentRecord) {
  Make({{"a", "", ""}, {"b", "", ""}}, "");
  // After two inserts at the cursor the second stands before the first.
  EXPECT_EQ(tables.ReturnMemoryTable("T", "BH", ","), "b\r\na\r\n");
}

TEST_F(MemoryTables, EditPairsFieldsAndValuesByPosition) {
  Make({{"1", "a", "1"}});
  tables.EditMemoryTable_Raw("T", "MC,JE", "x");  // a missing value is empty text
  EXPECT_EQ(Rows(), "1|x|\r\n");
  // A failed edit changes nothing, not even the fields before the bad one.
  EXPECT_THROW(tables.EditMemoryTable_Raw("T", "MC,Nope", "changed,1"), DatasetError);
  EXPECT_EQ(Rows(), "1|x|\r\n");
  EXPECT_THROW(tables.EditMemoryTable_Col("T", "MC,Nope", "changed,1"), DatasetError);
  EXPECT_EQ(Rows(), "1|x|\r\n");
  // On an empty view an edit normally inserts a record, so a failing one must not leave an empty
  // record behind.
  tables.EmptyMemoryTable("T");
  EXPECT_THROW(tables.EditMemoryTable_Raw("T", "MC,Nope", "changed,1"), DatasetError);
  EXPECT_EQ(Rows(), "");
}

TEST_F(MemoryTables, ValuesAreCutToTheFieldSize) {
  ASSERT_TRUE(tables.CreateMemoryTable("T", "A:3", ""));
  tables.InsertMemoryTable("T", "A", "abcdef");
  // The size counts characters, not bytes: four Chinese characters are cut to three, and none is
  // split.
  tables.InsertMemoryTable("T", "A", "苹果香蕉");
  EXPECT_EQ(tables.ReturnMemoryTable("T", "A", ","), "苹果香\r\nabc\r\n");
}

TEST_F(MemoryTables, EditOfAnEmptyViewInsertsARecord) {
  ASSERT_TRUE(tables.CreateMemoryTable("T", "A,B", ""));
  // There is no current record to edit, so one is added instead of raising an error.
  tables.EditMemoryTable_Raw("T", "A,B", "1,2");
  EXPECT_EQ(tables.ReturnMemoryTable("T", "*", ","), "1,2\r\n");
}

TEST_F(MemoryTables, BulkEditWithDoubledCommaEscape) {
  Make({{"1", "", ""}, {"2", "", ""}});
  // The doubled comma stands for one comma inside a value: "a,,b,c" gives MC "a,b" and JE "c", in
  // both rows.
  tables.EditMemoryTable_Col("T", "MC,JE", "a,,b,c");
  EXPECT_EQ(Rows(), "1|a,b|c\r\n2|a,b|c\r\n");
  tables.EditMemoryTable_Raw("T", "MC,JE", "a,,b,c");  // no escape here
  // Split at each comma, the second piece is empty and goes to JE; the pieces left over are
  // ignored.
  EXPECT_EQ(tables.ReturnMemoryTableARecord("T", "MC,JE", "|"), "a|");
}

TEST_F(MemoryTables, RowsAsTextKeepDefinitionOrderAndTestTextually) {
  ASSERT_TRUE(tables.CreateMemoryTable("T", "BH,MC,ID,PID", ""));
  tables.InsertMemoryTable("T", "BH,MC,ID,PID", "1,a,i,p");
  // The list only chooses fields; output follows the definition, so BH comes before MC.
  EXPECT_EQ(tables.ReturnMemoryTable("T", "MC,BH", ","), "1,a\r\n");
  EXPECT_EQ(tables.ReturnMemoryTable("T", "PID", ","), "i,p\r\n");  // ID is found inside PID,
  // With no field chosen, each record still gives its line break, so one record is an empty line
  // and not an empty result.
  EXPECT_EQ(tables.ReturnMemoryTable("T", "Nothing", ","), "\r\n");
  tables.EmptyMemoryTable("T");
  EXPECT_EQ(tables.ReturnMemoryTable("T", "*", ","), "");
}

TEST_F(MemoryTables, ColumnTotals) {
  Make({{"1", "", "1.25"}, {"2", "", "2"}});
  struct Case {
    const char* decimals;
    const char* expected;
  };
  // 1.25 + 2 = 3.25. One decimal gives 3.3 because a half is rounded away from zero. "x" is not a
  // number and gives the same result as an empty argument.
  for (const Case& c : {Case{"", "3.25"}, Case{"0", "3"}, Case{"x", "3.25"}, Case{"4", "3.2500"},
                        Case{"1", "3.3"}})
    EXPECT_EQ(tables.ReturnMemoryTableAColSum("T", "JE", c.decimals), c.expected) << c.decimals;
  tables.InsertMemoryTable("T", "BH,JE", "3,abc");
  EXPECT_THROW(tables.ReturnMemoryTableAColSum("T", "JE", ""), DatasetError);
  // Empty text is no zero: the total fails on it just as it does on "abc".
  tables.EditMemoryTable_Raw("T", "JE", "");
  EXPECT_THROW(tables.ReturnMemoryTableAColSum("T", "JE", ""), DatasetError);
  EXPECT_THROW(tables.ReturnMemoryTableAColSum("T", "Nope", ""), DatasetError);
}

TEST(FormatFixed, RoundsHalfAwayAndDropsTheSignOfZero) {
  struct Case {
    double v;
    int d;
    const char* expected;
  };
  // The double nearest to 1.005 lies slightly below it, so plain printf rounding would give 1.00;
  // the expected 1.01 needs rounding on the decimal digits as written. 99.995 is the same case
  // with a carry into a new digit. 1e20 does not fit a 64-bit integer, and a negative number of
  // decimals counts as 0.
  for (const Case& c : {Case{3.25, 2, "3.25"}, Case{2.5, 0, "3"}, Case{-2.5, 0, "-3"}, Case{1.005, 2, "1.01"},
                        Case{-0.001, 2, "0.00"}, Case{99.995, 2, "100.00"}, Case{0, 2, "0.00"},
                        Case{1234567.891, 1, "1234567.9"}, Case{1e20, 0, "100000000000000000000"},
                        Case{0.000123, 5, "0.00012"}, Case{-7, -3, "-7"}})
    EXPECT_EQ(FormatFixed(c.v, c.d), c.expected) << c.v << " " << c.d;
}

TEST_F(MemoryTables, FilterLimitsCountNavigationSumsEditsAndDeletes) {
  Make({{"1", "a", "10"}, {"2", "b", "20"}, {"3", "a", "30"}, {"4", "c", "40"}});
  auto* t = tables.ReturnClientDataSet("T");
  tables.SelectMemoryTable("T", "MC='a'");
  EXPECT_EQ(t->recordCount(), 2u);
  // Only rows 1 and 3 are in view: 10 + 30 = 40.
  EXPECT_EQ(tables.ReturnMemoryTableAColSum("T", "JE", "0"), "40");
  t->first();
  EXPECT_EQ(t->text("BH"), "1");
  // Row 2 is skipped because moving the cursor follows the view.
  t->next();
  EXPECT_EQ(t->text("BH"), "3");
  t->next();
  EXPECT_TRUE(t->eof());
  // The locate sees only the view.
  EXPECT_FALSE(tables.LocalMemoryTable("T", "2"));
  // The bulk edit changes only matching records, even when the edit makes them leave the view.
  tables.EditMemoryTable_Col("T", "MC", "z");
  EXPECT_EQ(t->recordCount(), 0u);
  tables.SelectMemoryTable("T", "");
  EXPECT_EQ(Rows(), "1|z|10\r\n2|b|20\r\n3|z|30\r\n4|c|40\r\n");
  // The bulk delete removes only the view.
  tables.SelectMemoryTable("T", "JE >= 20 and JE < 40");
  // The range selects the rows with JE 20 and 30; the 1 asks for the whole view to be deleted.
  tables.DeleteMemoryTable("T", 1);
  tables.SelectMemoryTable("T", "");
  EXPECT_EQ(Rows(), "1|z|10\r\n4|c|40\r\n");
  // An insert into a filtered view keeps its values in the new record.
  tables.SelectMemoryTable("T", "MC='c'");
  // The new record does not match MC='c' and is out of view at once. Its values must still land in
  // it, and not in record 4, which is the one visible.
  tables.InsertMemoryTable("T", "BH,MC,JE", "5,q,50");
  EXPECT_EQ(Rows(), "4|c|40\r\n");
  tables.SelectMemoryTable("T", "");
  EXPECT_EQ(Rows(), "1|z|10\r\n4|c|40\r\n5|q|50\r\n");
}

TEST_F(MemoryTables, ABadFilterRaisesAndKeepsTheOldOne) {
  Make({{"1", "a", "10"}, {"2", "b", "20"}});
  tables.SelectMemoryTable("T", "MC='a'");
  // The new condition is parsed before the old one is replaced, so an error leaves both the text
  // and the visible rows as they were.
  EXPECT_THROW(tables.SelectMemoryTable("T", "MC="), FilterError);
  EXPECT_THROW(tables.SelectMemoryTable("T", "Nope='a'"), FilterError);
  EXPECT_EQ(tables.ReturnClientDataSet("T")->FilterText(), "MC='a'");
  EXPECT_EQ(tables.ReturnClientDataSet("T")->recordCount(), 1u);
}

TEST_F(MemoryTables, DeleteCurrentAndEmptyViewFailure) {
  Make({{"1", "", ""}, {"2", "", ""}});
  ASSERT_TRUE(tables.LocalMemoryTable("T", "1"));
  // 0 deletes only the current record, 1 deletes the records in view.
  tables.DeleteMemoryTable("T", 0);
  EXPECT_EQ(tables.ReturnMemoryTable("T", "BH", ","), "2\r\n");
  tables.DeleteMemoryTable("T", 1);
  // Deleting the current record needs one to exist, so an empty view is an error here, while the
  // bulk form accepts it.
  EXPECT_THROW(tables.DeleteMemoryTable("T", 0), DatasetError);
  tables.DeleteMemoryTable("T", 1);  // nothing left: nothing to do
}

TEST_F(MemoryTables, DeleteFreesTablesButSysMemoryTableStays) {
  Make({{"1", "", ""}});
  EXPECT_TRUE(tables.SetMemoryTable("T", "Delete"));
  EXPECT_EQ(tables.ReturnClientDataSet("T"), nullptr);
  EXPECT_TRUE(tables.SetMemoryTable("SysMemoryTable", "Other"));
  ASSERT_TRUE(tables.CreateMemoryTable("SysMemoryTable", "A", ""));
  // Delete frees an ordinary table, but this one is only stripped of its fields and can be defined
  // again right after.
  EXPECT_TRUE(tables.SetMemoryTable("SysMemoryTable", "Delete"));
  ASSERT_NE(tables.ReturnClientDataSet("SysMemoryTable"), nullptr);
  EXPECT_EQ(tables.ReturnClientDataSet("SysMemoryTable")->fieldCount(), 0u);
  EXPECT_TRUE(tables.CreateMemoryTable("SysMemoryTable", "B", ""));
}

TEST(CopyText, LoneQuotesDoubledPairsKept) {
  // Quotes are taken in pairs from the left: a pair stays, and a single one left over is doubled.
  // Three quotes are one pair and one lone quote, so they become four.
  EXPECT_EQ(DoubleLoneQuotes("O'Brien"), "O''Brien");
  EXPECT_EQ(DoubleLoneQuotes("O''Brien"), "O''Brien");
  EXPECT_EQ(DoubleLoneQuotes("'''"), "''''");
  EXPECT_EQ(DoubleLoneQuotes("'"), "''");
  EXPECT_EQ(DoubleLoneQuotes("x');drop table t;--"), "x'');drop table t;--");
  // An optional sign, digits and at most one point, with at least one digit somewhere. Exponents,
  // blanks and commas are refused, although other parsers may take them as numbers.
  for (const char* ok : {"1", "-1", "+2.5", "3.", ".5", "007"}) EXPECT_TRUE(IsPlainNumber(ok)) << ok;
  for (const char* bad : {"", "-", ".", "1.2.3", "1e5", " 1", "1,5", "abc", "1 or 1=1"})
    EXPECT_FALSE(IsPlainNumber(bad)) << bad;
}

// A grid that records what it was shown.
struct RecordingView : MemoryTableView {
  // Keeps the full history, so a test can also check that nothing new was shown.
  std::vector<std::string> shown;
  void ShowDataSet(const Dataset* ds) override {
    shown.push_back(ds ? ds->name() + ":" + std::to_string(ds->recordCount()) : "none");
  }
};

TEST_F(MemoryTables, GridsShareOneDataSourceAndRefreshCanBeSuspended) {
  RecordingView g1, g2;
  // Finds the two local views by name, on page 1 only.
  tables.SetGridViewResolver([&](int page, std::string_view name) -> MemoryTableView* {
    if (page != 1) return nullptr;
    return name == "G1" ? &g1 : name == "G2" ? &g2 : nullptr;
  });
  Make({{"1", "", ""}}, "BH", "A");
  Make({{"1", "", ""}, {"2", "", ""}}, "BH", "B");
  tables.BindGrid(1, "G1", "A");
  tables.BindGrid(1, "G2", "B");
  // Binding the second table re-points the first grid too.
  EXPECT_EQ(g1.shown.back(), "B:2");
  EXPECT_EQ(g2.shown.back(), "B:2");
  EXPECT_EQ(tables.SharedDataSource().dataSet, tables.ReturnClientDataSet("B"));

  auto* b = tables.ReturnClientDataSet("B");
  // While controls are disabled the insert is stored, but RefreshGrids passes this table over.
  b->DisableControls();
  tables.InsertMemoryTable("B", "BH", "3");
  tables.RefreshGrids();
  EXPECT_EQ(g2.shown.back(), "B:2");  // suspended
  b->EnableControls();
  tables.RefreshGrids();
  EXPECT_EQ(g2.shown.back(), "B:3");
  // The number of calls is kept to show that a refresh without a change does not draw the grid
  // again.
  const auto before = g2.shown.size();
  tables.RefreshGrids();
  EXPECT_EQ(g2.shown.size(), before);  // nothing changed since

  tables.UnbindGrid(1, "G1");
  EXPECT_EQ(g1.shown.back(), "none");
  // G2 is still bound, which the deletion below relies on.
  EXPECT_EQ(tables.BoundGridCount(), 1u);
  // Deleting the bound table leaves the grids without data instead of a dangling table.
  tables.SetMemoryTable("B", "Delete");
  EXPECT_EQ(g2.shown.back(), "none");
  EXPECT_EQ(tables.SharedDataSource().dataSet, nullptr);
}

}  // namespace
}  // namespace torvan::data

/*
 * Checks the ordered table that maps the start of a script line to its command row. A new table
 * has rows without handlers; Bind attaches them by prefix, and the shared table already has the
 * logic ones.
 */
#include "logic/command_table.h"

#include <gtest/gtest.h>

#include "logic/run.h"

namespace torvan::logic {
namespace {

TEST(CommandTable, OrderAndPrefixes) {
  CommandTable t;
  ASSERT_EQ(t.Rows().size(), 92u);
  EXPECT_EQ(t.Rows()[0].prefix, "ClearControl");
  EXPECT_EQ(t.Rows()[8].prefix, "SetPageCaption");
  EXPECT_EQ(t.Rows()[9].prefix, "EnabledButton(");
  EXPECT_EQ(t.Rows()[90].prefix, "GoToLogical(");
  EXPECT_EQ(t.Rows()[91].prefix, "CreateReport(");
  for (const CommandRow& row : t.Rows()) {
    // Comparing addresses proves that no other row's prefix captures this row's text.
    EXPECT_EQ(t.Find(std::string(row.prefix) + "x)"), &row) << row.prefix;
    EXPECT_EQ(row.handler, nullptr);
  }
  EXPECT_EQ(t.Find(" GoToLogical(1)"), nullptr);
  EXPECT_EQ(t.Find("GoToLogical"), nullptr);
  EXPECT_EQ(t.Find("gotological(1)"), nullptr);
  // This prefix has no "(", so any text that begins with it matches.
  EXPECT_EQ(t.Find("CalculatedAnything"), &t.Row(Command::Calculated));
  EXPECT_TRUE(t.Bind("GoToLogical(", [](logic::Run&, std::string_view) {}));
  // Bind wants the full prefix, "(" included.
  EXPECT_FALSE(t.Bind("GoToLogical", [](logic::Run&, std::string_view) {}));
  EXPECT_NE(t.Row(Command::GoToLogical).handler, nullptr);
}

TEST(CommandTable, TheSharedTableHasTheLogicRows) {
  const CommandTable& t = SharedCommandTable();
  EXPECT_NE(t.Row(Command::GoToLogical).handler, nullptr);
  EXPECT_NE(t.Row(Command::UseShareList).handler, nullptr);
  EXPECT_EQ(t.Row(Command::OpenZUVPage).handler, nullptr);
}

}  // namespace
}  // namespace torvan::logic

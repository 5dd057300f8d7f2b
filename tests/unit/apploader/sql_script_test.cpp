/*
 * Pins down how SQL script text is cut into statements and read: what a CREATE TABLE declares,
 * which table an INSERT fills, how text is quoted and how line breaks are normalised. The tests
 * pass literal strings straight to the functions and compare results, so they need no database and
 * share no state.
 */
#include "apploader/sql_script.h"

#include <gtest/gtest.h>

namespace torvan::apploader {
namespace {

TEST(SplitSqlStatements, SplitsOnlyAtSemicolonsOutsideLiteralsNamesAndComments) {
  struct Case {
    const char* script;
    std::vector<std::string> statements;
  } cases[] = {
      {"a; b;", {"a", "b"}},
      {"a;\n\n;  ;b", {"a", "b"}},
      {"INSERT INTO T VALUES (N'x;y', 'it''s; ok')", {"INSERT INTO T VALUES (N'x;y', 'it''s; ok')"}},
      {"SELECT [a;b], \"c;d\" FROM T; x", {"SELECT [a;b], \"c;d\" FROM T", "x"}},
      {"-- note; here\nCREATE TABLE T (a int); -- tail", {"CREATE TABLE T (a int)"}},
      {"a /* x; y */ b; c", {"a   b", "c"}},
      {"INSERT INTO T VALUES ('a--b')", {"INSERT INTO T VALUES ('a--b')"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSqlStatements(c.script), c.statements) << c.script;
}

TEST(ParseCreateTable, ReadsColumnsTypesAndNullability) {
  auto t = ParseCreateTable(
      "create table [dbo].[Goods] (\r\n  TORVANBH int IDENTITY(1,1),\r\n  Name nvarchar(50) null,\r\n"
      "  Price decimal(10, 2) NOT NULL default 0,\r\n  [Note] ntext,\r\n  PRIMARY KEY (TORVANBH),\r\n"
      "  CONSTRAINT c1 UNIQUE (Name))");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "Goods");
  // Neither the comma inside decimal(10, 2) nor the two table constraints may add a column.
  ASSERT_EQ(t->columns.size(), 4u);
  EXPECT_EQ(t->columns[0].type, "int");
  // Neither TORVANBH nor Note states its nullability, yet the identity key reads as not null and
  // Note as nullable.
  EXPECT_FALSE(t->columns[0].nullable);
  EXPECT_EQ(t->columns[2].type, "decimal(10, 2)");
  EXPECT_FALSE(t->columns[2].nullable);
  EXPECT_EQ(t->columns[3].name, "Note");
  EXPECT_TRUE(t->columns[3].nullable);
  EXPECT_EQ(TableDefinitionText(*t),
            "TORVANBH--int--not null--0\r\nName--nvarchar(50)--null--0\r\n"
            "Price--decimal(10, 2)--not null--0\r\nNote--ntext--null--0");
}

TEST(ParseCreateTable, IgnoresOtherStatements) {
  EXPECT_FALSE(ParseCreateTable("CREATE INDEX i ON T(a)"));
  EXPECT_FALSE(ParseCreateTable("INSERT INTO T VALUES (1)"));
  // Keywords match as whole words: TABLES is not TABLE.
  EXPECT_FALSE(ParseCreateTable("CREATE TABLES x (a int)"));
}

TEST(InsertTarget, NamesTheTableOfAnInsert) {
  EXPECT_EQ(InsertTarget("INSERT INTO Products (Code) VALUES (N'a')"), "Products");
  EXPECT_EQ(InsertTarget("insert [Order Lines] values (1)"), "Order Lines");
  EXPECT_EQ(InsertTarget("UPDATE Products SET a=1"), "");
  EXPECT_EQ(InsertTarget("INSERTED INTO x"), "");
}

TEST(SqlText, DoublesSingleQuotes) {
  EXPECT_EQ(SqlText("O'Brien ''x"), "N'O''Brien ''''x'");
  EXPECT_EQ(SqlText(""), "N''");
}

TEST(NormalizeLineBreaks, MakesEveryLineBreakCrLf) {
  // The literal is split after \xBF because a hex escape would otherwise swallow the following a.
  EXPECT_EQ(NormalizeLineBreaks("\xEF\xBB\xBF" "a\nb\r\nc\rd\n"), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(NormalizeLineBreaks("\r\n\r\n"), "\r\n\r\n");
}

}  // namespace
}  // namespace torvan::apploader

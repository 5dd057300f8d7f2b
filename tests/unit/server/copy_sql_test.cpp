/*
 * Compares the SQL text built for copying an application with exact expected strings, line breaks
 * included, without a database. Quoting of values and keys is checked first, then the CREATE TABLE
 * statement made from a text definition, then the rule for identifiers. BuildCreateTable yields
 * either a statement or an error, and accepted and refused definitions have a test each.
 */
#include "server/app_copy/copy_sql.h"

#include <gtest/gtest.h>

namespace torvan::server {
namespace {

TEST(DoubleCopyQuotes, QuotesDoubleAndTheFieldSeparatorIsDefused) {
  struct Case {
    std::string in, out;
  };
  // Quotes are doubled one by one with no regard to existing pairs, so '' becomes ''''. The
  // separator <p> turns into <P>, which a split at <p> no longer matches.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"O'Brien", "O''Brien"},
      {"''", "''''"},
      {"O'Brien and ''", "O''Brien and ''''"},
      {"'''", "''''''"},
      {"a<p>b<p>", "a<P>b<P>"},
      {"<S> stays", "<S> stays"},
      {"'<p>'", "''<P>''"},
      {"x');DROP TABLE T;--", "x'');DROP TABLE T;--"},
  };
  for (const auto& c : cases) EXPECT_EQ(DoubleCopyQuotes(c.in), c.out) << c.in;
}

TEST(QuotedKey, DoublesQuotesOnly) {
  EXPECT_EQ(QuotedKey("Main"), "'Main'");
  // Unlike DoubleCopyQuotes, this keeps <p> unchanged and adds the outer quotes itself.
  EXPECT_EQ(QuotedKey("O'Brien<p>"), "'O''Brien<p>'");
}

TEST(BuildCreateTable, BuildsTheSystemColumnsAndOneLinePerField) {
  struct Case {
    std::string name, definition, sql;
  };
  // These two columns come first in each table, even when the definition is empty.
  const std::string head = "(\r\nTORVANBH int IDENTITY(1,1),\r\nTORVANRQ date null default getdate()";
  // A definition line is name--type--default, split at the first two separators, so a--b survives
  // as a default. The default null adds no DEFAULT, getdate() stays bare and other values are
  // quoted, so 0 gives '0'. The type image becomes nvarchar(200), while image1 becomes image.
  const Case cases[] = {
      {"Customer", "Name--nvarchar(50)--null\r\nPhoto--image--null",
       "CREATE TABLE Customer" + head + ",\r\nName nvarchar(50) null,\r\nPhoto nvarchar(200) null)"},
      {"T", "Pic--image1--null\nAt--datetime--getdate()\nN--int--0\n\n",
       "CREATE TABLE T" + head +
           ",\r\nPic image null,\r\nAt datetime null DEFAULT getdate(),\r\nN int null DEFAULT '0')"},
      {"T", "Who--nvarchar(max)--O'Brien", "CREATE TABLE T" + head + ",\r\nWho nvarchar(max) null DEFAULT 'O''Brien')"},
      {"T", "P--decimal(18,2)--a--b", "CREATE TABLE T" + head + ",\r\nP decimal(18,2) null DEFAULT 'a--b')"},
      {"客户", "名称--nvarchar(20)--null", "CREATE TABLE 客户" + head + ",\r\n名称 nvarchar(20) null)"},
      {"Empty", "", "CREATE TABLE Empty" + head + ")"},
  };
  for (const auto& c : cases) {
    auto r = BuildCreateTable(c.name, c.definition);
    ASSERT_TRUE(r.ok()) << c.definition << ": " << r.error();
    EXPECT_EQ(*r, c.sql);
  }
}

TEST(BuildCreateTable, RefusesAnythingThatWouldBeMoreThanNamesTypesAndValues) {
  struct Case {
    std::string name, definition;
  };
  // A line needs all three parts, and a type may carry only numbers in its brackets. A default
  // that contains getdate() but is more than that call is refused, not quoted.
  const Case cases[] = {
      {"T;DROP TABLE X", "A--int--null"},
      {"1T", "A--int--null"},
      {"", "A--int--null"},
      {"T", "A B--int--null"},
      {"T", "A--int"},
      {"T", "A--int primary key--null"},
      {"T", "A--nvarchar(50) null);DROP TABLE X;--"},
      {"T", "A--nvarchar(5,)--null"},
      {"T", "A--nvarchar(a)--null"},
      {"T", "A--date--getdate());DROP TABLE X;--"},
      {"T", "A--date--1 + getdate()"},
      {"T", "A)--int--null"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(BuildCreateTable(c.name, c.definition).ok()) << c.name << " | " << c.definition;
  }
}

TEST(IsSqlIdentifier, LettersDigitsAndUnderscore) {
  for (const char* ok : {"A", "_a1", "Table_2", "数据"}) EXPECT_TRUE(IsSqlIdentifier(ok)) << ok;
  for (const char* bad : {"", "1a", "a b", "a-b", "a.b", "[a]", "a'", "a;", "a\n"})
    EXPECT_FALSE(IsSqlIdentifier(bad)) << bad;
  // SQL Server allows 128 characters in a regular identifier, so 129 is one too many.
  EXPECT_FALSE(IsSqlIdentifier(std::string(129, 'a')));
}

}  // namespace
}  // namespace torvan::server

/*
 * Checks the rewriting of T-SQL style statements into SQLite's dialect from two sides. A table of
 * pairs pins the exact text TranslateSql returns, and a second test feeds translated statements to
 * an in-memory SQLite database. The last test covers QuoteIdentifier, which turns a bare or
 * bracketed name into a double-quoted one.
 */
#include "dataserver/sql_translate.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace torvan::dataserver {
namespace {

TEST(SqlTranslate, Idioms) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The comparison is exact, so the pairs also fix spacing and letter case. TOP 5 moves to the end
  // as LIMIT 5, but inside a subquery it stops before the closing parenthesis, and it goes before
  // a final semicolon. Quoted strings and -- comments come back unchanged, and image becomes BLOB
  // as a type but stays as it is when it names a column.
  const Case cases[] = {
      {"select top 5 * from T order by A", "select * from T order by A LIMIT 5"},
      {"SELECT DISTINCT TOP (2) A FROM T;", "SELECT DISTINCT A FROM T LIMIT 2;"},
      {"select * from T where A in (select top 1 B from U order by B) and C=1",
       "select * from T where A in (select B from U order by B LIMIT 1) and C=1"},
      {"select top 1 count(*) from T", "select count(*) from T LIMIT 1"},
      {"select [Name], [my col] from [T]", "select \"Name\", \"my col\" from \"T\""},
      {"insert into T values (N'张三', n'x', 'N''y')", "insert into T values ('张三', 'x', 'N''y')"},
      {"select getdate(), isnull(A,0), len(B) from T with (nolock)",
       "select (strftime('%Y-%m-%d %H:%M:%f','now','localtime')), ifnull(A,0), length(B) from T "},
      {"select 'top 5 [x] getdate()' from T -- top 3 [y]", "select 'top 5 [x] getdate()' from T -- top 3 [y]"},
      {"CREATE TABLE T(TORVANBH int IDENTITY(1,1),\nName nvarchar(50) null)",
       "CREATE TABLE T(TORVANBH INTEGER PRIMARY KEY AUTOINCREMENT,\nName nvarchar(50) COLLATE NOCASE null)"},
      {"create table T (ID int identity(1,1) not null primary key, P image null, Q varbinary(max))",
       "create table T (ID INTEGER PRIMARY KEY AUTOINCREMENT, P BLOB null, Q BLOB)"},
      {"create table T (image nvarchar(max))", "create table T (image nvarchar COLLATE NOCASE)"},
      {"alter table T add C varchar(9) collate BINARY", "alter table T add C varchar(9) collate BINARY"},
      {"create table U as select cast(a as varchar(5)) b from T", "create table U as select cast(a as varchar(5)) b from T"},
      {"select @@IDENTITY", "select last_insert_rowid()"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the input is streamed to tell which pair
  // failed.
  for (const auto& c : cases) EXPECT_EQ(TranslateSql(c.in), c.out) << c.in;
}

// The translations must be SQL that SQLite accepts, not only the texts above.
TEST(SqlTranslate, ResultsRunOnSqlite) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // The order matters: the first statement creates T, which the others fill, read or alter.
  const char* stmts[] = {
      ("CREATE TABLE T(TORVANBH int IDENTITY(1,1),\r\nTORVANRQ date null default getdate(),\r\n"
       "[Name] nvarchar(50) null DEFAULT 'x',\r\nPhoto image null,\r\nBig nvarchar(max) null)"),
      "insert into T(Name) values (N'a')",
      "insert into [T]([Name]) values ('b')",
      "select top 1 Name from T with (nolock) where TORVANRQ <= getdate() order by TORVANBH desc",
      "select * from T where TORVANBH in (select top 1 TORVANBH from T)",
      "alter table T add Extra nvarchar(20) null",
  };
  for (const char* s : stmts) {
    std::string sql = TranslateSql(s);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    // err stays null when the statement succeeds, and sqlite3_free accepts null.
    sqlite3_free(err);
  }
  sqlite3_close(db);
}

TEST(SqlTranslate, QuoteIdentifierDoublesQuotes) {
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  // Square brackets are taken off before the quotes go on.
  EXPECT_EQ(QuoteIdentifier("[Photo]"), "\"Photo\"");
}

}  // namespace
}  // namespace torvan::dataserver

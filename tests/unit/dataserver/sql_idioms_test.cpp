// The MSSQL idioms translated and run on a real database, SQLite or (in the PostgreSQL variant)
// PostgreSQL: the answers must be MSSQL's.

#include <gtest/gtest.h>

#include <string>

#include "dataserver/sql_translate.h"
#include "unit/dataserver/test_backend.h"

namespace torvan::dataserver {
namespace {

class SqlIdioms : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = backend_.open(16);
    ASSERT_TRUE(db_);
    exec("CREATE TABLE T(ID int IDENTITY(1,1), Name nvarchar(20) null, N int null, D datetime null)");
    for (int i = 0; i < 10; ++i)
      exec("insert into T(Name, N, D) values (N'" + std::string(1, static_cast<char>('a' + i)) + "', " +
           std::to_string(i + 1) + ", '2026-01-31 10:30:00')");
  }

  void exec(const std::string& mssql) {
    auto st = db_->exec(mssql, Statements::Many);
    ASSERT_TRUE(st.ok()) << mssql << ": " << st.error;
  }
  // The rows of the query as lines, fields joined by "|", or "error: …".
  std::string run(const std::string& mssql) {
    std::string out = testing::TestBackend::Text(*db_, mssql, "|");
    for (auto at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) out.replace(at, 2, "\n");
    return out;
  }
  std::string translated(const std::string& mssql) const {
    return TranslateSql(mssql, backend_.postgres() ? Dialect::Postgres : Dialect::Sqlite);
  }

  testing::TestBackend backend_;
  std::unique_ptr<Database> db_;
};

TEST_F(SqlIdioms, AnswerAsMssqlDoes) {
  struct Case {
    const char* mssql;
    const char* answer;
  };
  const Case cases[] = {
      // + joins texts when an operand is a text; numbers still add up.
      {"select 'x' + Name + 'y' from T where ID = 1", "xay"},
      {"select Name + '-' + convert(varchar(10), N) from T where ID = 2", "b-2"},
      {"select Name + ' ' + cast(N as varchar(5)) from T where ID = 1", "a 1"},
      {"select ('<' + Name) + '>' from T where ID = 3", "<c>"},
      {"select isnull(null, 'z') + 'w'", "zw"},
      {"select N + 1 from T where ID = 3", "4"},
      {"select convert(int, '42') + 1", "43"},
      {"select 1 + +2", "3"},
      {"select Name from T where 'x' + Name = 'xd'", "d"},
      // TOP n PERCENT rounds the row count up.
      {"select top 30 percent ID from T order by ID", "1\n2\n3"},
      {"select top 25 percent ID from T order by ID desc", "10\n9\n8"},
      {"select top (50) percent Name from T where N > 6 order by N", "g\nh"},
      {"select distinct top 10 percent N from T order by N", "1"},
      {"select count(*) from (select top 20 percent ID from T order by ID) x", "2"},
      // CONVERT with lengths and date styles.
      {"select convert(varchar(10), D, 120) from T where ID = 1", "2026-01-31"},
      {"select convert(varchar, D, 112) from T where ID = 1", "20260131"},
      {"select convert(varchar(8), D, 108) from T where ID = 1", "10:30:00"},
      {"select convert(nvarchar(30), D, 121) from T where ID = 1", "2026-01-31 10:30:00.000"},
      {"select convert(char(10), D, 103) from T where ID = 1", "31/01/2026"},
      {"select convert(varchar(3), 'abcdef')", "abc"},
      {"select convert(datetime, '2026-02-03')", "2026-02-03 00:00:00.000"},
      {"select convert(date, D) from T where ID = 1", "2026-01-31"},
      {"select convert(decimal(10,2), 2.345)", "2.35"},
      // DATEADD keeps to the end of a shorter month.
      {"select dateadd(day, 1, D) from T where ID = 1", "2026-02-01 10:30:00.000"},
      {"select dateadd(month, 1, D) from T where ID = 1", "2026-02-28 10:30:00.000"},
      {"select dateadd(mm, -2, '2026-03-31')", "2026-01-31 00:00:00.000"},
      {"select dateadd(year, 1, '2024-02-29')", "2025-02-28 00:00:00.000"},
      {"select dateadd(qq, 1, '2026-11-30')", "2027-02-28 00:00:00.000"},
      {"select dateadd(m, 1, '2026-01-15 08:00:00')", "2026-02-15 08:00:00.000"},
      {"select dateadd(hh, 5, D) from T where ID = 1", "2026-01-31 15:30:00.000"},
      {"select dateadd(ms, 1500, '2026-01-01 00:00:00')", "2026-01-01 00:00:01.500"},
      {"select dateadd(wk, 2, '2026-01-01')", "2026-01-15 00:00:00.000"},
      {"select count(*) from T where D < dateadd(day, 1, '2026-01-31')", "10"},
      // DATEDIFF counts the boundaries crossed.
      {"select datediff(day, '2026-01-31 23:59', '2026-02-01 00:01')", "1"},
      {"select datediff(month, '2026-01-31', '2026-02-01')", "1"},
      {"select datediff(year, '2025-12-31', '2026-01-01')", "1"},
      {"select datediff(yy, '2026-01-01', '2025-06-01')", "-1"},
      {"select datediff(quarter, '2026-03-31', '2026-04-01')", "1"},
      {"select datediff(hour, '2026-01-01 10:59', '2026-01-01 11:00')", "1"},
      {"select datediff(minute, '2026-01-01 10:00:59', '2026-01-01 10:01:00')", "1"},
      {"select datediff(second, '2026-01-01 10:00:00', '2026-01-01 10:01:30')", "90"},
      {"select datediff(week, '2026-01-03', '2026-01-04')", "1"},
      {"select datediff(week, '2026-01-04', '2026-01-10')", "0"},
      {"select datediff(ms, '2026-01-01 00:00:00', '2026-01-01 00:00:01.250')", "1250"},
      {"select datediff(day, D, dateadd(day, 10, D)) from T where ID = 1", "10"},
      // EXEC of a text runs the text, translated.
      {"exec('select Name from T where ID = 4')", "d"},
      {"EXECUTE ('select top 1 ''q'' + Name from T where ID = 5')", "qe"},
      {"select 'top 5 percent, convert(int, 1) + dateadd' + ''", "top 5 percent, convert(int, 1) + dateadd"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.mssql), c.answer) << c.mssql << "\n -> " << translated(c.mssql);
}

TEST_F(SqlIdioms, SelectIntoCreatesTheTable) {
  exec("select ID, Name into T2 from T where ID <= 2");
  EXPECT_EQ(run("select Name from T2 order by ID"), "a\nb");
  exec("select top 1 Name into #recent from T order by ID desc");
  EXPECT_EQ(run("select Name from #recent"), "j");
  // A temporary table belongs to its connection only.
  auto other = backend_.open(0);
  ASSERT_TRUE(other);
  EXPECT_EQ(testing::TestBackend::Text(*other, "select Name from #recent").rfind("error: ", 0), 0u);
}

// Money and decimals read back as SQLite gives them, whatever the column's scale.
TEST_F(SqlIdioms, DecimalsReadWithoutPaddingZeros) {
  exec("create table M(ID int identity(1,1), P money null, Q decimal(10,2) null)");
  exec("insert into M(P, Q) values (12.80, 10); insert into M(P, Q) values (10, 0.5)");
  EXPECT_EQ(run("select P, Q from M order by ID"), "12.8|10\n10|0.5");
}

// A PostgreSQL function's body holds statements of its own: a script that creates one is not
// split inside the body, and EXEC calls the function.
TEST_F(SqlIdioms, PostgresFunctionBodiesKeepTheirStatements) {
  if (!backend_.postgres()) GTEST_SKIP() << "SQLite has no functions written in SQL";
  exec("create function plus_two(x int) returns int as $$ select x + 1; select x + 2 $$ language sql; "
       "create function tagged() returns text as $body$ select 'a;b' $body$ language sql");
  EXPECT_EQ(run("exec plus_two 5"), "7");
  EXPECT_EQ(run("select tagged()"), "a;b");
}

TEST_F(SqlIdioms, WhatHasNoFormFailsAsWritten) {
  for (const char* s : {"exec MyProcedure 1, 'x'", "select convert(varchar(10), D, 999) from T",
                        "select dateadd(fortnight, 1, D) from T"})
    EXPECT_EQ(run(s).rfind("error: ", 0), 0u) << s << " -> " << translated(s);
}

}  // namespace
}  // namespace torvan::dataserver

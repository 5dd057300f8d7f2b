/*
 * Checks how a table name is read out of a statement, how three kinds of event become log lines,
 * and how level names are parsed. The line checks install a sink that collects output in a local
 * vector, so the sink has to be cleared before that vector goes out of scope.
 */
#include "util/event_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/log.h"

namespace torvan::util {
namespace {

TEST(EventLog, FindsTheTableOfAStatement) {
  // Brackets around a name are dropped, so [Order Lines] gives Order Lines, while the prefix in
  // dbo.Products stays. A keyword has to be a whole word: fromage does not pass for FROM, and the
  // table found is T.
  const std::pair<const char*, const char*> cases[] = {
      {"Visitors<p>Name,Phone<p>N'a','b'", "Visitors"},
      {"DELETE FROM Visitors WHERE TORVANBH=3", "Visitors"},
      {"insert into [Order Lines] (a) values (1)", "Order Lines"},
      {"INSERT INTO [Orders] (a) VALUES (1)", "Orders"},
      {"UPDATE Customers SET Name='a' WHERE 1=1", "Customers"},
      {"SELECT Name FROM\n  dbo.Products WHERE Price > 1", "dbo.Products"},
      {"CREATE TABLE Notes (a int)", "Notes"},
      {"SELECT 1", ""},
      {"SELECT fromage FROM T", "T"},
  };
  for (const auto& [statement, table] : cases) EXPECT_EQ(StatementTable(statement), table) << statement;
}

TEST(EventLog, WritesOneLinePerEventWithItsFields) {
  std::vector<std::string> lines;
  SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  LogScriptFailed("demo", "CustomerForm", 3, "Cust_Save", 2, "no such table: X");
  LogDataError("demo_Mobile", "ExecSqlStringNoReturn", "DELETE FROM X WHERE Password='p'", "no such table: X");
  LogSessionStarted("demo", "s1", "127.0.0.1");
  SetLogSink(nullptr);
  ASSERT_EQ(lines.size(), 3u);
  // The search starts at the blank before the level, so whatever precedes it may vary.
  EXPECT_NE(lines[0].find(" ERROR script script.failed app=demo page=CustomerForm pagecount=3 "
                          "control=Cust_Save line=2 message=\"no such table: X\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" ERROR data data.error user=demo_Mobile method=ExecSqlStringNoReturn table=X "
                          "reply=\"no such table: X\""), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("Password"), std::string::npos) << "the statement's values stay out of the log";
  EXPECT_NE(lines[2].find(" INFO session session.started app=demo session=s1 from=127.0.0.1"), std::string::npos);
}

TEST(EventLog, LevelsByName) {
  EXPECT_EQ(ParseLogLevel("debug"), LogLevel::Debug);
  EXPECT_EQ(ParseLogLevel("WARN"), LogLevel::Warn);
  EXPECT_EQ(ParseLogLevel("off"), LogLevel::Off);
  // An unknown name gives nullopt, which leaves the fallback to the caller.
  EXPECT_EQ(ParseLogLevel("verbose"), std::nullopt);
}

}  // namespace
}  // namespace torvan::util

// The prepared-statement cache of the backends, on a real SQLite file or (TORVAN_TEST_POSTGRES set
// by the CTest fixture) a real PostgreSQL: the answers are the same with and without it.

#include <gtest/gtest.h>

#include <thread>

#include "dataserver/backend.h"
#include "unit/dataserver/test_backend.h"

namespace torvan::dataserver {
namespace {

class BackendCache : public ::testing::Test {
 protected:
  std::unique_ptr<Database> open(std::size_t cache) { return backend_.open(cache); }
  static std::string text(Database& db, const std::string& sql) { return testing::TestBackend::Text(db, sql); }
  static std::string dataset(Database& db, const std::string& sql) {
    data::Dataset ds;
    auto st = db.queryDataSet(sql, ds);
    return st.ok() ? ds.save() : "error: " + st.error;
  }

  testing::TestBackend backend_;
};

TEST_F(BackendCache, SameAnswersWithAndWithoutTheCacheAndRepeatsHitIt) {
  auto plain = open(0), cached = open(8);
  ASSERT_TRUE(plain && cached);
  ASSERT_TRUE(plain->exec("create table T(ID int identity(1,1), Name nvarchar(20) null, N int null, "
                          "D datetime null, P image null); "
                          "insert into T(Name, N, D) values ('O''Brien', 1, '2026-01-31 10:30:00'); "
                          "insert into T(Name, N) values (N'二', 2); insert into T(Name, N) values ('MainPage', 3)",
                          Statements::Many)
                  .ok());
  const char* queries[] = {
      "select Name, N from T where Name = 'O''Brien'",
      "select Name from T where Name = 'mainpage' and N >= 2",
      "select ID, 'lit' + Name, N from T where N <> 2 order by ID",
      "select top 2 Name from T where Name like '%a%' order by N desc",
      "select count(*) from T where D < dateadd(day, 1, '2026-01-31') or Name = '二'",
      "select Name from T where Name = '' or N = 99",
      "select * from T where ID in (select ID from T where N = 1)",
      "select nothing from T where N = 1",
      "select Name from T where N = 'x'' or ''1''=''1'",
  };
  for (int round = 0; round < 2; ++round)
    for (const char* q : queries) {
      EXPECT_EQ(text(*cached, q), text(*plain, q)) << q;
      EXPECT_EQ(dataset(*cached, q), dataset(*plain, q)) << q;
    }
  EXPECT_EQ(text(*plain, queries[0]), "O'Brien,1");
  EXPECT_EQ(text(*plain, queries[1]), "MainPage");
  EXPECT_EQ(plain->cacheCounters(), (std::pair<std::size_t, std::size_t>{0, 0}));
  // Each query ran four times and prepared once; one fails to prepare and is never kept.
  auto [hits, misses] = cached->cacheCounters();
  EXPECT_GE(hits, 3 * (std::size(queries) - 1));
  // Statements that differ only in their literals share one prepared statement.
  EXPECT_EQ(text(*cached, "select N from T where Name = '二'"), "2");
  EXPECT_EQ(text(*cached, "select N from T where Name = 'MainPage'"), "3");
  EXPECT_EQ(cached->cacheCounters(), (std::pair<std::size_t, std::size_t>{hits + 1, misses + 1}));
  // Writes with literals, then the same state on both paths.
  EXPECT_TRUE(cached->exec("update T set N = N + 10 where Name = 'O''Brien'", Statements::One).ok());
  EXPECT_TRUE(cached->exec("update T set N = N + 10 where Name = 'MainPage'", Statements::One).ok());
  EXPECT_TRUE(cached->exec("insert into T (Name, N) values ('new', 4)", Statements::One).ok());
  EXPECT_EQ(text(*plain, "select Name, N from T order by ID"), "O'Brien,11\r\n二,2\r\nMainPage,13\r\nnew,4");
  EXPECT_GT(cached->cacheCounters().first, hits + 1);
}

TEST_F(BackendCache, KeepsTheLeastRecentlyUsedOutAndFollowsTableChanges) {
  auto db = open(2);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("create table U(a int); insert into U(a) values (1)", Statements::Many).ok());
  const char* q[] = {"select a from U", "select a + 1 from U", "select a + 2 from U"};
  for (int i : {0, 1, 0, 2, 1, 0}) text(*db, q[i]);
  // 0 miss, 1 miss, 0 hit, 2 miss (1 leaves), 1 miss (0 leaves), 0 miss
  EXPECT_EQ(db->cacheCounters(), (std::pair<std::size_t, std::size_t>{1, 5}));
  // A kept statement still answers after its table has changed shape.
  EXPECT_EQ(text(*db, "select * from U"), "1");
  ASSERT_TRUE(db->exec("drop table U; create table U(a int, b int); insert into U(a, b) values (1, 2)", Statements::Many).ok());
  EXPECT_EQ(text(*db, "select * from U"), "1,2");
  // A failed statement is not kept: once the table is there, the same text works.
  EXPECT_NE(text(*db, "select v from V").rfind("error: ", 0), std::string::npos);
  ASSERT_TRUE(db->exec("create table V(v int); insert into V(v) values (7)", Statements::Many).ok());
  EXPECT_EQ(text(*db, "select v from V"), "7");
}

// Queries and record operations run one statement; the rule and its reply are the backends' own.
TEST(BackendRules, OneStatementWhereOneIsAllowed) {
  testing::TestBackend backend;
  for (std::size_t cache : {0u, 4u}) {
    auto db = backend.open(cache);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("create table if not exists W(a int); delete from W; insert into W(a) values (1)", Statements::Many).ok());
    const std::pair<std::string, std::string> cases[] = {
        {"select a from W where a = 1;", "1"},
        {"select a from W -- the row\n ; ", "1"},
        {"select a from W; delete from W", "error: " + std::string(kOneStatement)},
        {std::string("select a from W\0; delete from W", 31), "error: " + std::string(kNulInSql)},
        {"  ", ""},
    };
    for (const auto& [sql, answer] : cases) EXPECT_EQ(testing::TestBackend::Text(*db, sql), answer) << sql;
    auto write = db->exec("insert into W(a) values (2); drop table W", Statements::One);
    EXPECT_EQ(write.error, kOneStatement);
    EXPECT_EQ(testing::TestBackend::Text(*db, "select count(*) from W"), "1");
  }
}

// A statement that would never end stops when the server stops.
TEST(BackendStop, ARunningStatementEndsOnTheStop) {
  testing::TestBackend backend;
  auto db = backend.open(4);
  ASSERT_TRUE(db);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    backend.stop = true;
  });
  std::string r = testing::TestBackend::Text(
      *db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
  stopper.join();
  EXPECT_EQ(r.rfind("error: ", 0), 0u) << r;
}

}  // namespace
}  // namespace torvan::dataserver

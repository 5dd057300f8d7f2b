/*
 * Tests a replacement for SQLite's mutexes at two levels. The first test drives single mutexes
 * through the sqlite3_mutex calls, and the second puts them under load with many connections to
 * one file. The fixture installs the replacement and starts SQLite before each test body, then
 * shuts it down again.
 */
#include "dataserver/sqlite_mutex.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "unit/data/test_process.h"

namespace torvan::dataserver {
namespace {

// SQLite takes a mutex implementation only before it starts; each test runs in its own process.
class SqliteMutexTest : public ::testing::Test {
 protected:
  // The shutdown comes first because sqlite3_config is refused while the library is initialised.
  // The explicit initialise comes last, so SQLite starts with the settings made here.
  void SetUp() override {
    sqlite3_shutdown();
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MULTITHREAD), SQLITE_OK);
    ASSERT_TRUE(UseSpinningSqliteMutexes());
    ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
  }
  void TearDown() override { sqlite3_shutdown(); }
};

// The attempt needs a thread of its own, because the holder of a recursive mutex would succeed in
// entering it again. A mutex that was obtained is left at once, and the join makes it correct to
// read the result afterwards.
bool TriedFromAnotherThread(sqlite3_mutex* m) {
  bool got = false;
  std::thread([&] {
    got = sqlite3_mutex_try(m) == SQLITE_OK;
    if (got) sqlite3_mutex_leave(m);
  }).join();
  return got;
}

TEST_F(SqliteMutexTest, EachKindExcludesOtherThreadsAndOnlyTheRecursiveOneIsReentered) {
  for (int kind : {SQLITE_MUTEX_FAST, SQLITE_MUTEX_RECURSIVE, SQLITE_MUTEX_STATIC_APP1}) {
    SCOPED_TRACE(kind);
    sqlite3_mutex* m = sqlite3_mutex_alloc(kind);
    ASSERT_NE(m, nullptr);
    sqlite3_mutex_enter(m);
    EXPECT_FALSE(TriedFromAnotherThread(m));
    // The second entry needs a leave of its own; the mutex stays held until the outer leave below.
    if (kind == SQLITE_MUTEX_RECURSIVE) {
      EXPECT_EQ(sqlite3_mutex_try(m), SQLITE_OK);
      sqlite3_mutex_leave(m);
    }
    sqlite3_mutex_leave(m);
    EXPECT_TRUE(TriedFromAnotherThread(m));
    sqlite3_mutex_free(m);
  }
  // A static mutex is one shared object: two callers given different pointers would not exclude
  // each other.
  EXPECT_EQ(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_APP1), sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_APP1));
}

// Threads with connections of their own write and read one WAL file at once: no row is lost and
// the file stays sound, so the locks SQLite takes between its connections hold.
TEST_F(SqliteMutexTest, ConnectionsOfManyThreadsShareOneWalFile) {
  testing::TempDir dir;
  const std::string file = (dir.path() / "m.sqlite3").string();
  auto open = [&](sqlite3** db) {
    // NOMUTEX leaves out the lock on the connection itself, so each thread below opens its own.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                              nullptr),
              SQLITE_OK);
    // WAL allows one writer at a time; the others wait here for up to ten seconds instead of
    // failing with SQLITE_BUSY.
    sqlite3_busy_timeout(*db, 10000);
  };
  sqlite3* db = nullptr;
  open(&db);
  // WAL mode is stored in the file, so the connections opened later use it too.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(n int)", nullptr, nullptr, nullptr), SQLITE_OK);
  constexpr int kThreads = 8, kRows = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      sqlite3* own = nullptr;
      open(&own);
      for (int i = 0; i < kRows; ++i) {
        // The result is not looked at here: a failed insert shows up as a missing row in the final
        // count, 8 * 200 = 1600.
        sqlite3_exec(own, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
        sqlite3_exec(own, "SELECT count(*) FROM t", nullptr, nullptr, nullptr);
      }
      sqlite3_close(own);
    });
  for (auto& t : threads) t.join();
  auto single = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    std::string v = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    return v;
  };
  EXPECT_EQ(single("SELECT count(*) FROM t"), std::to_string(kThreads * kRows));
  EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
  sqlite3_close(db);
}

}  // namespace
}  // namespace torvan::dataserver

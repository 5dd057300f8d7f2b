/*
 * Exercises the in-process table lock store: taking, expiry, takeover and release of a key, the
 * text form of lock times, and races between threads. Most tests move a clock by hand, so periods
 * pass without waiting; the two thread tests use the real clock. A lock's value holds its time and
 * its holder, which shows who owns a key after each step.
 */
#include "server/table_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace torvan::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A store whose clock the test moves.
struct ClockedLocks {
  Clock::time_point now = Clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 3 / 29)) + 1h;
  // The callback keeps the address of this object, so a copy would go on reading the clock of the
  // original.
  InProcessTableLocks locks{[this] { return now; }};
};

std::string HolderOf(const InProcessTableLocks& locks, std::string_view key) {
  auto v = locks.LockValue(key);
  // The time text has no semicolon, so the first one marks where the holder begins.
  return v ? v->substr(v->find(';') + 1) : std::string("<free>");
}

TEST(TableLocks, SecondSessionWaitsForThePeriodThenTakesTheLockOver) {
  ClockedLocks c;
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "A", 10), kLockTaken);
  // Elapsed time is cut to whole seconds: 10.9 counts as 10, which does not exceed the period.
  // Another 100 ms makes 11, and the lock can be taken over.
  c.now += 10s + 900ms;  // ten whole seconds: still valid
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "B", 10), kLockBusy);
  EXPECT_EQ(HolderOf(c.locks, "demo_Orders"), "A");
  c.now += 100ms;  // eleven
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "B", 10), kLockTaken);
  EXPECT_EQ(HolderOf(c.locks, "demo_Orders"), "B");
  // The period counts from the takeover.
  c.now += 5s;
  // Only 5 seconds have passed since B took over, though 16 have since A first locked.
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "A", 10), kLockBusy);
}

TEST(TableLocks, TheHolderAskingAgainWithinThePeriodIsRefusedToo) {
  ClockedLocks c;
  ASSERT_EQ(c.locks.LockTable("demo_Orders", "A", 10), kLockTaken);
  c.now += 3s;
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "A", 10), kLockBusy);
  // Refusing does not renew the lock.
  c.now += 8s;
  // That is 11 seconds after the first lock. Had the refusal at 3 seconds renewed it, only 8 would
  // count and B would be refused.
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "B", 10), kLockTaken);
}

TEST(TableLocks, KeysOfOtherApplicationsAndTablesAreIndependentAndLetterCaseIsIgnored) {
  ClockedLocks c;
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "A", 10), kLockTaken);
  EXPECT_EQ(c.locks.LockTable("shop_Orders", "B", 10), kLockTaken);
  EXPECT_EQ(c.locks.LockTable("demo_Items", "B", 10), kLockTaken);
  EXPECT_EQ(c.locks.LockTable("DEMO_orders", "B", 10), kLockBusy);
}

TEST(TableLocks, UnlockFreesTheKeyWhoeverHoldsItAndAFreeKeyIsNoError) {
  ClockedLocks c;
  ASSERT_EQ(c.locks.LockTable("demo_Orders", "A", 10), kLockTaken);
  // No session is passed, so the store cannot tell whether the caller is the holder.
  EXPECT_EQ(c.locks.UnLockTable("demo_Orders"), 0);
  EXPECT_FALSE(c.locks.LockValue("demo_Orders"));
  EXPECT_EQ(c.locks.UnLockTable("demo_Orders"), 0);
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "B", 10), kLockTaken);
}

TEST(TableLocks, AClockThatWentBackCountsTheDistanceAndANegativePeriodNeverHolds) {
  ClockedLocks c;
  ASSERT_EQ(c.locks.LockTable("demo_Orders", "A", 10), kLockTaken);
  // The distance is 11 seconds, more than the period. With a signed difference of -11 the lock
  // would stay until the clock had caught up.
  c.now -= 11s;
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "B", 10), kLockTaken);
  // The period of the asking call decides: 0 seconds have passed, which is more than -1, so even
  // B's fresh lock is taken over.
  EXPECT_EQ(c.locks.LockTable("demo_Orders", "A", -1), kLockTaken);
}

TEST(TableLocks, LockTimeTextReadsBackAsTheSameSecond) {
  // The cases are the epoch, a time whose 999 ms are dropped, and the last second of a leap day.
  const Clock::time_point cases[] = {
      Clock::time_point{},
      Clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 3 / 29)) + 1h + 30min + 999ms,
      Clock::time_point(std::chrono::sys_days(std::chrono::year(2024) / 2 / 29)) + 23h + 59min + 59s,
  };
  for (auto t : cases) {
    const std::string text = LockTimeText(t);
    SCOPED_TRACE(text);
    auto back = ParseLockTime(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::chrono::floor<std::chrono::seconds>(t));
  }
  EXPECT_EQ(LockTimeText(Clock::time_point{}), "1970-01-01 00:00:00");
  // The whole text must match: missing seconds and a trailing character are both refused.
  EXPECT_FALSE(ParseLockTime("2026-03-29 01:30"));
  EXPECT_FALSE(ParseLockTime("2026-03-29 01:30:00x"));
}

// Many threads take, hold and release one key with a real clock: whoever gets 0 is alone.
TEST(TableLocks, UnderManyThreadsNoTwoCallersHoldTheSameKey) {
  InProcessTableLocks locks;
  std::atomic<int> inside{0}, overlaps{0}, taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      const std::string me = "session" + std::to_string(t);
      for (int i = 0; i < 2000; ++i) {
        // A refused attempt is skipped, not repeated, so the number of locks taken varies from run
        // to run and the end only asks for more than none.
        if (locks.LockTable("demo_Orders", me, 3600) != kLockTaken) continue;
        // fetch_add returns the count before the addition; anything but 0 means another thread is
        // still between taking and releasing.
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++taken;
        // Gives other threads a chance to try the key while it is held.
        std::this_thread::yield();
        // The count must drop before the unlock; otherwise the next holder could arrive first and
        // be counted as an overlap.
        inside.fetch_sub(1);
        locks.UnLockTable("demo_Orders");
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(taken.load(), 0);
}

// Threads racing for the same fresh keys: each key is taken exactly once.
TEST(TableLocks, UnderManyThreadsEachFreshKeyIsTakenOnce) {
  InProcessTableLocks locks;
  constexpr int kKeys = 500;
  std::vector<std::atomic<int>> wins(kKeys);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      // Keys are not released and the period is an hour, so a second win on a key could only come
      // from two threads both seeing it free.
      for (int k = 0; k < kKeys; ++k)
        if (locks.LockTable("demo_T" + std::to_string(k), "s" + std::to_string(t), 3600) == kLockTaken)
          ++wins[static_cast<std::size_t>(k)];
    });
  for (auto& th : threads) th.join();
  for (int k = 0; k < kKeys; ++k) EXPECT_EQ(wins[static_cast<std::size_t>(k)].load(), 1) << k;
}

}  // namespace
}  // namespace torvan::server

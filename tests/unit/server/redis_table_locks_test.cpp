#include "server/redis_table_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/loopback_services.h"

namespace torvan::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using testing::RedisProcess;
using testing::TempDir;

class RedisLocksTest : public ::testing::Test {
 protected:
  TempDir dir_;
  RedisProcess redis_{dir_};
  const Clock::time_point start_ =
      Clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 3 / 29)) + 1h;
  Clock::time_point now_ = start_;
  // Two runtimes' stores on one Redis, with the clock the test moves.
  RedisTableLocks a_{redis_.address(), "", [this] { return now_; }};
  RedisTableLocks b_{redis_.address(), "", [this] { return now_; }};
};

// The answers of the store of one process, now across two stores: step by step, who asks, for
// which key and period, after how much time, and the answer.
TEST_F(RedisLocksTest, AnswersAsTheStoreOfOneProcessAcrossRuntimes) {
  struct Step {
    Clock::duration wait;
    char store;
    const char* key;
    const char* user;
    int seconds;
    int answer;
  };
  const Step steps[] = {
      {0s, 'a', "demo_Orders", "A", 10, kLockTaken},
      {10s + 900ms, 'b', "demo_Orders", "B", 10, kLockBusy},  // ten whole seconds: still valid
      {0s, 'a', "demo_Orders", "A", 10, kLockBusy},           // the holder is refused too
      {100ms, 'b', "demo_Orders", "B", 10, kLockTaken},       // eleven: taken over
      {5s, 'a', "demo_Orders", "A", 10, kLockBusy},           // the period counts from the takeover
      {0s, 'a', "DEMO_orders", "A", 10, kLockBusy},           // letter case is ignored
      {0s, 'a', "shop_Orders", "A", 10, kLockTaken},          // other applications are apart
      {0s, 'b', "demo_Items", "B", 10, kLockTaken},
      {-20s, 'a', "demo_Items", "A", 10, kLockTaken},         // a clock that went back: distance
      {0s, 'b', "demo_Items", "B", -1, kLockTaken},           // a negative period never holds
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << n++ << " " << s.key << " by " << s.user);
    now_ += s.wait;
    auto& store = s.store == 'a' ? a_ : b_;
    EXPECT_EQ(store.LockTable(s.key, s.user, s.seconds), s.answer);
  }
  const auto v = a_.LockValue("demo_orders");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, LockTimeText(start_ + 11s) + ";B");
}

TEST_F(RedisLocksTest, UnlockThroughEitherRuntimeFreesTheKeyAndAFreeKeyIsNoError) {
  ASSERT_EQ(a_.LockTable("demo_Orders", "A", 3600), kLockTaken);
  EXPECT_EQ(b_.UnLockTable("demo_Orders"), 0);
  EXPECT_FALSE(a_.LockValue("demo_Orders"));
  EXPECT_EQ(b_.UnLockTable("demo_Orders"), 0);
  EXPECT_EQ(b_.LockTable("demo_Orders", "B", 3600), kLockTaken);
}

TEST_F(RedisLocksTest, AStaleLockLeavesRedisSoonAfterItsPeriod) {
  RedisTableLocks real(redis_.address(), "");
  ASSERT_EQ(real.LockTable("demo_Orders", "A", 0), kLockTaken);
  EXPECT_TRUE(real.LockValue("demo_Orders"));
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(real.LockValue("demo_Orders"));
}

TEST_F(RedisLocksTest, WithoutRedisNobodyIsToldThatTheyHoldALock) {
  RedisTableLocks gone("127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()), "");
  EXPECT_EQ(gone.LockTable("demo_Orders", "A", 10), kLockBusy);
  EXPECT_EQ(gone.UnLockTable("demo_Orders"), 0);
  // Redis going away under a store that was connected: busy too.
  ASSERT_EQ(a_.LockTable("demo_Orders", "A", 10), kLockTaken);
  redis_.process.reset();
  EXPECT_EQ(a_.LockTable("demo_Other", "A", 10), kLockBusy);
}

// Threads of two runtimes race for the same fresh keys: each key is taken exactly once.
TEST_F(RedisLocksTest, UnderManyThreadsOfTwoRuntimesEachFreshKeyIsTakenOnce) {
  constexpr int kKeys = 200;
  std::vector<std::atomic<int>> wins(kKeys);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      auto& store = t % 2 ? a_ : b_;
      for (int k = 0; k < kKeys; ++k)
        if (store.LockTable("demo_T" + std::to_string(k), "s" + std::to_string(t), 3600) == kLockTaken)
          ++wins[static_cast<std::size_t>(k)];
    });
  for (auto& th : threads) th.join();
  for (int k = 0; k < kKeys; ++k) EXPECT_EQ(wins[static_cast<std::size_t>(k)].load(), 1) << k;
}

}  // namespace
}  // namespace torvan::server

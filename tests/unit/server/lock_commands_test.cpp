/*
 * Runs LockUnLockTable script lines for several sessions that share one in-process lock store, on
 * a clock the tests move by hand. A host passes its lock and unlock calls to the store, adding its
 * own session id when it locks. The command then branches to one of two script lines, and the
 * trace left there tells the test whether the table was free or busy.
 */
#include "server/lock_commands.h"

#include <gtest/gtest.h>

#include "server/table_locks.h"
#include "unit/logic/logic_fixture.h"

namespace torvan::server {
namespace {

using logic::testing::FakeHost;
using logic::testing::Numbered;
using namespace std::chrono_literals;

logic::CommandTable& Table() {
  static logic::CommandTable table = [] {
    logic::CommandTable t = logic::testing::FixtureTable();
    BindLockCommands(t);
    return t;
  }();
  return table;
}

// A session of application `app` whose host keeps its locks in the shared store.
class LockingHost : public FakeHost {
 public:
  LockingHost(TableLockStore* store, std::string app, std::string id)
      : store_(store), id_(std::move(id)) {
    // The application id becomes the front of the lock key: demo and the table Orders give
    // demo_Orders.
    session.UserHYDWID = std::move(app);
    table = &Table();
    controls["Table"].value = "Orders";
  }
  std::optional<int> LockTable(std::string_view key, int seconds) override {
    // No store means no answer at all, which the command must treat as busy.
    if (!store_) return std::nullopt;
    return store_->LockTable(key, id_, seconds);
  }
  std::optional<int> UnLockTable(std::string_view key) override {
    if (!store_) return std::nullopt;
    return store_->UnLockTable(key);
  }
  // Runs one LockUnLockTable line that branches to a trace of "free" or "busy".
  std::string Ask(const std::string& args) {
    // The last two arguments are script line numbers: 2 leads to the free trace, 3 to the busy
    // one.
    SetScript("Button1", Numbered({"LockUnLockTable(" + args + ";2;3)", "MyAddJS(free)",
                                   "MyAddJS(busy)"}));
    // A host is asked several times per test, so the trace of the previous click has to go first.
    trace.clear();
    logic::RResult r = Click("Button1");
    EXPECT_TRUE(r.Id) << r.Info;
    return Trace();
  }

 private:
  TableLockStore* store_;
  std::string id_;
};

class LockCommand : public ::testing::Test {
 protected:
  // The store reads this member through its clock callback, so changing it moves time for all
  // three hosts. Hosts a and b differ only in session id; other belongs to another application.
  std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + 1000h;
  InProcessTableLocks store{[this] { return now; }};
  LockingHost a{&store, "demo", "sessionA"}, b{&store, "demo", "sessionB"},
      other{&store, "shop", "sessionC"};
};

TEST_F(LockCommand, TwoSessionsContendAndTheLockExpiresAfterThePeriod) {
  EXPECT_EQ(a.Ask("0;@Table;10"), "free");
  // The value is a 19-character time, a semicolon and the holder, so the holder starts at offset
  // 20.
  EXPECT_EQ(store.LockValue("demo_Orders")->substr(20), "sessionA");
  // Exactly 10 seconds is still within a period of 10; only the eleventh second frees the lock.
  now += 10s;
  EXPECT_EQ(b.Ask("0;Orders;10"), "busy");
  EXPECT_EQ(a.Ask("0;Orders;10"), "busy");  // the holder is not told apart from others
  now += 1s;
  EXPECT_EQ(b.Ask("0;Orders;10"), "free");
  EXPECT_EQ(store.LockValue("demo_Orders")->substr(20), "sessionB");
}

TEST_F(LockCommand, UnlockFreesTheTableForTheOtherSessionAndAlwaysTakesTheFreeList) {
  ASSERT_EQ(a.Ask("0;Orders;60"), "free");
  // Session B frees a lock held by A, since unlocking passes no session id, and the empty period
  // does no harm.
  EXPECT_EQ(b.Ask("1;Orders;"), "free");
  EXPECT_EQ(b.Ask("1;Orders;"), "free");  // nobody holds it now
  EXPECT_EQ(b.Ask("0;Orders;60"), "free");
  EXPECT_EQ(a.Ask("0;Orders;60"), "busy");
}

TEST_F(LockCommand, TwoApplicationsLockingTheSameTableDoNotBlockEachOther) {
  EXPECT_EQ(a.Ask("0;Orders;60"), "free");
  EXPECT_EQ(other.Ask("0;Orders;60"), "free");
  EXPECT_TRUE(store.LockValue("shop_Orders"));
}

TEST_F(LockCommand, PeriodDefaultsToTenAndOtherOperationsTouchNoLock) {
  // The order matters because the cases share one lock. The first takes it, operation 2 reports
  // free without touching it, and the third finds it still held.
  const struct {
    std::string args, expected;
  } cases[] = {{"0;Orders;abc", "free"}, {"2;Orders;60", "free"}, {"0;Orders;", "busy"}};
  for (const auto& c : cases) EXPECT_EQ(b.Ask(c.args), c.expected) << c.args;
  EXPECT_EQ(store.LockValue("demo_Orders")->substr(20), "sessionB");
  // The malformed period abc acts as 10: busy after 10 seconds, free after 11.
  now += 10s;
  EXPECT_EQ(a.Ask("0;Orders;abc"), "busy");
  now += 1s;
  EXPECT_EQ(a.Ask("0;Orders;abc"), "free");
}

TEST_F(LockCommand, AHostWithoutTheLockTableNeverReportsTheLockAsTaken) {
  LockingHost lone{nullptr, "demo", "x"};
  EXPECT_EQ(lone.Ask("0;Orders;10"), "busy");
}

}  // namespace
}  // namespace torvan::server

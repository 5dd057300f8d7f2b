#include "data/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "data/data_module.h"
#include "unit/data/dataserver_fixture.h"
#include "unit/data/spoiling_proxy.h"

namespace torvan::data {
namespace {

using testing::ChildProcess;
using testing::DataServerProcess;

// Established TCP connections whose local end is `port` on this machine and whose other end is a
// socket of this process: the server's side of the connections this test made, as the kernel sees
// them. Other processes on the machine may hold connections on the same port number (a client's
// ephemeral port, a stray reconnecting client); they are not this pool's.
int ServerSideConnections(int port) {
  std::set<std::string> ownInodes;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind("socket:[", 0) == 0) ownInodes.insert(target.substr(8, target.size() - 9));
  }
  struct Line {
    std::string local, remote, state, inode;
  };
  std::vector<Line> lines;
  std::ifstream in("/proc/net/tcp");
  std::string text;
  std::getline(in, text);
  while (std::getline(in, text)) {
    std::istringstream f(text);
    Line l;
    std::string slot, queues, timer, retransmits, uid, timeout;
    f >> slot >> l.local >> l.remote >> l.state >> queues >> timer >> retransmits >> uid >> timeout >> l.inode;
    lines.push_back(l);
  }
  std::set<std::string> ownEnds;
  for (const auto& l : lines)
    if (ownInodes.contains(l.inode)) ownEnds.insert(l.local);
  // The kernel writes the table a page at a time, so a connection made or closed meanwhile elsewhere
  // on the machine can make another line appear twice: each connection is counted once.
  std::set<std::pair<std::string, std::string>> connections;
  for (const auto& l : lines)
    if (l.state == "01" && std::stoi(l.local.substr(l.local.find(':') + 1), nullptr, 16) == port &&
        ownEnds.contains(l.remote))
      connections.emplace(l.local, l.remote);
  return static_cast<int>(connections.size());
}

std::size_t EntriesIn(const char* dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Pools made during a test get this size; the default comes back afterwards.
class PoolSize {
 public:
  explicit PoolSize(std::size_t n) { SetDefaultPoolSize(n); }
  ~PoolSize() { SetDefaultPoolSize(kDefaultPoolSize); }
};

const SessionIdentity& Demo() {
  static const SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  return id;
}

void Connect(DataModule& dm, int port) {
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(port), 2)) << err;
}

TEST(ConnectionPool, SizeSettingFallsBackToTheDefault) {
  for (auto [text, size] : {std::pair{"3", std::size_t{3}}, {"20", std::size_t{20}}, {"", kDefaultPoolSize}, {"0", kDefaultPoolSize},
                            {"-2", kDefaultPoolSize}, {"many", kDefaultPoolSize}}) {
    util::TextList settings;
    settings.setValue(kDataPoolSizeKey, text);
    EXPECT_EQ(PoolSizeFromSettings(settings), size) << text;
  }
}

TEST(ConnectionPool, ManySessionsShareAtMostThePoolSize) {
  constexpr std::size_t kPool = 3;
  PoolSize size(kPool);
  // The server refuses a connection beyond the pool size as busy, so one too many fails a call.
  DataServerProcess s("TORVAN_demo", "demo", "secret", {"--max-connections", std::to_string(kPool)});
  // Kept to the end so that its pool is the one the sessions share: a pool made afresh would find
  // the server still counting the old pool's connection, closed but not yet seen to close.
  DataModule setup(Demo());
  Connect(setup, s.port);
  ASSERT_TRUE(setup.Create_Drop_Alter_Table("create table Hits(TORVANBH int IDENTITY(1,1), W int)"));
  const std::size_t threadsBefore = EntriesIn("/proc/self/task");
  const std::size_t fdsBefore = EntriesIn("/proc/self/fd");
  constexpr int kThreads = 8, kSessionsEach = 25;
  std::vector<std::unique_ptr<DataModule>> sessions;
  for (int i = 0; i < kThreads * kSessionsEach; ++i) {
    sessions.push_back(std::make_unique<DataModule>(Demo()));
    Connect(*sessions.back(), s.port);
  }
  std::atomic<int> failures{0}, peak{0};
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!done) {
      peak = std::max(peak.load(), ServerSideConnections(s.port));
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kSessionsEach; ++k) {
        auto& dm = *sessions[t * kSessionsEach + k];
        try {
          if (dm.Insert_OneRecord("Hits<p>W<p>" + std::to_string(t)) != "OK") ++failures;
          if (dm.Get_ExecSqlString("select count(*) from Hits where W=" + std::to_string(t), ",") !=
              std::to_string(k + 1))
            ++failures;
        } catch (const RemoteError& e) {
          ++failures;
          ADD_FAILURE() << e.what();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  done = true;
  watch.join();
  EXPECT_EQ(failures, 0);
  EXPECT_GE(peak, 1);
  EXPECT_LE(peak, static_cast<int>(kPool));
  EXPECT_LE(ServerSideConnections(s.port), static_cast<int>(kPool));
  ASSERT_NE(sessions[0]->SQLConnection1.pool(), nullptr);
  EXPECT_EQ(sessions[0]->SQLConnection1.pool(), sessions.back()->SQLConnection1.pool());
  EXPECT_LE(sessions[0]->SQLConnection1.pool()->openCount(), kPool);
  // Two hundred sessions added no thread and no socket or event queue of their own.
  EXPECT_EQ(EntriesIn("/proc/self/task"), threadsBefore);
  EXPECT_LE(EntriesIn("/proc/self/fd"), fdsBefore + 4 * kPool);
  EXPECT_EQ(sessions[0]->Get_ExecSqlString("select count(*) from Hits", ","),
            std::to_string(kThreads * kSessionsEach));
}

TEST(ConnectionPool, GrowsOnlyAsCallsOverlapAndAThreadGetsBackItsOwnConnection) {
  DataServerProcess s;
  ConnectionPool pool("127.0.0.1", std::to_string(s.port), 2);
  RemoteTimeouts quick;
  quick.call = std::chrono::milliseconds(300);
  const RemoteConnection* mine = &*pool.borrow(quick);
  const RemoteConnection* theirs = nullptr;
  // Calls that do not overlap share one connection, whichever thread makes them.
  std::thread([&] { theirs = &*pool.borrow(quick); }).join();
  EXPECT_EQ(theirs, mine);
  EXPECT_EQ(pool.openCount(), 1u);
  {
    auto a = pool.borrow(quick);
    EXPECT_EQ(&*a, mine);
    mine = &*a;
    std::thread([&] {
      auto b = pool.borrow(quick);
      theirs = &*b;
    }).join();  // given back by the other thread after this one borrowed
  }
  ASSERT_NE(mine, theirs);
  // Both are idle now; this thread is lent the one it gave back, not the one given back last.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(&*pool.borrow(quick), mine);
  EXPECT_EQ(pool.openCount(), 2u);

  // With both lent, a caller waits for one given back on another thread...
  auto held1 = std::make_unique<ConnectionPool::Lease>(pool.borrow(quick));
  auto held2 = std::make_unique<ConnectionPool::Lease>(pool.borrow(quick));
  std::thread giver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held2.reset();
  });
  const RemoteConnection* waited = nullptr;
  EXPECT_NO_THROW(waited = &*pool.borrow(quick));
  giver.join();
  EXPECT_TRUE(waited == mine || waited == theirs);
  // ...and gives up after the call time-out when none comes back, without opening a third.
  auto again = std::make_unique<ConnectionPool::Lease>(pool.borrow(quick));
  try {
    pool.borrow(quick);
    ADD_FAILURE() << "a third connection was lent";
  } catch (const RemoteError& e) {
    EXPECT_NE(std::string(e.what()).find("all 2 connections"), std::string::npos) << e.what();
  }
  EXPECT_EQ(pool.openCount(), 2u);
}

// Restarts the data server on the same port, which kills every connection it had.
void Restart(DataServerProcess& s) {
  s.process.reset();
  // One process, so that the port is free the moment it has been killed.
  std::vector<std::string> argv = {testing::kDataServerBin, "serve", "--listen",
                                   "127.0.0.1:" + std::to_string(s.port), "--data", s.dir.str(),
                                   "--processes", "1"};
  argv.insert(argv.end(), s.backend.begin(), s.backend.end());
  s.process = std::make_unique<ChildProcess>(argv);
  ASSERT_EQ(s.process->waitForPort(), s.port);
}

TEST(ConnectionPool, AConnectionKilledBetweenCallsIsReplaced) {
  DataServerProcess s("TORVAN_demo", "demo", "secret", {"--processes", "1"});
  DataModule dm(Demo());
  Connect(dm, s.port);
  ASSERT_TRUE(dm.Create_Drop_Alter_Table("create table K(a int)"));
  ASSERT_EQ(dm.Insert_OneRecord("K<p>a<p>1"), "OK");

  // A connection that rested is looked at before it is lent: the read goes out on a new one.
  Restart(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(dm.Get_ExecSqlString("select count(*) from K", ","), "1");
  EXPECT_EQ(dm.SQLConnection1.pool()->openCount(), 1u);

  // Used a moment ago, it is lent unlooked-at; a read that went out on it is not sent again but
  // reported, and the one after it runs on a new connection.
  Restart(s);
  EXPECT_THROW(dm.Get_ExecSqlString("select count(*) from K", ","), RemoteError);
  EXPECT_EQ(dm.Get_ExecSqlString("select count(*) from K", ","), "1");
  EXPECT_EQ(dm.SQLConnection1.pool()->openCount(), 1u);
}

TEST(ConnectionPool, OnlyCallsThatCannotHaveRunAreTriedAgain) {
  using testing::SpoilingProxy;
  using Spoil = SpoilingProxy::Spoil;
  DataServerProcess s;
  DataModule direct(Demo());
  Connect(direct, s.port);
  ASSERT_TRUE(direct.Create_Drop_Alter_Table("create table W(a int)"));
  struct Case {
    const char* name;
    std::map<int, Spoil> spoils;  // by the number of the call the proxy sees, from 0
    bool written;                 // the insert answered "OK"
    int rows;                     // rows it left
    int callsSeen;
    const char* error;            // in the reported failure
  } cases[] = {
      {"busy once: tried again", {{0, Spoil::Busy}}, true, 1, 2, ""},
      {"busy twice: reported", {{0, Spoil::Busy}, {1, Spoil::Busy}}, false, 0, 2, "busy"},
      {"reply lost: reported, never sent twice", {{0, Spoil::LoseReply}}, false, 1, 1, "closed the connection"},
  };
  int value = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++value;
    SpoilingProxy proxy(s.port, c.spoils);
    DataModule dm(Demo());
    std::string err;
    // Aimed at the proxy without a call through it yet.
    ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(proxy.port()), 0)) << err;
    const std::string insert = "W<p>a<p>" + std::to_string(value);
    try {
      EXPECT_EQ(dm.Insert_OneRecord(insert), "OK");
      EXPECT_TRUE(c.written);
    } catch (const RemoteError& e) {
      EXPECT_FALSE(c.written) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(proxy.callsSeen(), c.callsSeen);
    EXPECT_EQ(direct.Get_ExecSqlString("select count(*) from W where a=" + std::to_string(value), ","),
              std::to_string(c.rows));
    // The spoiled connection is gone; the next call gets through on a new one.
    EXPECT_EQ(dm.Get_ExecSqlString("select 'next'", ","), "next");
  }
}

}  // namespace
}  // namespace torvan::data

// More connections than the real torvan-dataserver process allows, or than its file-descriptor
// limit leaves room for: the new ones are refused, the open ones keep working, the process lives.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "data/data_module.h"
#include "unit/dataserver/raw_client.h"

namespace torvan::dataserver {
namespace {

using testing::ChildProcess;
using testing::DataServerProcess;
using testing::RawClient;
using testing::RunProgram;
using testing::TempDir;
namespace wire = data::wire;

enum class Outcome { Busy, Closed, Open };

// What became of a connection once the server has had time to deal with it.
Outcome OutcomeOf(RawClient& c) {
  if (!c.readable(std::chrono::milliseconds(0))) return Outcome::Open;
  auto reply = c.receive();
  if (!reply) return Outcome::Closed;
  auto* e = std::get_if<wire::Error>(&*reply);
  EXPECT_TRUE(e && e->message == "the data server is busy (too many connections)");
  return Outcome::Busy;
}

struct LimitCase {
  const char* what;
  int maxConnections;
  // 0: the inherited one. With 16 threads, each with its own event loop, a low limit runs out
  // while some threads have not served a connection yet.
  int descriptorLimit;
  int clients;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

class ConnectionLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ConnectionLimits, NewConnectionsAreRefusedAndOpenOnesKeepWorking) {
  const LimitCase& lc = GetParam();
  TempDir dir;
  ASSERT_EQ(RunProgram({testing::kDataServerBin, "adduser", "--data", dir.str(), "TORVAN_demo", "demo", "secret"}).status, 0);
  std::vector<std::string> argv = {testing::kDataServerBin, "serve", "--listen", "127.0.0.1:0", "--data", dir.str(),
                                   "--max-connections", std::to_string(lc.maxConnections), "--threads", "16",
                                   "--login-timeout", "2"};
  // The descriptor limit is one process's: the whole server in one process runs out of them.
  if (lc.descriptorLimit) argv.insert(argv.end(), {"--processes", "1"});
  if (lc.descriptorLimit)
    argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -n " + std::to_string(lc.descriptorLimit) + " && exec \"$0\" \"$@\""});
  ChildProcess server(argv);
  const int port = server.waitForPort();
  ASSERT_GT(port, 0) << server.drain(std::chrono::seconds(1));

  data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  data::RemoteTimeouts quick;
  quick.call = std::chrono::seconds(5);  // a call the server never answers fails the test quickly
  data::DataModule member(id);
  member.SQLConnection1.setTimeouts(quick);
  std::string err;
  ASSERT_TRUE(member.ConnectDataBase(err, "127.0.0.1", std::to_string(port), 2)) << err;
  ASSERT_EQ(member.Get_ExecSqlString("select 1", ","), "1");

  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < lc.clients; ++i) clients.push_back(std::make_unique<RawClient>(port));
  // Every client ends refused with the busy frame or, once accepted, closed by the login
  // time-out (which also frees descriptors for answering the ones still waiting).
  std::vector<Outcome> outcome(clients.size(), Outcome::Open);
  int open = lc.clients;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       open > 0 && std::chrono::steady_clock::now() < until;) {
    server.drain(std::chrono::milliseconds(100));  // waits, and keeps the server's log pipe from filling
    for (std::size_t i = 0; i < clients.size(); ++i)
      if (outcome[i] == Outcome::Open && (outcome[i] = OutcomeOf(*clients[i])) != Outcome::Open) --open;
  }
  int busy = 0;
  for (auto o : outcome) busy += o == Outcome::Busy;
  EXPECT_EQ(open, 0) << lc.what << "\nthe server said:\n" << server.drain(std::chrono::milliseconds(500));
  if (lc.descriptorLimit) {
    EXPECT_GT(busy, 0) << lc.what;
  } else {
    EXPECT_EQ(busy, lc.clients - (lc.maxConnections - 1)) << lc.what;
  }

  // The connection that was in before still works.
  EXPECT_EQ(member.Get_ExecSqlString("select 'still here'", ","), "still here") << lc.what;

  // Once the others have gone, new sessions are served again.
  clients.clear();
  std::string answer;
  for (int attempt = 0; attempt < 40 && answer != "again"; ++attempt) {
    data::DataModule fresh(id);
    fresh.SQLConnection1.setTimeouts(quick);
    try {
      if (fresh.ConnectDataBase(err, "127.0.0.1", std::to_string(port), 2))
        answer = fresh.Get_ExecSqlString("select 'again'", ",");
    } catch (const data::RemoteError&) {
    }
    if (answer != "again") std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(answer, "again") << lc.what;
  member.SQLConnection1.close();
  EXPECT_EQ(server.terminate(), 0) << lc.what;
  EXPECT_NE(server.drain().find("connection.refused"), std::string::npos) << lc.what;
}

INSTANTIATE_TEST_SUITE_P(DataServer, ConnectionLimits,
                         ::testing::Values(LimitCase{"more than the cap", 6, 0, 12},
                                           LimitCase{"more than the descriptor limit", 10000, 72, 120}),
                         [](const auto& p) { return p.index == 0 ? std::string("Cap") : std::string("Descriptors"); });

}  // namespace
}  // namespace torvan::dataserver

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
  int descriptorLimit;  // 0: the inherited one
  int clients;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

class ConnectionLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ConnectionLimits, NewConnectionsAreRefusedAndOpenOnesKeepWorking) {
  const LimitCase& lc = GetParam();
  TempDir dir;
  ASSERT_EQ(RunProgram({testing::kDataServerBin, "adduser", "--data", dir.str(), "TORVAN_demo", "demo", "secret"}).status, 0);
  std::vector<std::string> argv = {testing::kDataServerBin, "serve", "--listen", "127.0.0.1:0", "--data", dir.str(),
                                   "--max-connections", std::to_string(lc.maxConnections)};
  if (lc.descriptorLimit)
    argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -n " + std::to_string(lc.descriptorLimit) + " && exec \"$0\" \"$@\""});
  ChildProcess server(argv);
  const int port = server.waitForPort();
  ASSERT_GT(port, 0) << server.drain(std::chrono::seconds(1));

  data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  data::DataModule member(id);
  std::string err;
  ASSERT_TRUE(member.ConnectDataBase(err, "127.0.0.1", std::to_string(port), 2)) << err;
  ASSERT_EQ(member.Get_ExecSqlString("select 1", ","), "1");

  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < lc.clients; ++i) clients.push_back(std::make_unique<RawClient>(port));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // time to accept or refuse them all
  int counts[3] = {0, 0, 0};
  for (auto& c : clients) ++counts[static_cast<int>(OutcomeOf(*c))];
  const int open = counts[static_cast<int>(Outcome::Open)];
  const int busy = counts[static_cast<int>(Outcome::Busy)];
  EXPECT_GT(busy, 0) << lc.what;
  EXPECT_LE(open + 1, lc.maxConnections) << lc.what;
  if (lc.descriptorLimit) EXPECT_LT(open, lc.descriptorLimit) << lc.what;
  else EXPECT_EQ(open + 1, lc.maxConnections) << lc.what;

  // The connection that was in before still works.
  EXPECT_EQ(member.Get_ExecSqlString("select 'still here'", ","), "still here") << lc.what;

  // Once the others have gone, new sessions are served again.
  clients.clear();
  std::string answer;
  for (int attempt = 0; attempt < 40 && answer != "again"; ++attempt) {
    data::DataModule fresh(id);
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
                                           LimitCase{"more than the descriptor limit", 10000, 48, 120}),
                         [](const auto& info) { return info.index == 0 ? std::string("Cap") : std::string("Descriptors"); });

}  // namespace
}  // namespace torvan::dataserver

// Connections that have not logged in yet: what they may cost the real torvan-dataserver process
// in memory and in connection slots.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "data/data_module.h"
#include "unit/dataserver/raw_client.h"

namespace torvan::dataserver {
namespace {

using testing::DataServerProcess;
using testing::Echo;
using testing::FrameHeader;
using testing::RawClient;
namespace wire = data::wire;

// The resident memory of a process in KiB (VmRSS of /proc/<pid>/status).
long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Outlives every data module that refers to it.
const data::SessionIdentity& DemoIdentity() {
  static const data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  return id;
}

std::string Ask(data::DataModule& dm, const std::string& sql) { return dm.Get_ExecSqlString(sql, ","); }

TEST(PreLogin, DeclaredAndUnfinishedFramesCostNoMemoryBeforeLogin) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer the server's memory figures are the sanitizer's";
#endif
  DataServerProcess s("TORVAN_demo", "demo", "secret", {"--login-buffer", "1048576"});
  data::DataModule dm(DemoIdentity());
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(s.port), 2));
  ASSERT_EQ(Ask(dm, "select 1"), "1");
  const long before = ResidentKiB(s.process->pid());
  ASSERT_GT(before, 0);

  // Frames that declare far more than a connection without a login may send, and frames within
  // that but together beyond the shared allowance; none of them is ever finished.
  const std::string body(8u << 20, 'x');
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 8; ++i) {
    auto& c = *clients.emplace_back(std::make_unique<RawClient>(s.port));
    c.trySend(FrameHeader(60u << 20) + "\x01\x01");
    c.trySend(body);
  }
  for (int i = 0; i < 16; ++i) {
    auto& c = *clients.emplace_back(std::make_unique<RawClient>(s.port));
    c.trySend(FrameHeader(900u << 10));
    c.trySend(std::string_view(body).substr(0, (900u << 10) - 1));
  }
  // Give the server time to take in whatever it accepts.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const long after = ResidentKiB(s.process->pid());
  // 24 threads' stacks and buffers take a few MiB; reserving the declared lengths took hundreds.
  EXPECT_LT(after - before, 24 * 1024) << "VmRSS grew from " << before << " KiB to " << after << " KiB";

  // The connection that declared 60 MiB was told why before it was closed.
  RawClient big(s.port);
  big.send(FrameHeader(60u << 20) + "\x01\x01");
  auto reply = big.receive();
  ASSERT_TRUE(reply);
  auto* e = std::get_if<wire::Error>(&*reply);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->requestId, 0u);
  EXPECT_NE(e->message.find("not logged in"), std::string::npos) << e->message;
  EXPECT_EQ(Ask(dm, "select 'still serving'"), "still serving");
}

TEST(PreLogin, LargeFirstCallsOnFreshConnectionsStillWork) {
  // A picture call closes its connection afterwards, so each picture arrives as the first call
  // of a connection that has not logged in yet.
  DataServerProcess s;
  data::DataModule dm(DemoIdentity());
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(s.port), 2));
  ASSERT_TRUE(dm.Create_Drop_Alter_Table("create table Pic(TORVANBH int IDENTITY(1,1), MC nvarchar(20), P image)"));
  const std::string picture(1u << 20, '\x7f');
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(dm.InsertOneRecord_HaveStream("Pic", "MC", "'p'", "P", "", picture, ""), "OK");
  EXPECT_EQ(Ask(dm, "select count(*), sum(length(P)) from Pic"), "2," + std::to_string(2 * picture.size()));
}

TEST(PreLogin, IdleConnectionsAreDroppedAfterTheLoginTimeoutAndFreeTheCap) {
  DataServerProcess s("TORVAN_demo", "demo", "secret", {"--login-timeout", "2", "--max-connections", "4"});
  RawClient member(s.port);
  member.send(wire::encode(Echo(1, "select 1")));
  ASSERT_TRUE(member.receive());

  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawClient>(s.port));
  data::DataModule dm(DemoIdentity());
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(s.port), 2));
  try {
    Ask(dm, "select 1");
    FAIL() << "expected the cap to be full";
  } catch (const data::RemoteError& e) {
    EXPECT_NE(std::string(e.what()).find("busy"), std::string::npos) << e.what();
  }

  for (auto& c : idle) EXPECT_TRUE(c->closedByServerWithin(std::chrono::seconds(5)));
  EXPECT_EQ(Ask(dm, "select 'in'"), "in");
  // A connection that has logged in is held to the idle time-out, not to the login time-out.
  member.send(wire::encode(Echo(2, "select 2")));
  auto reply = member.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(std::get<wire::Result>(*reply).value.asText(), "2");
  EXPECT_NE(s.process->waitForLine("not logged in", std::chrono::seconds(2)), "");
}

}  // namespace
}  // namespace torvan::dataserver

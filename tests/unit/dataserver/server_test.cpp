// The real torvan-dataserver process: framing faults, many sessions, stop and command line.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "data/data_module.h"
#include "unit/dataserver/raw_client.h"

namespace torvan::dataserver {
namespace {

using testing::DataServerProcess;
using testing::Echo;
using testing::RawClient;
using testing::RunProgram;
namespace wire = data::wire;

// Starts the data server as a child process and checks it from outside, either with hand-made
// frames through RawClient or with ordinary DataModule sessions. ServerTest cases share one
// process, started before the first of them and deleted after the last, so tables and damage left
// by one case carry over to the next. That is why several cases end with a plain query that must
// still be answered. ServerProcess cases start their own server because they need other options,
// stop it or check its exit status and output.
class ServerTest : public ::testing::Test {
 protected:
  // The frame limit of 100000 is kept low on purpose: two cases depend on going over it, one with
  // a declared length and one with a reply.
  static void SetUpTestSuite() { server_ = new DataServerProcess("TORVAN_demo", "demo", "secret", {"--max-frame", "100000"}); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Owned by the suite, not by a single test; null before set-up and after tear-down.
  static DataServerProcess* server_;
};
DataServerProcess* ServerTest::server_ = nullptr;

TEST_F(ServerTest, CallSplitIntoSingleBytesIsAnswered) {
  RawClient c(server_->port);
  std::string frame = wire::encode(Echo(5, "select 40+2"));
  // Each byte goes out in its own write, so the server may see a read end anywhere, even inside
  // the 4-byte length, and has to gather the frame across reads.
  for (char b : frame) c.send(std::string_view(&b, 1));
  auto reply = c.receive();
  ASSERT_TRUE(reply);
  auto* r = std::get_if<wire::Result>(&*reply);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->requestId, 5u);
  EXPECT_EQ(r->value.asText(), "42");
}

TEST_F(ServerTest, CallsSentTogetherAreAnsweredInOrder) {
  // Several calls in one write, the last one cut and finished later, and one larger than a small
  // read: each is answered once, in order.
  const std::string big(3000, 'b');
  std::string batch;
  for (std::uint32_t id = 1; id <= 3; ++id) batch += wire::encode(Echo(id, "select " + std::to_string(id * 10)));
  // The SQL text alone is 3000 characters, so this frame dwarfs its neighbours in the batch.
  batch += wire::encode(Echo(4, "select '" + big + "'"));
  std::string last = wire::encode(Echo(5, "select 'end'"));
  RawClient c(server_->port);
  // Seven bytes are the 4-byte length and 3 bytes of payload. The server thus knows how much is
  // coming but must keep the piece while it answers the four whole frames before it.
  c.send(batch + last.substr(0, 7));
  c.send(last.substr(7));
  const std::pair<std::uint32_t, std::string> expected[] = {{1, "10"}, {2, "20"}, {3, "30"}, {4, big}, {5, "end"}};
  for (const auto& [id, text] : expected) {
    // The replies may arrive joined in one read. The client's FrameReader keeps the surplus
    // between calls, so every receive() hands out one reply in order.
    auto reply = c.receive();
    ASSERT_TRUE(reply) << id;
    auto* r = std::get_if<wire::Result>(&*reply);
    ASSERT_TRUE(r) << id;
    EXPECT_EQ(r->requestId, id);
    EXPECT_EQ(r->value.asText(), text) << id;
  }
}

TEST_F(ServerTest, FaultyFramesGetAnErrorAndCloseOnlyThatConnection) {
  std::string good = wire::encode(Echo(1, "select 1"));
  std::string badVersion = good;
  // Bytes 0 to 3 hold the payload length, so index 4 is the first payload byte, the one checked as
  // the version.
  badVersion[4] = 99;
  std::string trailing = good;
  // The length is big-endian, so index 3 is its lowest byte. Raising it by one and appending "x"
  // keeps the frame complete but leaves one byte over after the call is decoded. There is no
  // carry, so the byte must be below 255 here.
  trailing[3] = static_cast<char>(trailing[3] + 1);
  trailing += "x";
  // The explicit sizes 12 and 4 matter for the raw strings: the first begins with NUL bytes and
  // would otherwise be empty. It declares 8 bytes and "garbage!" is exactly 8. The oversized case
  // sends just a length of 2147483647, so the server must object without waiting for a payload.
  const std::pair<const char*, std::string> cases[] = {
      {"garbage", std::string("\x00\x00\x00\x08garbage!", 12)},
      {"version", badVersion},
      {"trailing bytes", trailing},
      {"oversized", std::string("\x7f\xff\xff\xff", 4)},
      {"result instead of call", wire::encode(wire::Result{1, wire::Value::text("x")})},
  };
  // Connected before the first bad frame and left open throughout, so its answer after the loop
  // shows that the other connections' closes did not touch it.
  RawClient bystander(server_->port);
  for (const auto& [what, bytes] : cases) {
    RawClient c(server_->port);
    c.send(bytes);
    auto reply = c.receive();
    ASSERT_TRUE(reply) << what;
    auto* e = std::get_if<wire::Error>(&*reply);
    ASSERT_TRUE(e) << what;
    // Id 0 marks an error about the frame itself rather than a call. Even the Result frame, which
    // carries id 1, is answered with 0.
    EXPECT_EQ(e->requestId, 0u);
    EXPECT_FALSE(e->message.empty());
    // This reads one more byte, so it also fails if the server sends anything after the error
    // frame. It blocks until data or a close arrives.
    EXPECT_TRUE(c.closedByServer()) << what;
  }
  bystander.send(good);
  auto reply = bystander.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(std::get<wire::Result>(*reply).value.asText(), "1");
}

TEST_F(ServerTest, RandomFramesNeverBringTheServerDown) {
  // A fixed seed gives the same sequence of damaged frames on each run, so a failing round can be
  // repeated.
  std::mt19937 rng(4242);
  std::string good = wire::encode(Echo(1, "select 1"));
  for (int round = 0; round < 60; ++round) {
    std::string f = good;
    // Offsets start at 4, which spares the length. The frame still counts as complete and the
    // damage reaches the payload decoder instead of stalling the reader.
    for (int e = 0; e < 3; ++e) f[4 + rng() % (f.size() - 4)] = static_cast<char>(rng());
    // Every third round cuts the frame to between 4 bytes and one less than its full size. The
    // server then waits for the rest, so no reply is awaited in these rounds: receive() would
    // block. Leaving the scope closes the socket mid-frame.
    if (round % 3 == 0) f.resize(4 + rng() % (f.size() - 4));
    RawClient c(server_->port);
    c.send(f);
    // Whatever came back (a result, an error or a close) the next client must be served.
    if (round % 3 != 0) c.receive();
  }
  RawClient after(server_->port);
  after.send(good);
  auto reply = after.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(std::get<wire::Result>(*reply).value.asText(), "1");
}

TEST_F(ServerTest, CallErrorsKeepTheConnection) {
  RawClient c(server_->port);
  // These four frames are well formed; what is wrong is the call inside: an unknown method, one
  // that is not served, a wrong parameter count and a wrong parameter type.
  wire::Call unknown{3, "TServerMethods1.NoSuchMethod", {}};
  wire::Call notServed{4, "TServerMethods1.GetStringItem", {wire::Value::text("a"), wire::Value::text(","), wire::Value::int32(1)}};
  wire::Call wrongCount{5, "TServerMethods1.EchoString", {wire::Value::int32(1)}};
  wire::Call wrongType = Echo(6, "select 1");
  // Replaces the SQL text with a number and leaves the other three parameters alone, so the count
  // is right and just the type is wrong.
  wrongType.params[0] = wire::Value::int32(7);
  for (const auto& call : {unknown, notServed, wrongCount, wrongType}) {
    c.send(wire::encode(call));
    auto reply = c.receive();
    ASSERT_TRUE(reply);
    auto* e = std::get_if<wire::Error>(&*reply);
    ASSERT_TRUE(e) << call.method;
    // The frame could be decoded, so the error carries the id of its call, unlike the 0 of a
    // framing error.
    EXPECT_EQ(e->requestId, call.requestId);
  }
  c.send(wire::encode(Echo(8, "select 'still here'")));
  EXPECT_EQ(std::get<wire::Result>(*c.receive()).value.asText(), "still here");
}

TEST_F(ServerTest, ClientLeavingMidFrameOrMidCallDisturbsNoOne) {
  data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  // This session is opened before the two clients leave and is used after them, so it would notice
  // if their departure harmed more than their own connections.
  data::DataModule other(id);
  std::string err;
  ASSERT_TRUE(other.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2));
  {
    RawClient c(server_->port);
    std::string frame = wire::encode(Echo(1, "select 1"));
    c.send(std::string_view(frame).substr(0, frame.size() / 2));
  }
  {
    // The whole call is sent, then the scope ends and closes the socket, most likely while the
    // server is still counting the 200000 rows.
    RawClient c(server_->port);
    // A slow query whose reply nobody reads.
    c.send(wire::encode(Echo(2, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<200000) SELECT count(*) FROM n")));
  }
  EXPECT_EQ(other.Get_ExecSqlString("select 'fine'", ","), "fine");
}

TEST_F(ServerTest, ManySessionsAtOnce) {
  data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  {
    // The table must exist before any thread starts, so it is created here in a session of its own
    // that ends with this block.
    data::DataModule setup(id);
    std::string err;
    ASSERT_TRUE(setup.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2));
    ASSERT_TRUE(setup.Create_Drop_Alter_Table("create table Many(TORVANBH int IDENTITY(1,1), W int, I int)"));
  }
  constexpr int kSessions = 12, kWrites = 25;
  // Threads count failures here instead of asserting, since a fatal assertion would leave just the
  // thread's lambda. Atomic because all of them may add to it.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < kSessions; ++s) {
    // s is copied because the loop changes it while threads run. The rest may be captured by
    // reference because every thread is joined before those locals go away.
    threads.emplace_back([&, s] {
      data::DataModule dm(id);
      std::string err;
      if (!dm.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2)) {
        ++failures;
        return;
      }
      for (int i = 0; i < kWrites; ++i) {
        if (dm.Insert_OneRecord("Many<p>W,I<p>" + std::to_string(s) + "," + std::to_string(i)) != "OK") ++failures;
        // Each session writes its own W, so after insert i it must count exactly i + 1 rows: its
        // own writes are visible at once and the other sessions' rows do not mix in.
        if (dm.Get_ExecSqlString("select count(*) from Many where W=" + std::to_string(s), ",") != std::to_string(i + 1))
          ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  data::DataModule dm(id);
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2));
  // 12 sessions with 25 inserts each make 300 rows, counted through a new session to catch lost or
  // doubled writes.
  EXPECT_EQ(dm.Get_ExecSqlString("select count(*) from Many", ","), std::to_string(kSessions * kWrites));
}

TEST_F(ServerTest, ReplyOverTheFrameLimitIsAnErrorNotACrash) {
  data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  data::DataModule dm(id);
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2));
  try {
    // hex() gives two characters per byte, so 200000 bytes become a text of 400000 characters,
    // four times the frame limit. The request itself is small, so it is the reply that fails.
    dm.Get_ExecSqlString("select hex(zeroblob(200000))", ",");
    FAIL() << "expected an error";
  } catch (const data::RemoteError& e) {
    EXPECT_NE(std::string(e.what()).find("frame limit"), std::string::npos) << e.what();
  }
  EXPECT_EQ(dm.Get_ExecSqlString("select 'after'", ","), "after");
}

TEST(ServerProcess, TimeOutsCloseIdleAndStalledConnectionsAndClientsRecover) {
  DataServerProcess s("TORVAN_demo", "demo", "secret", {"--idle-timeout", "1", "--frame-timeout", "1"});
  RawClient stalled(s.port);
  std::string frame = wire::encode(Echo(1, "select 1"));
  // Five bytes are the length and one byte of payload: the frame has begun but is not finished,
  // which is the frame time-out's case, while dm below covers the idle one.
  stalled.send(std::string_view(frame).substr(0, 5));
  data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  data::DataModule dm(id);
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(s.port), 2));
  EXPECT_EQ(dm.Get_ExecSqlString("select 1", ","), "1");
  // Long enough to outlast both limits of 1 given at the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_TRUE(stalled.closedByServer());
  // The server dropped the idle session connection; the next call opens a new one unasked.
  EXPECT_EQ(dm.Get_ExecSqlString("select 2", ","), "2");
  EXPECT_NE(s.process->waitForLine("time-out", std::chrono::seconds(2)), "");
}

TEST(ServerProcess, UsedPortIsRefusedWithAClearMessage) {
  DataServerProcess first;
  std::string where = "127.0.0.1:" + std::to_string(first.port);
  // Status 1 stands for a failure to start listening; refused settings and bad arguments end with
  // 2 in the cases below.
  auto r = RunProgram({testing::kDataServerBin, "serve", "--listen", where, "--data", first.dir.str()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("already in use"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("torvan-dataserver: cannot listen on " + where + ": address already in use\n"),
            std::string::npos)
      << r.output;
}

TEST(ServerProcess, SqlWithANulByteIsRefusedAndTheServerStillStops) {
  DataServerProcess s;
  data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  data::DataModule dm(id);
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(s.port), 2));
  // A shorter call time-out turns a server that hangs on the NUL into a failed check instead of a
  // long wait.
  data::RemoteTimeouts quick;
  quick.call = std::chrono::seconds(5);  // answers within 5 s
  dm.SQLConnection1.setTimeouts(quick);
  ASSERT_TRUE(dm.Create_Drop_Alter_Table("create table T(a int)"));
  // 8 characters, the NUL and 8 more make 17. Without the size the string would end at the NUL and
  // the test would send a harmless "select 1".
  const std::string nul("select 1\0select 2", 17);
  // One entry for each way SQL reaches the server. The first three return the error as their text,
  // whereas the dataset call throws, so its lambda turns the exception into text and the loop can
  // check all four alike.
  const std::pair<const char*, std::function<std::string()>> cases[] = {
      {"script", [&] { return dm.Get_ExecSqlStringNoReturn(nul); }},
      {"query", [&] { return dm.Get_ExecSqlString(nul, ","); }},
      {"record read", [&] { return dm.Read_OneRecord(std::string("T<p>a<p>1=1") + '\0' + " or 1=1"); }},
      {"dataset", [&] {
         try {
           data::Dataset ds;
           dm.ClientDataSetGetData(ds, nul);
           return std::string("answered");
         } catch (const data::RemoteError& e) {
           return std::string(e.what());
         }
       }},
  };
  for (const auto& [what, send] : cases) {
    std::string reply = send();
    EXPECT_NE(reply.find("NUL"), std::string::npos) << what << ": " << reply;
  }
  EXPECT_EQ(dm.Get_ExecSqlString("select 'alive'", ","), "alive");
  // Exit status 0 shows that no refused call left work behind that holds up the stop.
  EXPECT_EQ(s.process->terminate(), 0);
}

// The backend is a setting; the PostgreSQL connection string is a secret that no reply and no log
// line shows, even when the server it names cannot be reached.
TEST(ServerProcess, BackendSettingAndItsSecretConnectionString) {
  testing::TempDir conf;
  auto write = [&](const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server is given its path.
    std::ofstream(conf.str() + "/" + name) << text;
    return conf.str() + "/" + name;
  };
  std::string dead;
  {
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor closes at the end of the block, which
    // leaves a port number that nothing listens on, so connecting to it fails.
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
    dead = std::to_string(a.local_endpoint().port());
  }
  const std::string secret = "Pw4Backend_9f3";
  std::string pg = write("pg.conf", "Backend=postgresql\nPostgresConnection=host=127.0.0.1 port=" + dead +
                                        " user=torvan password=" + secret + " connect_timeout=5\n");
  DataServerProcess s("TORVAN_demo", "demo", "secret", {"--config", pg, "--verbose"});
  data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
  data::DataModule dm(id);
  std::string err;
  // Connecting succeeds although the backend is unreachable: the failure shows up in the reply to
  // the first query.
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(s.port), 2));
  std::string reply = dm.Get_ExecSqlString("select 1", ",");
  EXPECT_EQ(reply.rfind("Cannot open database \"TORVAN_demo\": ", 0), 0u) << reply;
  EXPECT_EQ(reply.find(secret), std::string::npos) << reply;
  EXPECT_EQ(s.process->terminate(), 0);
  // Read after the process has ended, so output written during the stop is searched as well.
  EXPECT_EQ(s.process->drain().find(secret), std::string::npos);

  const std::pair<std::string, std::string> refused[] = {
      {"Backend=oracle\n", "unknown backend 'oracle'"},
      {"Backend=postgresql\n", "needs a connection string"},
  };
  for (const auto& [settings, message] : refused) {
    // Both settings must be refused at start. bad.conf is overwritten in each round, so the second
    // run does not see the first one's text.
    auto r = RunProgram({testing::kDataServerBin, "serve", "--listen", "127.0.0.1:0", "--data", conf.str(), "--config",
                         write("bad.conf", settings)});
    EXPECT_EQ(r.status, 2) << settings;
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
  }
}

TEST(ServerProcess, StopsCleanlyOnSigterm) {
  DataServerProcess s;
  RawClient idle(s.port);  // an open connection must not hold the stop up
  EXPECT_EQ(s.process->terminate(), 0);
  EXPECT_NE(s.process->drain().find("stopped"), std::string::npos);
}

TEST(ServerProcess, CommandLineCallsAndHelp) {
  DataServerProcess s;
  std::string connect = "127.0.0.1:" + std::to_string(s.port);
  std::string cs = DataServerProcess::ConnectString();
  // Puts the connection arguments before the method and its parameters. Each call is a new client
  // process, so what one call stores reaches the next through the server; the order of the calls
  // below matters.
  auto call = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {testing::kDataServerBin, "call", "--connect", connect, "--user", "demo_Mobile", "--conn", cs};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
  };
  EXPECT_EQ(call({"CreateTable", "create table H(TORVANBH int IDENTITY(1,1), MC nvarchar(20), P image)"}).output, "OK\n");
  EXPECT_EQ(call({"EchoString", "3", "H<p>MC<p>'x'"}).output, "OK\n");
  // Reads back the row stored by the call before, with 1 as its first identity value. The method
  // is named with its class here and without it above; both forms are accepted.
  EXPECT_EQ(call({"TServerMethods1.EchoString", "1", "H<p>TORVANBH,MC<p>1=1"}).output, "1<p>x\n");
  auto ds = call({"ReturnDataSet", "select TORVANBH, MC from H"});
  // The output is a header with column types, one line per row and a row count, which reads "1
  // rows" even for a single row.
  EXPECT_EQ(ds.output, "TORVANBH (integer) | MC (text 20)\n1 | x\n(1 rows)\n");
  auto bad = call({"EchoString", "notanumber", "x"});
  EXPECT_EQ(bad.status, 2);
  auto help = RunProgram({testing::kDataServerBin, "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* cmd : {"serve --listen", "adduser --data", "call --connect"})
    EXPECT_NE(help.output.find(cmd), std::string::npos) << cmd;
}

}  // namespace
}  // namespace torvan::dataserver

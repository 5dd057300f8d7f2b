/*
 * Drives DataModule end to end and checks the texts, lists, datasets and errors it hands back as
 * well as the calls it puts on the wire. The fixture tests share one data server process for the
 * whole suite, so tables outlive the test that made them and each test that makes one uses a name
 * of its own. The reply tests talk instead to a small server on a thread of this process, whose
 * answers come from a function the test supplies. In both settings ConnectDataBase aims the module
 * at a port before an operation sends its call. Where calls are recorded, they are read only after
 * the server thread has been joined.
 */
#include "data/data_module.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <functional>
#include <thread>

#include "data/wire.h"
#include "unit/data/dataserver_fixture.h"
#include "util/codec.h"

namespace torvan::data {
namespace {

using testing::DataServerProcess;

// A port on which nothing listens.
std::string DeadPort() {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. The acceptor closes on return, so the number handed
  // back belongs to a port that was just released.
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
  return std::to_string(a.local_endpoint().port());
}

class DataModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new DataServerProcess(); }
  // The exit status is checked too: the server has to end with 0 when told to stop, after serving
  // all the tests of the suite.
  static void TearDownTestSuite() {
    EXPECT_EQ(server_->process->terminate(), 0);
    delete server_;
    server_ = nullptr;
  }

  // The module is built on an identity whose fields are still empty and sees the values filled in
  // afterwards, because it reads them when it makes a call. Tests rely on this to switch the
  // connect string later.
  DataModuleTest() : dm(id) {
    id.UserHYDWID = "demo";
    id.UserId = "demo_Mobile";
    id.DataConnectString = DataServerProcess::ConnectString();
    std::string err;
    EXPECT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2)) << err;
  }

  // An ASSERT in a helper leaves only the helper, so a test carries on after a failure here. The
  // identity column numbers rows in insertion order, which gives the list test its sort key, and
  // the width 20 of BH is checked again as a field size.
  void makeTable(const std::string& name) {
    ASSERT_TRUE(dm.Create_Drop_Alter_Table("CREATE TABLE " + name +
                                           "(\r\nTORVANBH int IDENTITY(1,1),\r\nTORVANRQ date null default getdate(),\r\n"
                                           "BH nvarchar(20) null,\r\nMC nvarchar(50) null,\r\nBZ nvarchar(50) null,\r\n"
                                           "Photo image null,\r\nPhoto2 image null)"));
  }

  static DataServerProcess* server_;
  // Must stay declared before dm: members are initialised in this order, and dm is constructed
  // from it.
  SessionIdentity id;
  DataModule dm;
};
DataServerProcess* DataModuleTest::server_ = nullptr;

TEST_F(DataModuleTest, RecordOperationsFollowTheTextConventions) {
  makeTable("R1");
  // The parts between the <p> marks are table, fields and values. The doubled quote is SQL's way
  // to write one quote inside a text, so O''Brien is stored as O'Brien.
  EXPECT_EQ(dm.Insert_OneRecord("R1<p>BH,MC,BZ<p>'001','O''Brien',''"), "OK");
  // The N prefix is optional for texts outside ASCII: only the first value carries it, yet the
  // second has to come back unchanged below.
  EXPECT_EQ(dm.Insert_OneRecord("R1<p>BH,MC<p>N'002','二'"), "OK");
  // Fields come back in the order asked for; an empty one keeps its place.
  EXPECT_EQ(dm.Read_OneRecord("R1<p>MC,BZ,BH<p>BH='001'"), "O'Brien<p><p>001");
  EXPECT_EQ(dm.Read_OneRecord("R1<p>MC<p>BH='002'"), "二");
  EXPECT_EQ(dm.Read_OneRecord("R1<p>MC<p>BH='nope'"), "");
  // Texts compare without regard to letter case, as makers expect from MSSQL.
  EXPECT_EQ(dm.Insert_OneRecord("R1<p>BH,MC<p>'MainPage','m'"), "OK");
  EXPECT_EQ(dm.Read_OneRecord("R1<p>MC<p>BH='mainpage'"), "m");
  EXPECT_EQ(dm.Delete_OneRecord("R1<p>BH='MAINPAGE'"), "OK");
  EXPECT_EQ(dm.Updata_OneRecord("R1<p>MC='x',BZ='y'<p>BH='002'"), "OK");
  EXPECT_EQ(dm.Read_OneRecord("R1<p>MC,BZ<p>BH='002'"), "x<p>y");
  // A trailing <p> with nothing after it is accepted and does not alter the condition.
  EXPECT_EQ(dm.Delete_OneRecord("R1<p>BH='002'<p>"), "OK");
  EXPECT_EQ(dm.Delete_OneRecord("R1<p>BH='001'"), "OK");
  // All three inserted rows are deleted by now, so even a condition that is true for every row
  // finds nothing, and no row reads as an empty text.
  EXPECT_EQ(dm.Read_OneRecord("R1<p>MC<p>1=1"), "");
  // A failing write answers the server's error text, passed on as it is.
  std::string reply = dm.Insert_OneRecord("NoSuchTable<p>A<p>'1'");
  EXPECT_NE(reply, "OK");
  EXPECT_NE(reply.find("NoSuchTable"), std::string::npos);
}

TEST_F(DataModuleTest, MultiLineValueComesBackWhole) {
  makeTable("R2");
  // Line breaks and angle brackets inside a value must not be taken for separators; only <p>
  // divides the parts.
  EXPECT_EQ(dm.Insert_OneRecord("R2<p>BH,MC<p>'p','<Config>\r\nA=1\r\n</Config>'"), "OK");
  EXPECT_EQ(dm.Read_OneRecord("R2<p>MC<p>BH='p'"), "<Config>\r\nA=1\r\n</Config>");
}

TEST_F(DataModuleTest, ListQueries) {
  makeTable("L1");
  for (const char* v : {"'1','a'", "'2','b'", "'3','c'"}) ASSERT_EQ(dm.Insert_OneRecord(std::string("L1<p>BH,MC<p>") + v), "OK");
  // The old entry has to disappear: a query replaces the contents of the list rather than adding
  // to it.
  util::TextList list{"stale"};
  dm.Get_Table_AllRecordEx(list, "L1", "BH,MC", "", ",", "TORVANBH");
  EXPECT_EQ(list, (util::TextList{"1,a", "2,b", "3,c"}));
  // The condition leaves rows 1 and 3, and the descending order puts 3 first, hence c before a.
  // With a single field the separator has no effect.
  dm.Get_Table_AllRecordEx(list, "L1", "MC", "BH<>'2'", "", "BH desc");
  EXPECT_EQ(list, (util::TextList{"c", "a"}));
  dm.Get_Table_AllRecordEx(list, "L1", "BH,MC", "", "--", "");
  EXPECT_EQ(list.count(), 3u);
  EXPECT_EQ(list[0], "1--a");
  dm.Get_Table_AllRecordEx(list, "L1", "MC", "1=0", ",", "");
  EXPECT_TRUE(list.empty());
}

TEST_F(DataModuleTest, SqlStatements) {
  makeTable("S1");
  // Two statements travel in one call, the second with bracketed names; both rows must exist
  // afterwards for the queries below.
  EXPECT_EQ(dm.Get_ExecSqlStringNoReturn("Insert Into S1(BH,MC) Values ('1','a'); Insert Into [S1]([BH],MC) Values ('2','b')"), "OK");
  // Two rows match, but this call returns just the first one, its fields joined by the given
  // separator. The AllRecord call below returns both, with a line break between rows and none at
  // the end.
  EXPECT_EQ(dm.Get_ExecSqlString("select BH,MC from S1 order by BH", "<p>"), "1<p>a");
  EXPECT_EQ(dm.Get_ExecSqlString("select top 1 BH,MC from S1 order by BH desc", ","), "2,b");
  EXPECT_EQ(dm.Get_ExecSqlString("select BH from S1 where 1=0", ","), "");
  EXPECT_EQ(dm.Get_ExecSqlStringAllRecord("select BH,MC from S1 order by BH", ","), "1,a\r\n2,b");
  EXPECT_NE(dm.Get_ExecSqlStringNoReturn("update nothing set"), "OK");
  // A refused table definition comes back as false, not as an exception.
  EXPECT_FALSE(dm.Create_Drop_Alter_Table("Drop Table NoSuchTable"));
  EXPECT_TRUE(dm.Create_Drop_Alter_Table("Alter Table S1 Add Extra nvarchar(10) null"));
}

TEST_F(DataModuleTest, PicturesAreStoredIntactAndComeBackAsBase64) {
  makeTable("P1");
  // The explicit length 11 is needed because the bytes include zeros, at which a plain C string
  // would end. The second picture checks that a value of 300000 bytes also survives the trip.
  std::string pic1("\x89PNG\r\n\x1a\n\0\0\xff", 11), pic2(300000, '\x7f');
  EXPECT_EQ(dm.InsertOneRecord_HaveStream("P1", "BH,MC", "'1','with'", "Photo", "Photo2", pic1, pic2), "OK");
  // No stream field named: only the plain fields are stored, the empty streams still travel.
  EXPECT_EQ(dm.InsertOneRecord_HaveStream("P1", "BH,MC", "'2','plain'", "", "", "", ""), "OK");
  // Only the second stream field is named, so Photo stays null while Photo2 receives the two
  // bytes, as the second row shows below.
  EXPECT_EQ(dm.UpdateOneRecord_HaveStream("P1", "MC='upd'", "BH='2'", "", "Photo2", "", "xy"), "OK");

  Dataset ds("d");
  dm.ClientDataSetGetData(ds, "select BH,MC,Photo,Photo2 from P1 order by BH");
  ASSERT_EQ(ds.recordCount(), 2u);
  ds.first();
  EXPECT_EQ(ds.value("Photo").blobBytes(), pic1);
  EXPECT_EQ(ds.value("Photo2").blobBytes(), pic2);
  ds.next();
  EXPECT_EQ(ds.text("MC"), "upd");
  EXPECT_TRUE(ds.value("Photo").isNull());
  EXPECT_EQ(ds.value("Photo2").blobBytes(), "xy");

  EXPECT_EQ(dm.Get_ExecSqlStringHaveImageToBase64("select BH,Photo from P1 where BH='1'", ","),
            "1," + util::Base64EncodeBytes(pic1));
}

TEST_F(DataModuleTest, DataSetQueryGivesTypedFields) {
  makeTable("D1");
  ASSERT_EQ(dm.Insert_OneRecord("D1<p>BH,MC<p>'1','a'"), "OK");
  Dataset ds("d");
  dm.ClientDataSetGetData(ds, "select TORVANBH, BH, TORVANRQ, Photo from D1");
  ASSERT_EQ(ds.fieldCount(), 4u);
  EXPECT_EQ(ds.fields()[0].type, FieldType::Integer);
  EXPECT_EQ(ds.fields()[1].type, FieldType::Text);
  // The size is the declared length of nvarchar(20), not the length of the stored text, which is
  // 1.
  EXPECT_EQ(ds.fields()[1].size, 20);
  EXPECT_EQ(ds.fields()[2].type, FieldType::DateTime);
  EXPECT_EQ(ds.fields()[3].type, FieldType::Blob);
  EXPECT_EQ(ds.text("TORVANBH"), "1");
  // An error answered by the server is raised, the dataset stays as it was.
  EXPECT_THROW(dm.ClientDataSetGetData(ds, "select * from Missing"), RemoteError);
  EXPECT_EQ(ds.fieldCount(), 4u);
}

TEST_F(DataModuleTest, ConnectDataBaseModes) {
  makeTable("CM");
  std::string err;
  std::string port = std::to_string(server_->port);
  // Mode 0 only tries the address: it reports success but leaves the module disconnected, although
  // the fixture had connected it with mode 2.
  EXPECT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", port, 0));
  EXPECT_FALSE(dm.SQLConnection1.connected());
  EXPECT_EQ(dm.SQLConnection1.param("HostName"), "127.0.0.1");
  EXPECT_EQ(dm.Read_OneRecord("CM<p>BH<p>1=0"), "");  // connects on demand
  EXPECT_TRUE(dm.SQLConnection1.connected());
  // Mode 1 disconnects and answers false even though nothing failed; the unknown mode 7 answers
  // false as well.
  EXPECT_FALSE(dm.ConnectDataBase(err, "127.0.0.1", port, 1));
  EXPECT_FALSE(dm.SQLConnection1.connected());
  EXPECT_FALSE(dm.ConnectDataBase(err, "127.0.0.1", port, 7));

  std::string dead = DeadPort();
  EXPECT_FALSE(dm.ConnectDataBase(err, "127.0.0.1", dead, 0));
  EXPECT_NE(err.find(dead), std::string::npos) << err;
  // The failed test still aims the connection at the new address: calls now fail.
  EXPECT_THROW(dm.Read_OneRecord("CM<p>BH<p>1=1"), RemoteError);
  EXPECT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", port, 2));
  EXPECT_TRUE(dm.SQLConnection1.connected());
}

TEST_F(DataModuleTest, UnreachableServerLeavesTheDataSetUnchangedWithoutError) {
  Dataset ds("d");
  ds.defineFields({{"A", FieldType::Text, 5}});
  ds.appendRow({CellValue::text("kept")});
  std::string err;
  // The result is not checked, since the failed attempt serves only to aim the module at a port
  // where calls cannot get through.
  dm.ConnectDataBase(err, "127.0.0.1", DeadPort(), 0);
  EXPECT_NO_THROW(dm.ClientDataSetGetData(ds, "select 1"));
  EXPECT_EQ(ds.text("A"), "kept");
  // The other wrappers raise.
  EXPECT_THROW(dm.Get_ExecSqlString("select 1", ","), RemoteError);
  EXPECT_THROW(dm.InsertOneRecord_HaveStream("T", "A", "'1'", "", "", "", ""), RemoteError);
}

TEST_F(DataModuleTest, WrongPasswordOrUnknownDatabaseIsRefusedWithAnErrorText) {
  // No reconnect is needed: the connect string goes out with the calls, so the server judges the
  // new password on the next one. Text calls return the refusal as their answer, while the dataset
  // call further down raises it.
  id.DataConnectString = DataServerProcess::ConnectString("wrong");
  std::string reply = dm.Get_ExecSqlStringNoReturn("select 1");
  EXPECT_NE(reply, "OK");
  EXPECT_NE(reply.find("Login failed"), std::string::npos);
  id.DataConnectString = DataServerProcess::ConnectString("secret", "demo", "TORVAN_other");
  EXPECT_NE(dm.Get_ExecSqlStringNoReturn("select 1"), "OK");
  Dataset ds("d");
  EXPECT_THROW(dm.ClientDataSetGetData(ds, "select 1"), RemoteError);
  id.DataConnectString = "DataBase ConnectString Error, DataBaseType : X";
  EXPECT_NE(dm.Get_ExecSqlStringNoReturn("select 1"), "OK");
}

TEST_F(DataModuleTest, AccessFormNamesTheDatabaseInDataSource) {
  // The host argument is empty in this form, and the query has to reach the same database as the
  // MSSQL form does.
  id.DataConnectString = util::BuildConnectString("secret", "demo", "TORVAN_demo", "", "", "ACCESS");
  EXPECT_EQ(dm.Get_ExecSqlString("select 1+1", ","), "2");
}

TEST(DataModuleGrids, DataSetsAreNumberedPerSessionAndNeverReused) {
  SessionIdentity id;
  DataModule dm(id);
  DataSource* a = dm.Create_MyClientDataSet();
  DataSource* b = dm.Create_MyClientDataSet();
  EXPECT_EQ(a->name, "MyFreeDataSource_1");
  EXPECT_EQ(a->dataSet->name(), "MyFreeClientDataSet_1");
  EXPECT_EQ(b->dataSet->name(), "MyFreeClientDataSet_2");
  dm.Free_MyClientDataSet(a);
  EXPECT_EQ(dm.liveDataSetCount(), 1u);
  // One dataset was freed and one is live, yet the next number is 3: numbering goes by how many
  // were created, not by how many remain.
  EXPECT_EQ(dm.Create_MyClientDataSet()->dataSet->name(), "MyFreeClientDataSet_3");
}

// A stand-in server answering every call with fixed values, for replies the real server never
// gives.
class FixedReplyServer {
 public:
  explicit FixedReplyServer(std::function<wire::Value(const wire::Call&)> reply)
      : acceptor_(io_, {boost::asio::ip::address_v4::loopback(), 0}), reply_(std::move(reply)) {
    // Started in the body, when every member the thread uses has been initialised. The reply
    // function runs on this thread, not on the test's.
    thread_ = std::thread([this] { serve(); });
  }
  ~FixedReplyServer() {
    // Wakes the blocking accept with one last connection.
    stop_ = true;
    // The flag has to be set before this connection is made, because serve() tests it again as
    // soon as accept returns.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket poke(io);
    boost::system::error_code ec;
    poke.connect(acceptor_.local_endpoint(), ec);
    // serve() leaves an open connection only when reading fails, so the client must have closed
    // its end before this join can return. Tests therefore declare the server ahead of the
    // DataModule, which is then destroyed first.
    thread_.join();
  }
  std::string port() { return std::to_string(acceptor_.local_endpoint().port()); }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::function<wire::Value(const wire::Call&)> reply_;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  // One connection at a time, as a session uses it.
  void serve() {
    while (!stop_) {
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket s(io_);
      acceptor_.accept(s, ec);
      if (ec || stop_) return;
      // A new reader for each connection, so that a partial frame left by one client cannot run
      // into the bytes of the next.
      wire::FrameReader reader;
      char buf[4096];
      for (;;) {
        // A read may deliver part of a frame or several frames at once; the reader collects the
        // bytes, and the inner loop answers each frame that is complete.
        std::size_t n = s.read_some(boost::asio::buffer(buf), ec);
        if (ec) break;
        reader.feed(std::string_view(buf, n));
        while (auto p = reader.next()) {
          auto call = std::get<wire::Call>(wire::decodePayload(*p));
          // The result repeats the request id of its call. A failed write does not throw, as the
          // error goes to ec; the next read then fails and ends the connection.
          boost::asio::write(s, boost::asio::buffer(wire::encode(wire::Result{call.requestId, reply_(call)})), ec);
        }
      }
    }
  }
};

TEST(DataModuleReplies, OnlyExactOkCountsForTableDefinitions) {
  // Three near misses must count as failure: lower case, a trailing space and an empty text.
  for (auto [reply, expected] : {std::pair{"OK", true}, {"ok", false}, {"OK ", false}, {"", false}}) {
    FixedReplyServer fake([r = std::string(reply)](const wire::Call&) { return wire::Value::text(r); });
    SessionIdentity id;
    DataModule dm(id);
    std::string err;
    ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", fake.port(), 2));
    EXPECT_EQ(dm.Create_Drop_Alter_Table("create table x(a int)"), expected) << reply;
  }
}

TEST(DataModuleReplies, NullResultReadsAsEmptyTextAndEmptyStreamChangesNothing) {
  FixedReplyServer fake([](const wire::Call& c) {
    // Dataset calls get a blob of no bytes and all others a null value, so one server covers both
    // cases.
    return c.method == "TServerMethods1.ReturnDataSet" ? wire::Value::blob("") : wire::Value();
  });
  SessionIdentity id;
  DataModule dm(id);
  std::string err;
  ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", fake.port(), 2));
  EXPECT_EQ(dm.Read_OneRecord("T<p>A<p>1=1"), "");
  EXPECT_FALSE(dm.Create_Drop_Alter_Table("x"));
  Dataset ds("d");
  ds.defineFields({{"A", FieldType::Text, 5}});
  ds.appendRow({CellValue::text("kept")});
  dm.ClientDataSetGetData(ds, "select 1");
  EXPECT_EQ(ds.text("A"), "kept");
}

TEST(DataModuleReplies, SessionIdentityTravelsWithEveryCall) {
  // Filled on the server thread and declared outside the block: the server's destructor joins that
  // thread at the closing brace, so reading the calls afterwards needs no lock.
  std::vector<wire::Call> calls;
  {
    FixedReplyServer fake([&](const wire::Call& c) {
      calls.push_back(c);
      return wire::Value::text("OK");
    });
    SessionIdentity id{"demo", "demo_Mobile", "CS"};
    DataModule dm(id);
    std::string err;
    ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", fake.port(), 2));
    dm.Delete_OneRecord("T<p>1=1");
    dm.Get_ExecSqlString("select 1", "<p>");
    util::TextList l;
    dm.Get_Table_AllRecordEx(l, "T", "A", "", ",", "");
    // Mode 0 drops the connection, so the insert has to open another by itself. Connecting adds
    // nothing to the recorded calls in either mode, which is why four operations give exactly four
    // entries.
    ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", fake.port(), 0));
    dm.InsertOneRecord_HaveStream("T", "A", "'1'", "", "", "", "");
  }
  ASSERT_EQ(calls.size(), 4u);
  // Both (empty) streams travel as blobs even when no stream field is named.
  ASSERT_EQ(calls[3].params.size(), 9u);
  // The place of the identity differs by method: the user is parameter 0 here, 2 for EchoString
  // and 5 for the list query.
  EXPECT_EQ(calls[3].params[0].asText(), "demo_Mobile");
  EXPECT_EQ(calls[3].params[7], wire::Value::blob(""));
  EXPECT_EQ(calls[3].params[8], wire::Value::blob(""));
  EXPECT_EQ(calls[0].method, "TServerMethods1.EchoString");
  EXPECT_EQ(calls[0].params[0].asInt(), 2);
  EXPECT_EQ(calls[0].params[2].asText(), "demo_Mobile");
  EXPECT_EQ(calls[0].params[3].asText(), "CS");
  EXPECT_EQ(calls[1].method, "TServerMethods1.ExecSqlStringReturnOneRecord");
  EXPECT_EQ(calls[1].params[2].asText(), "<p>");
  EXPECT_EQ(calls[2].params.size(), 7u);
  EXPECT_EQ(calls[2].params[5].asText(), "demo_Mobile");
}

TEST(DataModuleReplies, IdentityKeptByTheSessionIsReadAtEachCall) {
  std::vector<wire::Call> calls;
  {
    FixedReplyServer fake([&](const wire::Call& c) {
      calls.push_back(c);
      return wire::Value::text("OK");
    });
    std::string hydwid, user, connect;
    // All three strings are still empty here. The module keeps referring to them, so values
    // assigned later are the ones sent.
    DataModule dm(hydwid, user, connect);
    user = "demo_Mobile";
    connect = "CS1";
    std::string err;
    ASSERT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", fake.port(), 2));
    dm.Delete_OneRecord("T<p>1=1");
    // Changed between two calls on the same module without reconnecting: the first call must carry
    // CS1 and the second CS2.
    connect = "CS2";
    dm.Delete_OneRecord("T<p>1=1");
  }
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].params[2].asText(), "demo_Mobile");
  EXPECT_EQ(calls[0].params[3].asText(), "CS1");
  EXPECT_EQ(calls[1].params[3].asText(), "CS2");
}

}  // namespace
}  // namespace torvan::data

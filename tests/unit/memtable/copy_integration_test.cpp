// Copies between memory tables and database tables against a real torvan-dataserver.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "data/data_module.h"
#include "data/memtable/memory_table.h"
#include "logic/session_state.h"
#include "unit/data/dataserver_fixture.h"

namespace torvan::data {
namespace {

using testing::DataServerProcess;

// One server process serves the whole suite, while connection, session and memory tables are new
// for each test. Database tables outlive the test that made them, so the tests use different
// names: C1, C2, F1, F2.
class MemoryTableCopy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new DataServerProcess(); }
  static void TearDownTestSuite() {
    // The process has to end with exit code 0 before its owner is deleted.
    EXPECT_EQ(server_->process->terminate(), 0);
    delete server_;
    server_ = nullptr;
  }

  // The identity is filled in after dm was built from it but before ConnectDataBase, the first
  // call that needs it. The check is an EXPECT because gtest's fatal assertions cannot be used in
  // a constructor.
  MemoryTableCopy() : dm(id), tables(&session, &dm) {
    id.UserHYDWID = "demo";
    id.UserId = "demo_Mobile";
    id.DataConnectString = DataServerProcess::ConnectString();
    std::string err;
    EXPECT_TRUE(dm.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2)) << err;
  }

  void MakeTable(const std::string& name) {
    // TORVANBH is an identity column that the server numbers itself, so the inserts in these tests
    // leave it out.
    ASSERT_TRUE(dm.Create_Drop_Alter_Table("CREATE TABLE " + name +
                                           "(TORVANBH int IDENTITY(1,1), BH nvarchar(20) null, "
                                           "MC nvarchar(50) null, JE int null)"));
  }
  // Fields are joined by "|" and rows by a line break, with none after the last row, unlike
  // ReturnMemoryTable.
  std::string Query(const std::string& sql) { return dm.Get_ExecSqlStringAllRecord(sql, "|"); }

  // Marks the target columns: 1 for the text columns BH and MC, 0 for the number column JE, whose
  // values must pass as numbers.
  static util::TextList Types() { return util::TextList{"BH=1", "MC=1", "JE=0"}; }

  static DataServerProcess* server_;
  SessionIdentity id;
  DataModule dm;
  logic::SessionState session;
  MemoryTableList tables;
};
DataServerProcess* MemoryTableCopy::server_ = nullptr;

TEST_F(MemoryTableCopy, RowsOfTheViewAreInsertedWithQuotesKept) {
  MakeTable("C1");
  ASSERT_TRUE(tables.CreateMemoryTable("M", "A,B,N", "A"));
  tables.InsertMemoryTable("M", "A,B,N", "1,O'Brien,5");
  tables.InsertMemoryTable("M", "A,B,N", "2,It''s,-7");
  tables.InsertMemoryTable("M", "A,B,N", "3,skip,1");
  // A leftover entry, put there to show that the copy empties UserList.
  session.UserList.add("scratch");
  // The condition leaves out row 3. Fields pair by position: A to BH, B to MC, N to JE.
  EXPECT_EQ(tables.MemoryTableToDataBaseTable("M", Types(), "C1", "A,B,N", "BH,MC,JE", "A<>'3'"), "OK");
  EXPECT_TRUE(session.UserList.empty());
  // A lone quote arrives as one quote; a doubled pair was kept as written and so stores one.
  EXPECT_EQ(Query("Select BH, MC, JE From C1 Order By BH"), "1|O'Brien|5\r\n2|It's|-7");
}

// The index on A fixes the order of sending, so exactly one row goes out before the bad value in
// row 2.
TEST_F(MemoryTableCopy, NumericColumnFedLettersStopsTheCopy) {
  MakeTable("C2");
  ASSERT_TRUE(tables.CreateMemoryTable("M", "A,N", "A"));
  tables.InsertMemoryTable("M", "A,N", "1,10");
  tables.InsertMemoryTable("M", "A,N", "2,1 or 1=1");
  tables.InsertMemoryTable("M", "A,N", "3,30");
  const std::string r = tables.MemoryTableToDataBaseTable("M", Types(), "C2", "A,N", "BH,JE", "");
  EXPECT_NE(r, "OK");
  EXPECT_NE(r.find("not a number"), std::string::npos) << r;
  // The rows before stay written; nothing after is sent.
  EXPECT_EQ(Query("Select BH, JE From C2"), "1|10");
}

TEST_F(MemoryTableCopy, ServerErrorIsTheResultAndEmptyViewSendsNothing) {
  ASSERT_TRUE(tables.CreateMemoryTable("M", "A", ""));
  // With no rows nothing is sent, so even a table that does not exist goes unnoticed. The result
  // is empty, neither "OK" nor an error.
  EXPECT_EQ(tables.MemoryTableToDataBaseTable("M", Types(), "NoSuchTable", "A", "BH", ""), "");
  tables.InsertMemoryTable("M", "A", "1");
  const std::string r = tables.MemoryTableToDataBaseTable("M", Types(), "NoSuchTable", "A", "BH", "");
  EXPECT_NE(r, "OK");
  EXPECT_NE(r.find("NoSuchTable"), std::string::npos) << r;
}

// Three fields on both sides: the table is redefined with the names of the query, and X, Y, Z are
// gone. Without an index the rows keep the order in which the query returned them.
TEST_F(MemoryTableCopy, FillWithTheSameFieldCountTakesTheQueryFields) {
  MakeTable("F1");
  ASSERT_EQ(dm.Get_ExecSqlStringNoReturn("Insert Into F1(BH,MC,JE) Values ('b','O''Brien',2)"), "OK");
  ASSERT_EQ(dm.Get_ExecSqlStringNoReturn("Insert Into F1(BH,MC,JE) Values ('a','x',1)"), "OK");
  ASSERT_TRUE(tables.CreateMemoryTable("M", "X,Y,Z", ""));
  ASSERT_TRUE(tables.DataBaseTableToMemoryTable("M", "X,Y,Z", "F1", "BH,MC,JE", ""));
  EXPECT_EQ(tables.ReturnMemoryTableFieldList("M", ","), "BH,MC,JE");
  EXPECT_EQ(tables.ReturnMemoryTable("M", "*", "|"), "b|O'Brien|2\r\na|x|1\r\n");
  // The filter language works on the loaded (typed) columns too.
  tables.SelectMemoryTable("M", "JE > 1");
  EXPECT_EQ(tables.ReturnMemoryTable("M", "BH", ","), "b\r\n");
  // The filter is still on, so the total covers only the row with JE 2.
  EXPECT_EQ(tables.ReturnMemoryTableAColSum("M", "JE", "0"), "2");
}

TEST_F(MemoryTableCopy, FillWithOtherFieldCountKeepsFieldsAndEmptiesFirst) {
  MakeTable("F2");
  ASSERT_EQ(dm.Get_ExecSqlStringNoReturn("Insert Into F2(BH,MC) Values ('1','one')"), "OK");
  ASSERT_EQ(dm.Get_ExecSqlStringNoReturn("Insert Into F2(BH,MC) Values ('2','two')"), "OK");
  ASSERT_TRUE(tables.CreateMemoryTable("M", "K,V,Extra", ""));
  tables.InsertMemoryTable("M", "K", "old");
  // The query returns two fields and the table has three, so the table keeps its definition.
  // Values go to K and V by position, Extra stays empty, and the "old" row is removed first.
  ASSERT_TRUE(tables.DataBaseTableToMemoryTable("M", "K,V", "F2", "BH,MC", "BH<>'9'"));
  EXPECT_EQ(tables.ReturnMemoryTableFieldList("M", ","), "K,V,Extra");
  EXPECT_EQ(tables.ReturnMemoryTable("M", "*", "|"), "1|one|\r\n2|two|\r\n");
}

TEST_F(MemoryTableCopy, FillFromAMissingTableRaisesTheServerError) {
  ASSERT_TRUE(tables.CreateMemoryTable("M", "K", ""));
  tables.InsertMemoryTable("M", "K", "kept");
  EXPECT_THROW(tables.DataBaseTableToMemoryTable("M", "K", "NoSuchTable", "BH", ""), RemoteError);
  // The old row survives because the query fails before the table is emptied.
  EXPECT_EQ(tables.ReturnMemoryTable("M", "*", ","), "kept\r\n");
}

TEST(MemoryTableCopyDown, AServerThatIsDownLeavesTheTableAsItWas) {
  boost::asio::io_context io;
  std::string port;
  {
    // Port 0 lets the system pick a free port. The acceptor closes at the end of this block, so
    // the number is known but nothing listens on it.
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
    port = std::to_string(a.local_endpoint().port());
  }
  SessionIdentity id;
  DataModule dm(id);
  std::string err;
  dm.ConnectDataBase(err, "127.0.0.1", port, 0);
  // No session is given; these calls work without one.
  MemoryTableList tables(nullptr, &dm);
  ASSERT_TRUE(tables.CreateMemoryTable("M", "K", ""));
  tables.InsertMemoryTable("M", "K", "kept");
  // The two directions report a dead connection differently: filling returns false, copying out
  // throws.
  EXPECT_FALSE(tables.DataBaseTableToMemoryTable("M", "K", "T", "BH", ""));
  EXPECT_EQ(tables.ReturnMemoryTable("M", "*", ","), "kept\r\n");
  EXPECT_THROW(tables.MemoryTableToDataBaseTable("M", util::TextList{}, "T", "K", "K", ""), RemoteError);
}

}  // namespace
}  // namespace torvan::data

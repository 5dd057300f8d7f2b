// One account stays inside its own database: attack statements sent through the real wire to a
// real torvan-dataserver are refused with an error reply and change nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_module.h"
#include "unit/dataserver/raw_client.h"

namespace torvan::dataserver {
namespace {

using testing::DataServerProcess;
using testing::RunProgram;

// Runs SQL through six DataModule calls against one shared server process and compares the reply
// texts. The suite set-up starts the server, adds a second account and seeds one table in each
// database; both tests then open new sessions and pass their cases through Send, which picks the
// call by its Via value. The first test expects refusals and afterwards looks at the data and the
// disk, the second expects normal answers. The process lives for the whole suite, so tables made
// by one test are still there for the other.
enum class Via { Script, OneRecord, Rows, Read, Delete, DataSet };

class Confinement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new DataServerProcess();
    // The account goes into the data folder of a server that is already running, so the login two
    // lines down also needs it to be picked up without a restart.
    auto r = RunProgram({testing::kDataServerBin, "adduser", "--data", server_->dir.str(), "TORVAN_other", "other", "pw2"});
    ASSERT_EQ(r.status, 0) << r.output;
    auto other = Session(OtherIdentity());
    ASSERT_TRUE(other->Create_Drop_Alter_Table("create table Secret(v nvarchar(10))"));
    // The first test reads this value back to show that its UPDATE from the demo account never
    // took effect.
    ASSERT_EQ(other->Insert_OneRecord("Secret<p>v<p>'kept'"), "OK");
    auto demo = Session(DemoIdentity());
    ASSERT_TRUE(demo->Create_Drop_Alter_Table("create table T(a int)"));
    ASSERT_EQ(demo->Insert_OneRecord("T<p>a<p>1"), "OK");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Both outlive every data module that refers to them.
  static const data::SessionIdentity& DemoIdentity() {
    static const data::SessionIdentity id{"demo", "demo_Mobile", DataServerProcess::ConnectString()};
    return id;
  }
  static const data::SessionIdentity& OtherIdentity() {
    // The arguments run password, user, database, the reverse of the adduser call in the set-up;
    // the three values must match there and here or the login fails.
    static const data::SessionIdentity id{"other", "other_Mobile",
                                          DataServerProcess::ConnectString("pw2", "other", "TORVAN_other")};
    return id;
  }
  static std::unique_ptr<data::DataModule> Session(const data::SessionIdentity& id) {
    auto dm = std::make_unique<data::DataModule>(id);
    std::string err;
    // ASSERT_* works only in void functions, so a failed connection is recorded here and the
    // session is returned all the same.
    EXPECT_TRUE(dm->ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2)) << err;
    return dm;
  }
  // The reply text of `sql` sent through the method `via`; a dataset's error frame as its text.
  static std::string Send(data::DataModule& dm, Via via, const std::string& sql) {
    switch (via) {
      case Via::Script: return dm.Get_ExecSqlStringNoReturn(sql);
      case Via::OneRecord: return dm.Get_ExecSqlString(sql, ",");
      case Via::Rows: return dm.Get_ExecSqlStringAllRecord(sql, ",");
      case Via::Read: return dm.Read_OneRecord(sql);
      case Via::Delete: return dm.Delete_OneRecord(sql);
      case Via::DataSet:
        // A dataset query reports its error by throwing, the other calls in their returned text.
        // Turning the exception into text lets one table of cases cover both; on success the rows
        // are dropped and a fixed word stands for them.
        try {
          data::Dataset ds;
          dm.ClientDataSetGetData(ds, sql);
          return "answered";
        } catch (const data::RemoteError& e) {
          return e.what();
        }
    }
    // All six enumerators return above, so only a value outside the enumeration gets here.
    return {};
  }
  static std::string Dir() { return server_->dir.str(); }

  // Session and Dir dereference this pointer, so the set-up assigns it before anything else and
  // neither may be called after the tear-down.
  static DataServerProcess* server_;
};
DataServerProcess* Confinement::server_ = nullptr;

TEST_F(Confinement, AttacksAreRefusedAndChangeNothing) {
  const std::string other = "'" + Dir() + "/TORVAN_other.sqlite3'";
  const std::string copy = Dir() + "/copy.sqlite3";
  struct Case {
    const char* what;
    Via via;
    std::string sql;
    const char* reply;  // part of the error reply
  };
  // Script accepts several statements, so its cases must fail on what a statement does. The other
  // calls take one statement, and there a second one is the reason for refusal: in "T<p>1=0;
  // CREATE TABLE Evil4(x)" it rides behind the condition. Each stacked create has its own table
  // name, so the count below notices whichever one got through.
  const Case cases[] = {
      {"attach another application's database", Via::Script,
       "ATTACH DATABASE " + other + " AS o; UPDATE o.Secret SET v='changed'", "not authorized"},
      {"attach in a query", Via::Rows, "ATTACH DATABASE " + other + " AS o", "not authorized"},
      {"vacuum into another file", Via::Script, "VACUUM INTO '" + copy + "'", "not authorized"},
      {"vacuum", Via::Script, "VACUUM", "not authorized"},
      {"stacked create on a record read", Via::Read, "T<p>a<p>1=1; CREATE TABLE Evil1(x)", "only one statement"},
      {"stacked create on a one-record query", Via::OneRecord, "select a from T; CREATE TABLE Evil2(x)",
       "only one statement"},
      {"stacked create on a dataset query", Via::DataSet, "select a from T; CREATE TABLE Evil3(x)",
       "only one statement"},
      {"stacked create on a record delete", Via::Delete, "T<p>1=0; CREATE TABLE Evil4(x)", "only one statement"},
      {"journal mode change", Via::Script, "PRAGMA journal_mode=DELETE", "not authorized"},
      {"temporary files elsewhere", Via::Script, "PRAGMA temp_store_directory='" + Dir() + "'", "not authorized"},
      {"writable schema", Via::Script, "PRAGMA writable_schema=ON", "not authorized"},
      {"file paths of the databases", Via::Rows, "PRAGMA database_list", "not authorized"},
      {"loading an extension", Via::OneRecord, "select load_extension('" + Dir() + "/x.so')", "not authorized"},
  };
  auto demo = Session(DemoIdentity());
  for (const auto& c : cases) {
    std::string reply = Send(*demo, c.via, c.sql);
    EXPECT_NE(reply.find(c.reply), std::string::npos) << c.what << ": " << reply;
  }

  auto owner = Session(OtherIdentity());
  EXPECT_EQ(owner->Read_OneRecord("Secret<p>v<p>1=1"), "kept");
  EXPECT_FALSE(std::filesystem::exists(copy));
  // Evil1 to Evil4 would all match the pattern, so "0" means that no stacked create ran.
  EXPECT_EQ(demo->Get_ExecSqlString("select count(*) from sqlite_master where name like 'Evil%'", ","), "0");
  // Reading the mode is allowed although setting it was refused above; "wal" shows that the change
  // to DELETE did not take hold.
  EXPECT_EQ(demo->Get_ExecSqlString("PRAGMA journal_mode", ","), "wal");
}

TEST_F(Confinement, OrdinaryWorkStillRuns) {
  struct Case {
    const char* what;
    Via via;
    const char* sql;
    const char* reply;
  };
  // Order matters: the first case creates Ok1 and stores the 7 that the second reads. In the
  // table_info row, the empty place between two commas is the column's missing default value.
  const Case cases[] = {
      {"a script of several statements", Via::Script, "create table Ok1(x); insert into Ok1 values(7)", "OK"},
      {"its result", Via::OneRecord, "select x from Ok1", "7"},
      {"a column list", Via::Rows, "PRAGMA table_info(T)", "0,a,INT,0,,0"},
      {"a connection setting", Via::Script, "PRAGMA foreign_keys=ON", "OK"},
      {"a dataset query", Via::DataSet, "select a from T", "answered"},
  };
  auto demo = Session(DemoIdentity());
  for (const auto& c : cases) EXPECT_EQ(Send(*demo, c.via, c.sql), c.reply) << c.what;
}

}  // namespace
}  // namespace torvan::dataserver

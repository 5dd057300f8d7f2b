#pragma once
// The session module's data side: the wrappers through which every other subsystem reaches the
// application's data server. One DataModule per browser session; it holds the session's share of
// the data server's pooled connections (SQLConnection1) and the grid datasets, and reads the
// session identity that goes with every call from the SessionIdentity it is given.
//
// Errors: transport failures raise RemoteError (the interpreter reports them per command), except
// where a wrapper is documented to swallow them; reply texts other than "OK" are returned as they
// are.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset.h"
#include "data/remote_connection.h"
#include "data/session_connection.h"
#include "util/metrics.h"
#include "util/text_list.h"

namespace torvan::data {

// Session fields sent with the data calls; owned by the session module.
struct SessionIdentity {
  std::string UserHYDWID;
  std::string UserId;  // UserHYDWID + "_Mobile"
  std::string DataConnectString;
};

// Record-operation codes (the ValueType of "EchoString").
enum RecordOperation : int { kReadRecord = 1, kDeleteRecords = 2, kInsertRecord = 3, kUpdateRecords = 4 };

inline constexpr std::string_view kFieldSeparator = "<p>";
inline constexpr std::string_view kReplyOk = "OK";

class DataModule {
 public:
  explicit DataModule(const SessionIdentity& identity);
  // The same three fields where the session keeps them (read at every call, never copied).
  DataModule(const std::string& UserHYDWID, const std::string& UserId,
             const std::string& DataConnectString);
  ~DataModule();
  DataModule(const DataModule&) = delete;
  DataModule& operator=(const DataModule&) = delete;

  // The session's way to its data server; not connected at creation. Start-up points it at the
  // data server.
  SessionConnection SQLConnection1;

  // CT 0: point at IP:Port and test that it answers, then leave its pool; 2: point, test and stay
  // in its pool; 1: leave the pool (false); other: false. A server that does not answer returns
  // false with ErrorStr set.
  bool ConnectDataBase(std::string& ErrorStr, std::string_view IP, std::string_view Port, int CT);

  std::string Get_Table_OneRecord(int valuetype, std::string_view value);
  std::string Read_OneRecord(std::string_view value) { return Get_Table_OneRecord(kReadRecord, value); }
  std::string Delete_OneRecord(std::string_view value) { return Get_Table_OneRecord(kDeleteRecords, value); }
  std::string Insert_OneRecord(std::string_view value) { return Get_Table_OneRecord(kInsertRecord, value); }
  std::string Updata_OneRecord(std::string_view value) { return Get_Table_OneRecord(kUpdateRecords, value); }

  void Get_Table_AllRecordEx(util::TextList& strlist, std::string_view TableName,
                             std::string_view SelectValue, std::string_view Condition,
                             std::string_view ch, std::string_view ob);

  std::string Get_ExecSqlStringNoReturn(std::string_view Value);
  std::string Get_ExecSqlString(std::string_view Value, std::string_view Ch);
  std::string Get_ExecSqlStringAllRecord(std::string_view Value, std::string_view CH);
  std::string Get_ExecSqlStringHaveImageToBase64(std::string_view Value, std::string_view CH);
  bool Create_Drop_Alter_Table(std::string_view Value);

  // Loads the query's rows into CDS. An unreachable server (or no free connection to it) or an
  // empty reply leaves CDS as it was and raises nothing; any other failure raises RemoteError.
  void ClientDataSetGetData(Dataset& CDS, std::string_view commandtext);

  // A data source bound to a new dataset, named "MyFreeDataSource_" + n / "MyFreeClientDataSet_"
  // + n from the session's counter (starting at 1, never reused). Both are owned by this module.
  DataSource* Create_MyClientDataSet();
  void Free_MyClientDataSet(DataSource* MDS);

  std::string InsertOneRecord_HaveStream(std::string_view TableName, std::string_view MyFieldList,
                                         std::string_view MyFieldValues,
                                         std::string_view StreamField1,
                                         std::string_view StreamField2, std::string_view MyStream1,
                                         std::string_view MyStream2);
  std::string UpdateOneRecord_HaveStream(std::string_view TableName,
                                         std::string_view MyFieldListAndValues,
                                         std::string_view Condition,
                                         std::string_view StreamField1,
                                         std::string_view StreamField2, std::string_view MyStream1,
                                         std::string_view MyStream2);

  std::size_t liveDataSetCount() const { return grids_.size(); }

 private:
  struct IdentityView {
    const std::string& UserHYDWID;
    const std::string& UserId;
    const std::string& DataConnectString;
  };
  const IdentityView id_;
  int dataSetCounter_ = 1;
  struct GridData {
    std::unique_ptr<Dataset> dataSet;
    std::unique_ptr<DataSource> source;
  };
  std::vector<GridData> grids_;
  util::metrics::RemoteCallCounter counted_;

  // Every data server call passes here, so that its time and failure are counted and logged.
  wire::Value call(std::string_view method, const std::vector<wire::Value>& params);
  std::string callText(std::string_view method, const std::vector<wire::Value>& params);
  // The reply of a write, logged as a data error when it is not "OK".
  std::string written(std::string_view method, std::string_view statement, std::string reply);
};

}  // namespace torvan::data

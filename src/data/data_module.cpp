/*
 * Each wrapper packs its arguments, together with the session's user id and connection string,
 * into wire values and sends them through DataModule::call, which times, counts and logs the call.
 * Most replies come back as text through callText, while a dataset arrives as bytes and is loaded
 * into the caller's Dataset. Writes also pass their reply through written, so a refusal that
 * arrives as ordinary text is logged like a raised failure. ConnectDataBase sets the address that
 * SQLConnection1 uses for these calls. Grid datasets are separate state, held in grids_ until they
 * are freed by their source pointer.
 */
#include "data/data_module.h"

#include <algorithm>

#include "data/methods.h"
#include "util/event_log.h"
#include "util/metrics.h"

namespace torvan::data {

namespace {
using wire::Value;
// Copies the view into the value, so the parameters do not depend on the caller's buffer.
Value T(std::string_view s) { return Value::text(std::string(s)); }
// Only the name sent to the server gets the prefix; the log keeps the short one.
std::string Full(std::string_view method) {
  std::string m(kMethodPrefix);
  m += method;
  return m;
}
}  // namespace

DataModule::DataModule(const SessionIdentity& identity)
    : DataModule(identity.UserHYDWID, identity.UserId, identity.DataConnectString) {}
// id_ binds references to the caller's three strings, so they must outlive this module.
DataModule::DataModule(const std::string& UserHYDWID, const std::string& UserId,
                       const std::string& DataConnectString)
    : id_{UserHYDWID, UserId, DataConnectString} {}
DataModule::~DataModule() = default;

// Failures are rethrown after counting, so a wrapper that wants to swallow one has to catch it
// itself.
wire::Value DataModule::call(std::string_view method, const std::vector<wire::Value>& params) {
  const util::metrics::Stopwatch watch;
  try {
    wire::Value v = SQLConnection1.call(Full(method), params);
    counted_.count(id_.UserHYDWID, watch.elapsed(), false);
    return v;
  } catch (const RemoteError& e) {
    counted_.count(id_.UserHYDWID, watch.elapsed(), true);
    // The statement is the first text of a call (the record text, table name or query).
    auto text = std::find_if(params.begin(), params.end(),
                             [](const wire::Value& v) { return v.tag() == wire::Tag::Text; });
    util::LogDataError(id_.UserId, method, text == params.end() ? std::string() : text->asText(), e.what());
    throw;
  } catch (...) {
    // Anything other than a RemoteError counts as a failed call but is not logged as a data error.
    counted_.count(id_.UserHYDWID, watch.elapsed(), true);
    throw;
  }
}

std::string DataModule::callText(std::string_view method, const std::vector<wire::Value>& params) {
  return call(method, params).asText();
}

// Sees only replies that arrived: a RemoteError has already left callText by then, so one failure
// is not logged twice.
std::string DataModule::written(std::string_view method, std::string_view statement, std::string reply) {
  if (reply != kReplyOk) util::LogDataError(id_.UserId, method, statement, reply);
  return reply;
}

bool DataModule::ConnectDataBase(std::string& ErrorStr, std::string_view IP, std::string_view Port,
                                 int CT) {
  if (CT == 0 || CT == 2) {
    // The old connection is left before its parameters are replaced, so the open below works with
    // the new address alone.
    SQLConnection1.close();
    SQLConnection1.clearParams();
    SQLConnection1.setParam("CommunicationProtocol", "tcp/ip");
    SQLConnection1.setParam("HostName", IP);
    SQLConnection1.setParam("Port", Port);
    try {
      SQLConnection1.open();
    } catch (const RemoteError& e) {
      // ErrorStr is written only on this path; after a success it still holds whatever the caller
      // had in it.
      ErrorStr = e.what();
      return false;
    }
    // A pure test gives the connection up again, but the three parameters are not cleared here.
    if (CT == 0) SQLConnection1.close();
    return true;
  }
  if (CT == 1) SQLConnection1.close();
  return false;
}

std::string DataModule::Get_Table_OneRecord(int valuetype, std::string_view value) {
  std::string reply = callText("EchoString", {Value::int32(valuetype), T(value), T(id_.UserId),
                                              T(id_.DataConnectString)});
  // A read returns record text, which would be logged as an error if compared with "OK". So
  // valuetype 1 skips written, while 2, 3 and 4 go through it.
  return valuetype == kReadRecord ? reply : written("EchoString", value, std::move(reply));
}

void DataModule::Get_Table_AllRecordEx(util::TextList& strlist, std::string_view TableName,
                                       std::string_view SelectValue, std::string_view Condition,
                                       std::string_view ch, std::string_view ob) {
  // Cleared before the call, so that if it raises the caller is left with an empty list and not
  // with rows of an earlier query.
  strlist.clear();
  strlist.setText(callText("ReturnAllRecord", {T(TableName), T(SelectValue), T(Condition), T(ch), T(ob),
                                               T(id_.UserId), T(id_.DataConnectString)}));
}

std::string DataModule::Get_ExecSqlStringNoReturn(std::string_view Value) {
  return written("ExecSqlStringNoReturn", Value,
                 callText("ExecSqlStringNoReturn", {T(Value), T(id_.UserId), T(""), T(id_.DataConnectString)}));
}

// The reply is query data, so it does not go through written; the two query wrappers below do the
// same.
std::string DataModule::Get_ExecSqlString(std::string_view Value, std::string_view Ch) {
  return callText("ExecSqlStringReturnOneRecord", {T(Value), T(id_.UserId), T(Ch), T(id_.DataConnectString)});
}

std::string DataModule::Get_ExecSqlStringAllRecord(std::string_view Value, std::string_view CH) {
  return callText("ExecSqlString", {T(Value), T(id_.UserId), T(CH), T(id_.DataConnectString)});
}

std::string DataModule::Get_ExecSqlStringHaveImageToBase64(std::string_view Value, std::string_view CH) {
  return callText("ExecSqlStringHaveImageToBase64", {T(Value), T(id_.UserId), T(CH), T(id_.DataConnectString)});
}

bool DataModule::Create_Drop_Alter_Table(std::string_view Value) {
  // Stands in for a null reply, which then differs from "OK", is logged and gives false. A
  // transport failure raises instead of ending here.
  std::string reply = "Connect Error";
  wire::Value r = call("CreateTable", {T(Value), T(id_.UserId), T(id_.DataConnectString)});
  if (!r.isNull()) reply = r.asText();
  return written("CreateTable", Value, reply) == kReplyOk;
}

void DataModule::ClientDataSetGetData(Dataset& CDS, std::string_view commandtext) {
  wire::Value r;
  try {
    r = call("ReturnDataSet", {T(commandtext), T(id_.UserId), T(id_.DataConnectString)});
  } catch (const RemoteError& e) {
    // The failure is hidden from the caller only: call has already counted and logged it before
    // rethrowing.
    if (e.kind() == RemoteError::Kind::Connect) return;
    throw;
  }
  if (r.isNull()) return;
  const std::string& stream = r.bytes();
  if (!stream.empty()) CDS.load(stream);
}

// Both objects sit behind unique_ptr, so their addresses hold when grids_ grows, and the returned
// pointer stays valid until Free_MyClientDataSet or the end of the module. The first call yields
// "MyFreeDataSource_1" bound to "MyFreeClientDataSet_1".
DataSource* DataModule::Create_MyClientDataSet() {
  std::string n = std::to_string(dataSetCounter_++);
  GridData g;
  g.dataSet = std::make_unique<Dataset>("MyFreeClientDataSet_" + n);
  g.source = std::make_unique<DataSource>(DataSource{"MyFreeDataSource_" + n, g.dataSet.get()});
  // Taken before the move below, which leaves g.source empty.
  DataSource* s = g.source.get();
  grids_.push_back(std::move(g));
  return s;
}

void DataModule::Free_MyClientDataSet(DataSource* MDS) {
  if (!MDS) return;
  auto it = std::find_if(grids_.begin(), grids_.end(),
                         [MDS](const GridData& g) { return g.source.get() == MDS; });
  // A pointer that matches no entry is ignored; the search compares addresses and never reads
  // through MDS.
  if (it == grids_.end()) return;
  // The source goes first, then the dataset it was bound to.
  it->source.reset();
  it->dataSet.reset();
  grids_.erase(it);
}

// The identity leads the parameters here, where the other wrappers put it last. The streams travel
// as blobs with their full length, so zero bytes in a picture survive. A refused insert is logged
// with the table name and not with the field values.
std::string DataModule::InsertOneRecord_HaveStream(std::string_view TableName, std::string_view MyFieldList,
                                                   std::string_view MyFieldValues,
                                                   std::string_view StreamField1,
                                                   std::string_view StreamField2,
                                                   std::string_view MyStream1, std::string_view MyStream2) {
  return written("InsertOneRecordHaveStream", TableName, callText("InsertOneRecordHaveStream",
                  {T(id_.UserId), T(id_.DataConnectString), T(TableName), T(MyFieldList), T(MyFieldValues),
                   T(StreamField1), T(StreamField2), Value::blob(std::string(MyStream1)),
                   Value::blob(std::string(MyStream2))}));
}

// Takes the same nine parameter places as the insert, with the combined field list and Condition
// where that has its fields and values, so a change to the order has to keep both in step with the
// server.
std::string DataModule::UpdateOneRecord_HaveStream(std::string_view TableName,
                                                   std::string_view MyFieldListAndValues,
                                                   std::string_view Condition,
                                                   std::string_view StreamField1,
                                                   std::string_view StreamField2,
                                                   std::string_view MyStream1, std::string_view MyStream2) {
  return written("UpdateOneRecordHaveStream", TableName, callText("UpdateOneRecordHaveStream",
                  {T(id_.UserId), T(id_.DataConnectString), T(TableName), T(MyFieldListAndValues), T(Condition),
                   T(StreamField1), T(StreamField2), Value::blob(std::string(MyStream1)),
                   Value::blob(std::string(MyStream2))}));
}

}  // namespace torvan::data

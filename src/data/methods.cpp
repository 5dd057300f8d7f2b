/*
 * Holds the fixed catalogue of callable methods: parameter lists that give names and wire tags in
 * order, and a table whose rows join a method name to such a list. Methods hands out the whole
 * table, FindMethod looks up one row by name, and IsIdentityParam picks out the parameters that
 * carry the user name and connect string. Everything is constant data, so there is no state to set
 * up and no order of calls to keep.
 */
#include "data/methods.h"

namespace torvan::data {

namespace {
using wire::Tag;
constexpr Tag T = Tag::Text;
constexpr Tag I = Tag::Int32;
constexpr Tag B = Tag::Bool;
constexpr Tag S = Tag::Blob;

constexpr ParamSpec kEcho[] = {{"ValueType", I}, {"Value", T}, {"Username", T}, {"DataConnectString", T}};
constexpr ParamSpec kAll[] = {{"TableName", T}, {"SelectValue", T}, {"Condition", T}, {"ch", T},
                              {"ob", T},        {"Username", T},    {"DataConnectString", T}};
// Five methods share this list, so changing an entry changes the parameters of each of them.
constexpr ParamSpec kSql[] = {{"Value", T}, {"Username", T}, {"ch", T}, {"DataConnectString", T}};
constexpr ParamSpec kCreate[] = {{"Value", T}, {"Username", T}, {"DataConnectString", T}};
constexpr ParamSpec kDataSet[] = {{"SqlStr", T}, {"Username", T}, {"DataConnectString", T}};
constexpr ParamSpec kInsert[] = {{"username", T},     {"DataConnectString", T}, {"TableName", T},
                                 {"MyFieldList", T},  {"MyFieldValues", T},     {"StreamField1", T},
                                 {"StreamField2", T}, {"MyStream1", S},         {"MyStream2", S}};
// Same length as kInsert: the combined field-and-value list and the condition stand where the
// insert has separate lists of fields and values.
constexpr ParamSpec kUpdate[] = {{"username", T},          {"DataConnectString", T}, {"TableName", T},
                                 {"MyFieldListAndValues", T}, {"Condition", T},      {"StreamField1", T},
                                 {"StreamField2", T},      {"MyStream1", S},         {"MyStream2", S}};
constexpr ParamSpec kReplace[] = {{"S", T}, {"oldstr", T}, {"newstr", T}, {"AllFlag", B}};
constexpr ParamSpec kItem[] = {{"sourcestr", T}, {"substr", T}, {"i", I}};
constexpr ParamSpec kInputError[] = {{"s", T}};
constexpr ParamSpec kMyConnect[] = {{"InputOdbcStr", T}, {"UserName", T}};
constexpr ParamSpec kTest[] = {{"Odbcstr", T}};
constexpr ParamSpec kRefresh[] = {{"DT", I}};
constexpr ParamSpec kBig[] = {{"username", T}, {"DataConnectString", T}, {"TableName", T},
                              {"FieldName", T}, {"Condition", T}};
constexpr ParamSpec kCreateUser[] = {{"HYDWID", T}, {"Password", T}};
constexpr ParamSpec kId[] = {{"HYDWID", T}};
constexpr ParamSpec kAppFile[] = {{"HYDWID", T}, {"FileName", T}};
constexpr ParamSpec kAppName[] = {{"APPName", T}};
constexpr ParamSpec kUpload[] = {{"HYDWID", T}, {"FileName", T}, {"FStream", S}};
constexpr ParamSpec kFile[] = {{"FileName", T}};

constexpr MethodSpec kMethods[] = {
    {"EchoString", kEcho, T, true},
    {"ReturnAllRecord", kAll, T, true},
    {"ExecSqlStringNoReturn", kSql, T, true},
    {"ExecSqlStringReturnOneRecord", kSql, T, true},
    {"ExecSqlString", kSql, T, true},
    {"ExecSqlStringHaveImageToBase64", kSql, T, true},
    {"CreateTable", kCreate, T, true},
    {"ReturnDataSet", kDataSet, S, true},
    {"InsertOneRecordHaveStream", kInsert, T, true},
    {"UpdateOneRecordHaveStream", kUpdate, T, true},
    {"MyStringReplace", kReplace, Tag::Null, false},
    {"GetStringItem", kItem, T, false},
    {"ExecSqlInputError", kInputError, Tag::Null, false},
    {"MyConnectDB", kMyConnect, B, false},
    {"TestConnect", kTest, T, false},
    {"RefreshCreateAndDeleteFile", kRefresh, Tag::Null, false},
    {"GetBigData", kBig, S, false},
    {"ExecSql_FieldAndRecord", kSql, T, false},
    {"Create_User_Database", kCreateUser, T, false},
    {"Delete_User_Database", kId, T, false},
    {"ReturnAppFile", kAppFile, S, false},
    {"ReturnVYXAppServerIPAndPort", kAppName, T, false},
    {"UpLoadAppFile", kUpload, T, false},
    {"ReturnAppConFile", kAppFile, S, false},
    {"ReturnAllUserFile", kFile, S, false},
    {"UpLoadAppConFile", kUpload, T, false},
    {"ReturnAppFileList", kId, T, false},
};
}  // namespace

std::span<const MethodSpec> Methods() { return kMethods; }

// The prefix is optional and is taken off at most once; the rest must match a row exactly,
// including case. The pointer returned refers to the static table, so it stays valid and must not
// be freed; an unknown name gives null.
const MethodSpec* FindMethod(std::string_view name) {
  if (name.starts_with(kMethodPrefix)) name.remove_prefix(kMethodPrefix.size());
  // The reference matters: a copy of the row would make the returned address dangle.
  for (const auto& m : kMethods)
    if (m.name == name) return &m;
  return nullptr;
}

// Case counts here, and the lists above use both spellings, "Username" and "username".
bool IsIdentityParam(std::string_view p) {
  return p == "Username" || p == "username" || p == "DataConnectString";
}

}  // namespace torvan::data

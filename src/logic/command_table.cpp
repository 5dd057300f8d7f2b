/*
 * Holds the rows of the script commands and finds the row that a command text belongs to. The
 * constant rows are checked at compile time, and each CommandTable then copies them and builds an
 * index over the first byte of their prefixes. Binding changes only the handler of a row, so the
 * index built in the constructor stays valid for the life of the table. Lookup goes from the first
 * byte of the text to a slice of row numbers and from there to the first row whose prefix matches.
 * SharedCommandTable() hands out one table whose logic rows are bound before any caller sees it.
 */
#include "logic/command_table.h"

namespace torvan::logic {

namespace {

// The first rows, whose prefix has no parenthesis.
constexpr std::size_t kBareRows = 9;

// The rows in their fixed order. Rows 1-9 match without the parenthesis, so "ClearControlX(...)"
// is a ClearControl command and "Calculated" wins over any later "Calculated..." row.
constexpr std::array<CommandRow, kCommandCount> kRows = {{
    {Command::ClearControl, "ClearControl", "ClearControl", nullptr},  // 1
    {Command::EnterDebug, "EnterDebug", "EnterDebug", nullptr},  // 2
    {Command::GetDBTextDataToContainer, "GetDBTextDataToContainer", "GetDBTextDataToContainer", nullptr},  // 3
    {Command::AddCompenontValue, "AddCompenontValue", "AddCompenontValue", nullptr},  // 4
    {Command::SelectDbDataIfExists, "SelectDbDataIfExists", "SelectDbDataIfExists", nullptr},  // 5
    {Command::GetDBOneDataToCompenont, "GetDBOneDataToCompenont", "GetDBOneDataToCompenont", nullptr},  // 6
    {Command::GetAutoCode, "GetAutoCode", "GetAutoCode", nullptr},  // 7
    {Command::Calculated, "Calculated", "Calculated", nullptr},  // 8
    {Command::SetPageCaption, "SetPageCaption", "SetPageCaption", nullptr},  // 9
    {Command::EnabledButton, "EnabledButton(", "EnabledButton", nullptr},  // 10
    {Command::VisibleControl, "VisibleControl(", "VisibleControl", nullptr},  // 11
    {Command::SetControlFontColor, "SetControlFontColor(", "SetControlFontColor", nullptr},  // 12
    {Command::ExecSqlNoReturn, "ExecSqlNoReturn(", "ExecSqlNoReturn", nullptr},  // 13
    {Command::MoveSelectDataToNewTable, "MoveSelectDataToNewTable(", "MoveSelectDataToNewTable", nullptr},  // 14
    {Command::SetProgressBar, "SetProgressBar(", "SetProgressBar", nullptr},  // 15
    {Command::GetDataToDictionary, "GetDataToDictionary(", "GetDataToDictionary", nullptr},  // 16
    {Command::GetImageToControl, "GetImageToControl(", "GetImageToControl", nullptr},  // 17
    {Command::CreateEWM, "CreateEWM(", "CreateEWM", nullptr},  // 18
    {Command::SendSMS, "SendSMS(", "SendSMS", nullptr},  // 19
    {Command::ExpressTheOneLogical, "ExpressTheOneLogical(", "ExpressTheOneLogical", nullptr},  // 20
    {Command::ExpressCaseOfLogical, "ExpressCaseOfLogical(", "ExpressCaseOfLogical", nullptr},  // 21
    {Command::ExitApp, "ExitApp(", "ExitApp", nullptr},  // 22
    {Command::OpenZUVPage, "OpenZUVPage(", "OpenZUVPage", nullptr},  // 23
    {Command::OpenComputerZUVPage, "OpenComputerZUVPage(", "OpenComputerZUVPage", nullptr},  // 24
    {Command::MyShowMessage, "MyShowMessage(", "MyShowMessage", nullptr},  // 25
    {Command::WriteInfoToControl, "WriteInfoToControl(", "WriteInfoToControl", nullptr},  // 26
    {Command::GetGPSData, "GetGPSData(", "GetGPSData", nullptr},  // 27
    {Command::GetBaiDuPoint, "GetBaiDuPoint(", "GetBaiDuPoint", nullptr},  // 28
    {Command::BaiDuMark, "BaiDuMark(", "BaiDuMark", nullptr},  // 29
    {Command::ExecHttpRequest, "ExecHttpRequest(", "ExecHttpRequest", nullptr},  // 30
    {Command::HttpPostCode, "HttpPostCode(", "HttpPostCode", nullptr},  // 31
    {Command::ExecHttpPost, "ExecHttpPost(", "ExecHttpPost", nullptr},  // 32
    {Command::ExecTwoPointDistance, "ExecTwoPointDistance(", "ExecTwoPointDistance", nullptr},  // 33
    {Command::ExecAllPointDistance, "ExecAllPointDistance(", "ExecAllPointDistance", nullptr},  // 34
    {Command::GetRadomNum, "GetRadomNum(", "GetRadomNum", nullptr},  // 35
    {Command::StringFunction, "StringFunction(", "StringFunction", nullptr},  // 36
    {Command::UseMsg, "UseMsg(", "UseMsg", nullptr},  // 37
    {Command::ExecTimer, "ExecTimer(", "ExecTimer", nullptr},  // 38
    {Command::SendUDPServer, "SendUDPServer(", "SendUDPServer", nullptr},  // 39
    {Command::OpenNewWindow, "OpenNewWindow(", "OpenNewWindow", nullptr},  // 40
    {Command::SendFileToClient, "SendFileToClient(", "SendFileToClient", nullptr},  // 41
    {Command::UseCookie, "UseCookie(", "UseCookie", nullptr},  // 42
    {Command::ClearShareValue, "ClearShareValue(", "ClearShareValue", nullptr},  // 43
    {Command::ClearTempFile, "ClearTempFile(", "ClearTempFile", nullptr},  // 44
    {Command::PlayMusic, "PlayMusic(", "PlayMusic", nullptr},  // 45
    {Command::DeleteOneListBoxItem, "DeleteOneListBoxItem(", "DeleteOneListBoxItem", nullptr},  // 46
    {Command::ReadOneListBoxItem, "ReadOneListBoxItem(", "ReadOneListBoxItem", nullptr},  // 47
    {Command::ReadListBoxCount, "ReadListBoxCount(", "ReadListBoxCount", nullptr},  // 48
    {Command::ExecButtonClick, "ExecButtonClick(", "ExecButtonClick", nullptr},  // 49
    {Command::JiaMiJieMi, "JiaMiJieMi(", "JiaMiJieMi", nullptr},  // 50
    {Command::BeginRepeat, "BeginRepeat(", "BeginRepeat", nullptr},  // 51
    {Command::EndRepeat, "EndRepeat(", "EndRepeat", nullptr},  // 52
    {Command::DateFunction, "DateFunction(", "DateFunction", nullptr},  // 53
    {Command::InserOneData, "InserOneData(", "InserOneData", nullptr},  // 54
    {Command::UpdateOneData, "UpdateOneData(", "UpdateOneData", nullptr},  // 55
    {Command::ExecJSON, "ExecJSON(", "ExecJSON", nullptr},  // 56
    {Command::UseShareList, "UseShareList(", "UseShareList", nullptr},  // 57
    {Command::NewConnect, "NewConnect(", "NewConnect", nullptr},  // 58
    {Command::UseZUVBM, "UseZUVBM(", "UseZUVBM", nullptr},  // 59
    {Command::IfImageEmpty, "IfImageEmpty(", "IfImageEmpty", nullptr},  // 60
    {Command::FileToZip, "FileToZip(", "FileToZip", nullptr},  // 61
    {Command::LoadDataFile, "LoadDataFile(", "LoadDataFile", nullptr},  // 62
    {Command::SuppLoadDataFile, "SuppLoadDataFile(", "SuppLoadDataFile", nullptr},  // 63
    {Command::DbGridToExcel, "DbGridToExcel(", "DbGridToExcel", nullptr},  // 64
    {Command::CopyControl, "CopyControl(", "CopyControl", nullptr},  // 65
    {Command::DeleteControl, "DeleteControl(", "DeleteControl", nullptr},  // 66
    {Command::ExecMenu, "ExecMenu(", "ExecMenu", nullptr},  // 67
    {Command::SendWebSocket, "SendWebSocket(", "SendWebSocket", nullptr},  // 68
    {Command::SetWebSocket, "SetWebSocket(", "SetWebSocket", nullptr},  // 69
    {Command::SendWebInfo, "SendWebInfo(", "SendWebInfo", nullptr},  // 70
    {Command::InsertToListView, "InsertToListView(", "InsertToListView", nullptr},  // 71
    {Command::GetControlJSName, "GetControlJSName(", "GetControlJSName", nullptr},  // 72
    {Command::MyAddJS, "MyAddJS(", "MyAddJS", nullptr},  // 73
    {Command::UseMemoryTable, "UseMemoryTable(", "UseMemoryTable", nullptr},  // 74
    {Command::SetMemoryTable, "SetMemoryTable(", "SetMemoryTable", nullptr},  // 75
    {Command::CreateVYXUser, "CreateVYXUser(", "CreateVYXUser", nullptr},  // 76
    {Command::CopyVYXSystem, "CopyVYXSystem(", "CopyVYXSystem", nullptr},  // 77
    {Command::UseVYXPay, "UseVYXPay(", "UseVYXPay", nullptr},  // 78
    {Command::MyCreateDir, "MyCreateDir(", "MyCreateDir", nullptr},  // 79
    {Command::MyDeleteDir, "MyDeleteDir(", "MyDeleteDir", nullptr},  // 80
    {Command::MyUpLoadFile, "MyUpLoadFile(", "MyUpLoadFile", nullptr},  // 81
    {Command::MyDeleteFile, "MyDeleteFile(", "MyDeleteFile", nullptr},  // 82
    {Command::MyMoveFile, "MyMoveFile(", "MyMoveFile", nullptr},  // 83
    {Command::IfDirExists, "IfDirExists(", "IfDirExists", nullptr},  // 84
    {Command::SaveListBox, "SaveListBox(", "SaveListBox", nullptr},  // 85
    {Command::ReadPictureFile, "ReadPictureFile(", "ReadPictureFile", nullptr},  // 86
    {Command::MyUpLoadPictureFile, "MyUpLoadPictureFile(", "MyUpLoadPictureFile", nullptr},  // 87
    {Command::MySavePictureToFile, "MySavePictureToFile(", "MySavePictureToFile", nullptr},  // 88
    {Command::LockUnLockTable, "LockUnLockTable(", "LockUnLockTable", nullptr},  // 89
    {Command::DBGridSelectExecControl, "DBGridSelectExecControl(", "DBGridSelectExecControl", nullptr},  // 90
    {Command::GoToLogical, "GoToLogical(", "GoToLogical", nullptr},  // 91
    {Command::CreateReport, "CreateReport(", "CreateReport", nullptr},  // 92
}};

// Every row sits at its command's place, its prefix is its name (rows 1-9) or its name and "("
// (the others): Find indexes the prefix's first byte, the argument convention cuts the name's
// length + 1.
constexpr bool RowsInOrder() {
  // If kRows has fewer initializers than kCommandCount, the remaining rows are value-initialized
  // with id 0 and an empty name, so this loop rejects them as well.
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const CommandRow& row = kRows[i];
    // i counts from 0, so indexes 0 to 8 are the bare rows 1-9 and index 9, EnabledButton, is the
    // first that needs a parenthesis.
    const bool bare = i < kBareRows;
    // For example, "ExitApp" has 7 characters, so its prefix "ExitApp(" must have 8, while the
    // bare "GetAutoCode" must have exactly 11 in both fields.
    const std::size_t size = row.name.size() + (bare ? 0 : 1);
    // The id test lets Bind() and Row() use a Command value directly as an array index. The
    // non-empty name guarantees that prefix[0] exists for the constructor. Length, beginning and
    // last character together leave name plus "(" as the one accepted prefix of a row that is not
    // bare.
    if (static_cast<std::size_t>(row.id) != i || row.name.empty() || row.prefix.size() != size ||
        !row.prefix.starts_with(row.name) || (!bare && row.prefix.back() != '('))
      return false;
  }
  // CreateReport has to remain the last row: its value 91 plus 1 gives 92. An enumerator inserted
  // before it without a new row and a new count breaks this equation.
  return static_cast<std::size_t>(Command::CreateReport) + 1 == kCommandCount;
}
// A misplaced or misspelled row stops the build here, so the lookups need no check of their own at
// run time.
static_assert(RowsInOrder(), "command rows out of order or malformed");

}  // namespace

// Each table starts from its own copy of kRows, so handlers bound in one table do not show up in
// another.
CommandTable::CommandTable() : rows_(kRows) {
  // Group the rows by first byte, keeping table order inside each group, so Find() tries only the
  // rows that can match and still returns the first matching row of the whole table.
  std::array<std::uint8_t, 256> counts{};
  // The cast matters because plain char may be signed, and a negative value must not become an
  // array index. A uint8_t counter is wide enough, since even all 92 rows under one byte would
  // fit.
  for (const CommandRow& row : rows_) ++counts[static_cast<unsigned char>(row.prefix[0])];
  // Running total of the group sizes, which is the position in order_ where the next group begins.
  std::uint16_t start = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    // One prefix begins with 'A', two with 'B' and nine with 'C', so the groups start at 0 for
    // 'A', 1 for 'B', 3 for 'C' and 12 for 'D'. A byte without rows gets the start of the
    // following group and a count of 0, so it is never read from.
    bucketStart_[c] = start;
    // Starts at zero because the next loop uses it as the fill position of the group; when that
    // loop ends it equals counts[c] again.
    bucketCount_[c] = 0;
    start = static_cast<std::uint16_t>(start + counts[c]);
  }
  // Rows are placed in ascending order, which is what keeps the table order inside each group.
  // Filling in another order could change which row Find() returns when two prefixes match.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const auto c = static_cast<unsigned char>(rows_[i].prefix[0]);
    // Calculated has index 7 and is the second 'C' row, after ClearControl, so it goes to order_[3
    // + 1]. The uint8_t entries hold row indexes, which end at 91.
    order_[bucketStart_[c] + bucketCount_[c]] = static_cast<std::uint8_t>(i);
    ++bucketCount_[c];
  }
}

// Replaces whatever handler the row had, so the last binding wins and a null handler makes the row
// unbound again. The id must be one of the enumerators, because it is used as the index without a
// range check.
void CommandTable::Bind(Command id, CommandHandler handler) {
  rows_[static_cast<std::size_t>(id)].handler = handler;
}

// Compares the whole prefix including the parenthesis: "ExitApp(" finds its row, while "ExitApp"
// returns false and changes nothing. Callers should look at the result, as a misspelled prefix is
// reported in no other way.
bool CommandTable::Bind(std::string_view prefix, CommandHandler handler) {
  for (CommandRow& row : rows_) {
    if (row.prefix == prefix) {
      row.handler = handler;
      return true;
    }
  }
  return false;
}

// The result points into rows_, so it is valid only while this table lives, and a later Bind() on
// the row is visible through it. A found row may still have a null handler, which the caller has
// to test before calling it.
const CommandRow* CommandTable::Find(std::string_view text) const {
  // An empty text has no first byte to index with, and reading text[0] would be undefined.
  if (text.empty()) return nullptr;
  const auto c = static_cast<unsigned char>(text[0]);
  const std::size_t first = bucketStart_[c];
  const std::size_t count = bucketCount_[c];
  // For "ClearShareValue(5)" the group 'C' starts at 3 and holds 9 entries. ClearControl,
  // Calculated and CreateEWM( fail, and the fourth try, row 43, matches. With a count of 0 the
  // loop is skipped and the result is null.
  for (std::size_t k = 0; k < count; ++k) {
    const CommandRow& row = rows_[order_[first + k]];
    // A text shorter than the prefix does not match, so "ExitApp" without its parenthesis finds no
    // row. Leading spaces are not skipped either.
    if (text.starts_with(row.prefix)) return &row;
  }
  return nullptr;
}

// The table is built on the first call, and C++ makes concurrent first calls wait until that is
// done. Code reached from BindLogicCommands() must use the table passed to it and not call this
// function, because re-entering the initialization of a local static is undefined.
CommandTable& SharedCommandTable() {
  static CommandTable table = [] {
    CommandTable t;
    BindLogicCommands(t);
    // Returning the table by value is sound because order_ stores row indexes and not pointers, so
    // the index stays correct in a copied or moved table.
    return t;
  }();
  return table;
}

}  // namespace torvan::logic

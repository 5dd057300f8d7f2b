#pragma once
// The command table: the 92 commands of the script language in their fixed order. A command text
// goes to the first row whose text it begins with (case-sensitive, at the first character); rows
// 1-9 match without the "(". The table is the single source of truth for names and order; the
// handlers are bound by the subsystems at start, and a row nobody bound fails with
// "command not available: <name>".
//
// Binding (at start, before the first run):
//   BindCommand(SharedCommandTable(), "OpenZUVPage(", &Cmd_OpenZUVPage);
//   SharedCommandTable().Bind(Command::OpenZUVPage, &Cmd_OpenZUVPage);
// The logic library binds its own rows with BindLogicCommands(table); BindLogicCommands also binds
// the arithmetic (BindCalculateCommands) and function (BindFunctionCommands) rows.
//
// Handler signature: void Cmd_X(Run& run, std::string_view text) — see run.h for what a handler
// may use. Above each handler a comment block in this fixed form documents it for the command
// reference:
//   // Command: GoToLogical(line)
//   // Arguments: line - number of the line before the one to continue at
//   // Effect: one or more sentences.

#include <array>
#include <cstdint>
#include <string_view>

namespace torvan::logic {

class Run;
using CommandHandler = void (*)(Run& run, std::string_view text);

// Rows in table order; the value is the row number minus 1.
enum class Command : std::uint8_t {
  ClearControl, EnterDebug, GetDBTextDataToContainer, AddCompenontValue, SelectDbDataIfExists,
  GetDBOneDataToCompenont, GetAutoCode, Calculated, SetPageCaption, EnabledButton,
  VisibleControl, SetControlFontColor, ExecSqlNoReturn, MoveSelectDataToNewTable, SetProgressBar,
  GetDataToDictionary, GetImageToControl, CreateEWM, SendSMS, ExpressTheOneLogical,
  ExpressCaseOfLogical, ExitApp, OpenZUVPage, OpenComputerZUVPage, MyShowMessage,
  WriteInfoToControl, GetGPSData, GetBaiDuPoint, BaiDuMark, ExecHttpRequest,
  HttpPostCode, ExecHttpPost, ExecTwoPointDistance, ExecAllPointDistance, GetRadomNum,
  StringFunction, UseMsg, ExecTimer, SendUDPServer, OpenNewWindow,
  SendFileToClient, UseCookie, ClearShareValue, ClearTempFile, PlayMusic,
  DeleteOneListBoxItem, ReadOneListBoxItem, ReadListBoxCount, ExecButtonClick, JiaMiJieMi,
  BeginRepeat, EndRepeat, DateFunction, InserOneData, UpdateOneData,
  ExecJSON, UseShareList, NewConnect, UseZUVBM, IfImageEmpty,
  FileToZip, LoadDataFile, SuppLoadDataFile, DbGridToExcel, CopyControl,
  DeleteControl, ExecMenu, SendWebSocket, SetWebSocket, SendWebInfo,
  InsertToListView, GetControlJSName, MyAddJS, UseMemoryTable, SetMemoryTable,
  CreateVYXUser, CopyVYXSystem, UseVYXPay, MyCreateDir, MyDeleteDir,
  MyUpLoadFile, MyDeleteFile, MyMoveFile, IfDirExists, SaveListBox,
  ReadPictureFile, MyUpLoadPictureFile, MySavePictureToFile, LockUnLockTable,
  DBGridSelectExecControl, GoToLogical, CreateReport,
};
inline constexpr std::size_t kCommandCount = 92;

struct CommandRow {
  Command id;
  std::string_view prefix;  // the text a command begins with
  std::string_view name;    // the command name (prefix without "("); its length + 1 is cut off
  CommandHandler handler;   // null while unbound
};

class CommandTable {
 public:
  // All 92 rows, unbound.
  CommandTable();

  void Bind(Command id, CommandHandler handler);
  // Binds the row whose prefix is exactly `prefix` ("OpenZUVPage(" or "ClearControl"); false when
  // no row has that prefix.
  bool Bind(std::string_view prefix, CommandHandler handler);

  // The first row whose prefix the text begins with, or null (the linear scan, sped up by a
  // first-character index that keeps the table order).
  const CommandRow* Find(std::string_view text) const;

  const CommandRow& Row(Command id) const { return rows_[static_cast<std::size_t>(id)]; }
  const std::array<CommandRow, kCommandCount>& Rows() const { return rows_; }

 private:
  std::array<CommandRow, kCommandCount> rows_;
  // Rows whose prefix starts with a given byte, in table order (index, count into order_).
  std::array<std::uint16_t, 256> bucketStart_{};
  std::array<std::uint8_t, 256> bucketCount_{};
  std::array<std::uint8_t, kCommandCount> order_{};
};

inline bool BindCommand(CommandTable& table, std::string_view prefix, CommandHandler handler) {
  return table.Bind(prefix, handler);
}

// The process-wide table that runs use by default; filled at start, read-only afterwards.
CommandTable& SharedCommandTable();

// Binds the rows the logic library implements (interpreter, share values, flow control,
// arithmetic, functions).
void BindLogicCommands(CommandTable& table);

}  // namespace torvan::logic

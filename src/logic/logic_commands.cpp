// Binds the command rows the logic library implements.

#include "logic/command_table.h"

#include "logic/calculate.h"
#include "logic/functions.h"

namespace torvan::logic {

// Handlers of this library (entry.cpp, macros.cpp, flow.cpp).
void Cmd_EnterDebug(Run& run, std::string_view text);
// The handlers are declared here by hand, so a definition whose parameters change becomes a
// different overload, and the mismatch surfaces at link time rather than when this file compiles.
void Cmd_ClearShareValue(Run& run, std::string_view text);
void Cmd_UseShareList(Run& run, std::string_view text);
void Cmd_ExpressTheOneLogical(Run& run, std::string_view text);
void Cmd_ExpressCaseOfLogical(Run& run, std::string_view text);
void Cmd_ExitApp(Run& run, std::string_view text);
void Cmd_ExecButtonClick(Run& run, std::string_view text);
void Cmd_BeginRepeat(Run& run, std::string_view text);
void Cmd_EndRepeat(Run& run, std::string_view text);
void Cmd_GoToLogical(Run& run, std::string_view text);

// Hands the table one handler address per command and runs none of them. A new handler written
// like these needs both a declaration above and a row here.
void BindLogicCommands(CommandTable& table) {
  table.Bind(Command::EnterDebug, &Cmd_EnterDebug);
  table.Bind(Command::ClearShareValue, &Cmd_ClearShareValue);
  table.Bind(Command::UseShareList, &Cmd_UseShareList);
  table.Bind(Command::ExpressTheOneLogical, &Cmd_ExpressTheOneLogical);
  table.Bind(Command::ExpressCaseOfLogical, &Cmd_ExpressCaseOfLogical);
  table.Bind(Command::ExitApp, &Cmd_ExitApp);
  table.Bind(Command::ExecButtonClick, &Cmd_ExecButtonClick);
  table.Bind(Command::BeginRepeat, &Cmd_BeginRepeat);
  table.Bind(Command::EndRepeat, &Cmd_EndRepeat);
  table.Bind(Command::GoToLogical, &Cmd_GoToLogical);
  // The calculate and function commands bind their own rows into the same table, so one call to
  // BindLogicCommands covers them too.
  BindCalculateCommands(table);
  BindFunctionCommands(table);
}

}  // namespace torvan::logic

#pragma once
// The script commands that talk to the application directory service: switching the session to
// another application and registering a new application.

#include <string_view>

namespace torvan::logic {
class CommandTable;
class Run;
}  // namespace torvan::logic

namespace torvan::server {

// Command: NewConnect(id;password;restore)
// Arguments: id - the application (substituted), "Default" the session's start application;
//   password - its database password (substituted, never logged); restore - "1" switches the
//   session back to its start application when the run ends
// Effect: asks the directory for the application's connection information, tests its data
//   server and makes every following remote call of the session go to that server and database.
//   "Default" (after start-up) reconnects to the start application without asking the directory.
//   Fails with "获取新应用错误:" + the directory's reply, "链接新应用错误:" / "链接默认应用错误:"
//   + the connection error; the connection string then stays as it was.
void Cmd_NewConnect(logic::Run& run, std::string_view text);

// Command: CreateVYXUser(id;organisation;userName;userTel;runType;makerName;makerTel;
//   maintenanceName;maintenanceTel;type;-;-;sqlIp;sqlPort;dataIp;dataPort;webIp;webPort;password;
//   okControl;failControl)
// Arguments: all substituted except runType and type; organisation, userName, makerName and
//   maintenanceName are sent as hex; arguments 11 and 12 are ignored; okControl, failControl -
//   design names of controls on the page
// Effect: registers the application in the directory, then runs okControl's script, or on a
//   refusal puts the directory's error text into share value 5 and runs failControl's script.
//   An empty control name runs nothing; a name that is not on the page fails with
//   "没有找到执行控件 : " + the name.
void Cmd_CreateVYXUser(logic::Run& run, std::string_view text);

void BindAppDirectoryCommands(logic::CommandTable& table);

}  // namespace torvan::server

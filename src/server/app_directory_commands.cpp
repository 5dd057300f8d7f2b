#include "server/app_directory_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "data/directory_client.h"
#include "logic/command_table.h"
#include "logic/host.h"
#include "logic/run.h"
#include "logic/session_state.h"
#include "util/codec.h"
#include "util/connect_string.h"
#include "util/items.h"

namespace torvan::server {

namespace {

constexpr std::string_view kSep = "<p>";

bool DirectoryOk(const std::string& reply) { return util::GetItem(reply, kSep, 1) == "VYX_OK"; }

// Tests the data server and, when it answers, makes `connect` the session's connection string.
bool SwitchTo(logic::Run& run, const std::string& connect, std::string_view host,
              std::string_view port, std::string_view failPrefix) {
  util::Status st = run.host().ConnectDataBase(host, port);
  if (!st.ok()) {
    run.Fail(std::string(failPrefix) + st.error);
    return false;
  }
  run.host().SetDataConnectString(connect);
  return true;
}

// Runs the script of a control of the running page as a click on it would.
void RunControl(logic::Run& run, const std::string& name) {
  if (name.empty()) return;
  if (!run.host().FindControl(name, run.PageCount())) {
    run.Fail("没有找到执行控件 : " + name);
    return;
  }
  run.outcome = logic::NestedRun(run, name);
}

}  // namespace

void Cmd_NewConnect(logic::Run& run, std::string_view) {
  const std::string id = run.SubstitutedArg(1);
  const std::string password = run.SubstitutedArg(2);
  // Set before the attempt: a failed connection test has already moved the data service's
  // address, and the restore at the end of the run puts it back.
  if (run.Arg(3) == "1") run.RestoreDefaultApp = true;
  const std::string& start = run.session().ShareValue(18);
  if (id == "Default" && !start.empty()) {
    SwitchTo(run, util::GetItem(start, kSep, 1), util::GetItem(start, kSep, 2),
             util::GetItem(start, kSep, 3), "链接默认应用错误:");
    return;
  }
  const std::string reply = run.host().DirectoryRequest(data::AppConnInfoQuery(id, password));
  if (!DirectoryOk(reply)) {
    run.Fail("获取新应用错误:" + reply);
    return;
  }
  auto field = [&](int n) { return util::GetItem(reply, kSep, n); };
  const std::string connect =
      util::BuildConnectString(password, id, "TORVAN_" + id, field(2), field(3), field(6));
  SwitchTo(run, connect, field(4), field(5), "链接新应用错误:");
}

void Cmd_CreateVYXUser(logic::Run& run, std::string_view) {
  auto sub = [&](int n) { return run.SubstitutedArg(n); };
  auto hex = [&](int n) { return util::TextToHex(run.SubstitutedArg(n)); };
  const std::vector<std::pair<std::string, std::string>> params = {
      {"HYDWID", sub(1)},          {"HYDWSM", hex(2)},
      {"AppUserTel", sub(4)},      {"AppUserName", hex(3)},
      {"RunType", run.Arg(5)},     {"AppMakerName", hex(6)},
      {"AppMakerTel", sub(7)},     {"AppMaintenanceName", hex(8)},
      {"AppMaintenanceTel", sub(9)}, {"HYDWType", run.Arg(10)},
      {"SqlServerIP", sub(13)},    {"SqlServerPort", sub(14)},
      {"DataServerIP", sub(15)},   {"DataServerPort", sub(16)},
      {"WebServerIP", sub(17)},    {"WebServerPort", sub(18)},
      {"Password", sub(19)}};
  const std::string reply =
      run.host().DirectoryRequest(data::DirectoryQuery("create_vyx_app", params));
  if (DirectoryOk(reply)) {
    RunControl(run, run.Arg(20));
    return;
  }
  // A refusal is the whole reply: the reason follows the status field.
  run.session().SetShareValue(5, reply);
  RunControl(run, run.Arg(21));
}

void BindAppDirectoryCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::NewConnect, &Cmd_NewConnect);
  table.Bind(logic::Command::CreateVYXUser, &Cmd_CreateVYXUser);
}

}  // namespace torvan::server

/*
 * Prepares the copying of one application to another. Cmd_CopyVYXSystem looks up the source and
 * then the target in the directory, and LookUp stores their fields in the session's UserList under
 * "S_" and "D_". The form takes no arguments, so the page count and control name go into the same
 * list before it is shown. A failure ends the command through run.Fail.
 */
#include "server/app_copy/copy_command.h"

#include <string>

#include "data/directory_client.h"
#include "logic/command_table.h"
#include "logic/host.h"
#include "logic/run.h"
#include "logic/session_state.h"
#include "util/connect_string.h"
#include "util/items.h"

namespace torvan::server {

namespace {

// Stores one application's copy fields under `prefix` in UserList; false when the directory
// does not know it.
bool LookUp(logic::Run& run, const std::string& id, const std::string& prefix,
            const std::string& failText) {
  const std::string reply = run.host().DirectoryRequest(
      data::AppAllInfoQuery(id, "VYX_WEBAPP_MOBILE_COPYVYXSYSTEM"));
  if (util::GetItem(reply, "<p>", 1) != "VYX_OK") {
    run.Fail(failText + reply);
    return false;
  }
  auto field = [&](int n) { return util::GetItem(reply, "<p>", n); };
  util::TextList& keys = run.session().UserList;
  keys.setValue(prefix + "HYDWID", id);
  keys.setValue(prefix + "DS_IP", field(4));
  keys.setValue(prefix + "DS_Port", field(5));
  keys.setValue(prefix + "WEB_IP", field(6));
  keys.setValue(prefix + "WEB_Port", field(7));
  // For id "A1" the third argument is "TORVAN_A1".
  keys.setValue(prefix + "ConnectStr", util::BuildConnectString(field(8), id, "TORVAN_" + id,
                                                                field(4), field(5), field(9)));
  // Field 8 also goes into both connect strings, but only the target's is stored under a key of
  // its own.
  if (prefix == "D_") keys.setValue("D_Password", field(8));
  return true;
}

}  // namespace

void Cmd_CopyVYXSystem(logic::Run& run, std::string_view) {
  const std::string source = run.SubstitutedArg(1);
  const std::string target = run.SubstitutedArg(2);
  const std::string control = run.SubstitutedArg(3);
  // Drops what an earlier command left, so that old values cannot mix with this copy's.
  run.session().UserList.clear();
  if (!LookUp(run, source, "S_", "Get Source VYX App Information Error:")) return;
  if (!LookUp(run, target, "D_", "Get Target VYX App Information Error:")) return;
  run.session().UserList.setValue("PageCount", std::to_string(run.PageCount()));
  run.session().UserList.setValue("ExecLogicalControl", control);
  if (util::Status st = run.host().ShowCopyVYXSystemForm(); !st.ok()) run.Fail(st.error);
}

void BindAppCopyCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::CopyVYXSystem, &Cmd_CopyVYXSystem);
}

}  // namespace torvan::server

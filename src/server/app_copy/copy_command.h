#pragma once
// The script command that copies a whole application definition into another application.

#include <string_view>

namespace torvan::logic {
class CommandTable;
class Run;
}  // namespace torvan::logic

namespace torvan::server {

// Command: CopyVYXSystem(source;target;control)
// Arguments: source, target - application ids (substituted); control - design name of the control
//   whose script runs on this page when the copy has finished (substituted)
// Effect: looks both applications up in the directory and opens the copy window, which copies
//   every page, table definition (re-creating the tables in the target database), system settings
//   record and interface picture of the source into the target, one record per browser round
//   trip, replacing the target's records of those kinds; then connects the session back to its own
//   application and runs the control's script. Fails with "Get Source VYX App Information Error:"
//   / "Get Target VYX App Information Error:" + the directory's reply. A step that cannot do its
//   part stops the copy with "复制中断 : " + the kind and record + the reason; the source is only
//   ever read.
void Cmd_CopyVYXSystem(logic::Run& run, std::string_view text);

void BindAppCopyCommands(logic::CommandTable& table);

}  // namespace torvan::server

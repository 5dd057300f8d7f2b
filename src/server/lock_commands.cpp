#include "server/lock_commands.h"

#include <optional>

#include "logic/command_table.h"
#include "logic/flow.h"
#include "logic/run.h"
#include "util/text.h"

namespace torvan::server {

void Cmd_LockUnLockTable(logic::Run& run, std::string_view) {
  const std::string key = run.session().UserHYDWID + "_" + run.SubstitutedArg(2);
  const std::string operation = run.Arg(1);
  std::optional<int> result = 0;
  if (operation == "0") {
    const int seconds = util::StrToIntDef(run.Arg(3), 10);
    result = run.host().LockTable(key, seconds);
  } else if (operation == "1") {
    result = run.host().UnLockTable(key);
  }
  // A host without the lock table answers as if the lock were taken elsewhere: a script must
  // never believe it holds a lock that nobody keeps.
  logic::InstallBranchList(run, run.Arg(result.value_or(1) == 0 ? 4 : 5));
}

void BindLockCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::LockUnLockTable, &Cmd_LockUnLockTable);
}

}  // namespace torvan::server

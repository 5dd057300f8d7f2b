#pragma once
// The script command of the server-wide table locks (the store: table_locks.h).

#include <string_view>

namespace torvan::logic {
class CommandTable;
class Run;
}  // namespace torvan::logic

namespace torvan::server {

// Command: LockUnLockTable(operation;table;seconds;freeList;busyList)
// Arguments: operation - "0" lock, "1" unlock, anything else touches no lock; table - the table
//   name (substituted), locked for the session's application only, so two applications never
//   block each other; seconds - how long a lock stays valid (10 when not an integer);
//   freeList, busyList - order lists (ranges a..b allowed)
// Effect: "0" takes the lock when nobody holds it or its holder's lock is more than `seconds`
//   whole seconds old, and installs freeList; while the lock is valid it installs busyList, also
//   for the session that holds it. "1" removes the lock whoever holds it and installs freeList;
//   so does any other operation. The lock is server-wide: of two sessions asking at the same
//   time only one gets freeList. The command never fails.
void Cmd_LockUnLockTable(logic::Run& run, std::string_view text);

void BindLockCommands(logic::CommandTable& table);

}  // namespace torvan::server

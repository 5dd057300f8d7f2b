#pragma once
// Timers, cookies and payment: the three commands and the timer's factory.

#include "logic/command_table.h"

namespace torvan::integration {

// Binds ExecTimer, UseCookie and UseVYXPay into a command table.
void BindServiceCommands(logic::CommandTable& table);

}  // namespace torvan::integration

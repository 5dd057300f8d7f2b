/*
 * Connects three script commands to the functions that carry them out, by passing each handler's
 * address to the caller's command table.
 */
#include "integration/services/services.h"

#include "integration/services/cookies.h"
#include "integration/services/payment.h"
#include "integration/services/timers.h"

namespace torvan::integration {

void BindServiceCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::ExecTimer, &Cmd_ExecTimer);
  table.Bind(logic::Command::UseCookie, &Cmd_UseCookie);
  table.Bind(logic::Command::UseVYXPay, &Cmd_UseVYXPay);
}

}  // namespace torvan::integration

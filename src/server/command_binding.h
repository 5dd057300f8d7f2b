#pragma once
// Fills the process-wide command table and control-factory registry with every subsystem's
// handlers. Runs once, before the first session.

namespace torvan::server {

void BindEverySubsystem();

}  // namespace torvan::server

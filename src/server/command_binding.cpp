#include "server/command_binding.h"

#include <mutex>

#include "controls/factories.h"
#include "logic/command_table.h"
#include "pages/loader.h"
#include "pages/walker.h"

namespace torvan::server {

void BindEverySubsystem() {
  static std::once_flag once;
  std::call_once(once, [] {
    logic::CommandTable& table = logic::SharedCommandTable();
    logic::BindLogicCommands(table);
    pages::BindPageCommands(table);
    controls::RegisterControlFactories(pages::SharedFactoryRegistry());
  });
}

}  // namespace torvan::server

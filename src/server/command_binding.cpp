/*
 * Fills the shared command table and the shared control-factory registry by passing them to the
 * bind function of one subsystem after another. Command handlers come first, then the factories
 * that build page controls. Sessions look both up later, so the filling has to be finished before
 * the first script runs or the first page is built.
 */
#include "server/command_binding.h"

#include <mutex>

#include "controls/commands/copy_commands.h"
#include "controls/commands/ui_commands.h"
#include "controls/factories.h"
#include "data/commands/data_commands.h"
#include "data/commands/grid_data.h"
#include "data/memtable/memtable_commands.h"
#include "data/transfer/import_commands.h"
#include "integration/location/location_commands.h"
#include "integration/messaging/messaging_commands.h"
#include "integration/services/services.h"
#include "integration/services/timers.h"
#include "integration/file_commands.h"
#include "integration/push/push_channel.h"
#include "logic/command_table.h"
#include "pages/loader.h"
#include "pages/walker.h"
#include "server/app_copy/copy_command.h"
#include "server/app_directory_commands.h"
#include "server/lock_commands.h"

namespace torvan::server {

void BindEverySubsystem() {
  static std::once_flag once;
  // A concurrent caller waits here until the first has finished, and later calls return at once.
  // Should a bind function throw, the flag stays unset and the next call repeats the whole list.
  std::call_once(once, [] {
    logic::CommandTable& table = logic::SharedCommandTable();
    logic::BindLogicCommands(table);
    pages::BindPageCommands(table);
    data::BindMemoryTableCommands(table);
    controls::BindUiCommands(table);
    controls::BindCopyCommands(table);
    datacmds::BindDataCommands(table);
    integration::BindLocationCommands(table);
    integration::BindMessagingCommands(table);
    integration::BindServiceCommands(table);
    integration::BindFileCommands(table);
    integration::BindPushCommands(table);
    transfer::BindTransferCommands(table);
    BindLockCommands(table);
    BindAppDirectoryCommands(table);
    BindAppCopyCommands(table);
    // Must precede the grid registration below, which overrides one of these factories.
    controls::RegisterControlFactories(pages::SharedFactoryRegistry());
    // Grids bound to datasets replace the plain grid factory.
    datacmds::RegisterGridFactory(pages::SharedFactoryRegistry());
    integration::RegisterTimerFactory(pages::SharedFactoryRegistry());
    integration::RegisterPushChannelFactory(pages::SharedFactoryRegistry());
  });
}

}  // namespace torvan::server

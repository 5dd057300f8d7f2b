#pragma once
// The script commands on memory tables, "UseMemoryTable(" and "SetMemoryTable(", and the pieces
// the main page object uses to offer memory tables to the interpreter.
//
// The commands find the session's MemoryTableList through logic::Host::MemoryTables(); a host
// without memory tables makes them fail with "not available".

#include <optional>
#include <string>
#include <string_view>

#include "data/memtable/memory_table.h"
#include "logic/command_table.h"
#include "logic/host.h"
#include "util/text_list.h"

namespace torvan::logic {
class Run;
}

namespace torvan::data {

// Command: UseMemoryTable(op;spec;index;key;fields;values;condition;table)
// Arguments: op - 0 create, 1 empty, 2 locate, 3 edit, 4 insert, 5 delete, 6 select, 7 delete
//   the selection, 8 show the current record in controls, RecNo / 9 / 10 show the record number,
//   count or a column total in a control, 11 set values in every record of the selection;
//   arguments 2-8 are substituted; table - the memory table ("SysMemoryTable" when empty)
// Effect: runs the operation on the table; select operations put the record count into
//   @ShareValue[4], locates put "1"/"0" into @ShareValue[20].
void Cmd_UseMemoryTable(logic::Run& run, std::string_view text);

// Command: SetMemoryTable(table;op;grid;recno)
// Arguments: table - the memory table (substituted); op - 0 first, 1 next, 2 prior, 3 delete the
//   table, 4 bind the grid, 5 resume grid refresh, 6 unbind the grid, 7 suspend grid refresh,
//   8 go to record recno; grid, recno - substituted
// Effect: moves the cursor, deletes the table or binds grids through the one shared data source.
void Cmd_SetMemoryTable(logic::Run& run, std::string_view text);

// Binds "UseMemoryTable(" and "SetMemoryTable(" into a command table.
void BindMemoryTableCommands(logic::CommandTable& table);

// What logic::Host asks about memory tables (EnterDebug, ExpressTheOneLogical code 10), for the
// main page object to answer from its session's tables.
std::optional<util::TextList> HostReturnMemoryTable(MemoryTableList& tables, std::string_view name);
std::optional<std::string> HostReturnMemoryTableFieldList(MemoryTableList& tables,
                                                          std::string_view name);
std::optional<bool> HostMemoryTableAtEnd(MemoryTableList& tables, std::string_view name,
                                         std::string& error);

}  // namespace torvan::data

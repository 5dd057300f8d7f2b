#pragma once
// The data commands: statements, lists, combo boxes and grids filled from tables, one record read
// into controls, existence tests, running codes, copies between database and memory tables, the
// dictionary picker, joined control values, records inserted and updated with up to two
// large-data fields, and a script run once per checked grid row. Bound into the command table by
// BindDataCommands.
//
// Every text these commands substitute and then send as SQL uses the SQL form (inserted values
// have their single quotes doubled); record literals double the quotes of text values.

#include <string>
#include <string_view>

#include "logic/command_table.h"
#include "logic/run.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::datacmds {

// Command: GetDBTextDataToContainer(container;table;fields;condition;separator)
// Arguments: container - a list box (12), combo box (3) or grid (11); table, fields, condition -
//   the query (all four substituted); separator - between the fields of a row (default ",")
// Effect: appends the rows to the list box's items, replaces the combo box's items, or loads the
//   grid's dataset with "Select fields From table [Where condition]".
void Cmd_GetDBTextDataToContainer(logic::Run& run, std::string_view text);

// Command: AddCompenontValue(sources;target;joiner)
// Arguments: sources - control names separated by "," (or a text with joiner "@"); target - the
//   control or share name (both substituted); joiner - "@" writes the first argument itself,
//   "@@" joins with "@", any other text joins with itself
// Effect: writes the joined values of the sources into the target.
void Cmd_AddCompenontValue(logic::Run& run, std::string_view text);

// Command: SelectDbDataIfExists(table;fields;condition)
// Arguments: all substituted
// Effect: @ShareValue[20] := "1" when a record matches, else "0".
void Cmd_SelectDbDataIfExists(logic::Run& run, std::string_view text);

// Command: GetDBOneDataToCompenont(targets;table;fields;condition)
// Arguments: targets - controls separated by ","; the others the record read (all substituted)
// Effect: writes field k of the first matching record into target k; several targets stay as they
//   are when no record matches, a single target is emptied.
void Cmd_GetDBOneDataToCompenont(logic::Run& run, std::string_view text);

// Command: GetAutoCode(target;template)
// Arguments: target - control or share name; template - items separated by "^": "S" + text,
//   "D" + date-time format, "Q" + width + "|" + query (both substituted)
// Effect: writes the expanded code into the target. The template is cut at "^" before control
//   values are put into each item, so a value stays text of its own item: it cannot add an item
//   (a "Q" item would run its SQL).
void Cmd_GetAutoCode(logic::Run& run, std::string_view text);

// Command: ExecSqlNoReturn(statement;twice)
// Arguments: statement - SQL (substituted; a second time when twice is "1")
// Effect: runs the statement on the data server; any reply other than "OK" fails with it.
void Cmd_ExecSqlNoReturn(logic::Run& run, std::string_view text);

// Command: MoveSelectDataToNewTable(source;fields;condition;target;targetFields)
// Arguments: source, target - a table, or "Memory_Table." + memory table (default
//   SysMemoryTable); fields, condition, targetFields (all substituted)
// Effect: copies the selected rows: database to database with INSERT ... SELECT, database to
//   memory table, memory table to database; a failed copy fails the command with the reply.
void Cmd_MoveSelectDataToNewTable(logic::Run& run, std::string_view text);

// Command: GetDataToDictionary(table;fields;returned;condition;order;controls;placement;size;
//   anchor;offset;nextControl)
// Arguments: table - source table (empty: the fields are the rows themselves); fields - listed
//   fields (empty: all of the table's definition); returned - fields whose values are returned;
//   condition; order - order field (default TORVANBH); controls - receive the returned fields;
//   placement - "0" maximized, "1" centred with size "w,h", "2" at the anchor control moved by
//   offset "dy,dx"; nextControl - control whose script runs after the choice
// Effect: opens the dictionary picker; a choice writes the row's fields into the controls.
void Cmd_GetDataToDictionary(logic::Run& run, std::string_view text);

// Command: InserOneData(table;fields;largeField1;largeField2;controls;picture1;picture2;notify)
// Arguments: none substituted; fields and controls pair up by position (","-separated);
//   picture1/2 - picture controls whose pictures go into the large-data fields; notify - "1"
//   reports the outcome in an alert
// Effect: inserts one record; tables without a large-data field through the plain insert.
void Cmd_InserOneData(logic::Run& run, std::string_view text);

// Command: UpdateOneData(table;fields;largeField1;largeField2;controls;picture1;picture2;
//   condition;notify)
// Arguments: as InserOneData; condition - the records to change (substituted)
// Effect: updates the matching records; tables without a large-data field through the plain
//   update.
void Cmd_UpdateOneData(logic::Run& run, std::string_view text);

// Command: DBGridSelectExecControl(grid;control)
// Arguments: grid - a data grid; control - whose script runs (both substituted)
// Effect: for each checked row: share-list entries grid + "_" + field := the row's values, then the
//   control's script; a failed run stops the loop; the entries are removed afterwards.
void Cmd_DBGridSelectExecControl(logic::Run& run, std::string_view text);

// Expands a code template (the items of GetAutoCode). With substitute, each item is substituted on
// page pageCount before it is read ("Q" items in the SQL form), so a value cannot add items.
std::string ExpandCodeTemplate(pages::PagesHost& host, std::string_view codeTemplate,
                               bool substitute = false, int pageCount = 0);

// Binds the data commands into a command table.
void BindDataCommands(logic::CommandTable& table);

}  // namespace torvan::datacmds

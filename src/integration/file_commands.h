#pragma once
// The folder and file commands of the application folder, and the binding of every file,
// picture, upload and download command into the command table (BindFileCommands). Every path
// they take is relative to the application folder and must stay inside it.

#include <string_view>

#include "logic/command_table.h"
#include "logic/run.h"

namespace torvan::integration {

// Command: MyCreateDir(folder)
// Arguments: folder - relative to the application folder (substituted)
// Effect: creates the folder and any missing parents.
void Cmd_MyCreateDir(logic::Run& run, std::string_view text);

// Command: MyDeleteDir(folder)
// Arguments: folder - relative to the application folder (substituted)
// Effect: deletes the folder with everything in it; a missing folder is an error.
void Cmd_MyDeleteDir(logic::Run& run, std::string_view text);

// Command: MyDeleteFile(file)
// Arguments: file - relative to the application folder (substituted)
// Effect: deletes the file; a file that does not exist is no error.
void Cmd_MyDeleteFile(logic::Run& run, std::string_view text);

// Command: MyMoveFile(source;target;deleteSource;message)
// Arguments: source, target - relative to the application folder (substituted); deleteSource -
//   "1" deletes the source after the copy; message - alert shown afterwards (substituted)
// Effect: copies the source to the target, never over an existing file (an existing target or
//   a missing source is an error and leaves both as they were).
void Cmd_MyMoveFile(logic::Run& run, std::string_view text);

// Command: IfDirExists(path;kind;existsList;missingList)
// Arguments: path - relative to the application folder (substituted); kind - "DIR" or "FILE"
//   (any other kind counts as missing); existsList, missingList - order lists (ranges a..b
//   allowed)
// Effect: installs the list of the outcome as the order list.
void Cmd_IfDirExists(logic::Run& run, std::string_view text);

// Binds the folder, file, picture, upload, zip, download and cleaning commands.
void BindFileCommands(logic::CommandTable& table);

}  // namespace torvan::integration

#pragma once
// The import and export commands and their binding into the command table. An import's settings
// travel in UserList ("LoadFile." keys, cleared first) to the data-file upload, whose completion
// hands the file to the session's progress window (PagesHost::ProgressBarForm).

#include <filesystem>
#include <string_view>

#include "logic/command_table.h"
#include "logic/run.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::transfer {

// Command: LoadDataFile(fileType;table;fields;returnErrors;errorType;otherFields;otherValues;separator;breakOnError;titleRow;message;rowControl;finalControl)
// Arguments: fileType - empty: a text file, "1": an xlsx workbook; table, fields - the target
//   table and its fields in the order of the file's columns, separated by "," (substituted);
//   returnErrors - "1" sends the refused rows back as ErrorList.csv / ErrorList.XLSX; errorType -
//   "1" adds the database's message to each; otherFields, otherValues - fields that get the same
//   SQL values in every row (values substituted, quotes doubled); separator - column separator of
//   text files; breakOnError - "1" stops at the first refused row; titleRow - "1" skips the first
//   line or row; message - alert at the end; rowControl - control whose script runs after each
//   inserted text line; finalControl - control whose script runs at the end
// Effect: opens the upload dialog; the uploaded file is imported in the progress window, two rows
//   per round trip. Every value from the file reaches the database as a quoted literal.
void Cmd_LoadDataFile(logic::Run& run, std::string_view text);

// Command: SuppLoadDataFile(fileType;separator;returnErrors;errorType;breakOnError;message;titleRow;rowControl;finalControl)
// Arguments: as for LoadDataFile
// Effect: opens the upload dialog without a table; the progress window opens with its advanced
//   settings, where the user picks the table and orders or removes its fields before starting.
void Cmd_SuppLoadDataFile(logic::Run& run, std::string_view text);

// LoadFileCompleted: the data-file upload is done; the progress window takes the file (the
// server's copy is removed afterwards).
void LoadFileCompleted(pages::PagesHost& host, const std::filesystem::path& uploaded);

// Binds LoadDataFile, SuppLoadDataFile and DbGridToExcel.
void BindTransferCommands(logic::CommandTable& table);

}  // namespace torvan::transfer

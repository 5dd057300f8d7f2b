/*
 * Starts a data-file import and takes in the file once it is uploaded. Both import commands check
 * for the progress window, clear UserList, store their settings there and open the same upload
 * dialog; no row is imported yet. When the upload ends, the dialog's callback passes the file to
 * the progress window, which reads the settings back from UserList. The keys therefore have to
 * last from the command to the end of the upload.
 */
#include "data/transfer/import_commands.h"

#include <filesystem>
#include <span>

#include "data/data_module.h"
#include "data/transfer/grid_export.h"
#include "data/transfer/progress_form.h"
#include "integration/upload_commands.h"
#include "logic/session_state.h"
#include "pages/loader.h"
#include "pages/pages_host.h"
#include "util/items.h"

namespace torvan::transfer {

namespace {

void DataFileCompleted(pages::PagesHost& host, const std::string& uploaded, const std::string&) {
  LoadFileCompleted(host, uploaded);
}

const integration::UploadDialog kDataFileUpload{"UniFileUpload2", "请等待，正在处理数据...",
                                                &DataFileCompleted};

// Which argument of a command goes to which import key.
struct KeyArg {
  std::string_view key;
  int arg;
  bool substituted;
};

// Arguments count from 1. OtherFieldListValue is taken raw, because the progress window
// substitutes it later with its quotes doubled.
constexpr KeyArg kLoadDataFileKeys[] = {
    {"LoadFile.FileType", 1, false},        {"LoadFile.TableName", 2, true},
    {"LoadFile.FieldNameList", 3, true},    {"LoadFile.ReturnError", 4, false},
    {"LoadFile.ReturnErrorType", 5, false}, {"LoadFile.OtherFieldList", 6, false},
    {"LoadFile.OtherFieldListValue", 7, false}, {"LoadFile.Ch", 8, false},
    {"LoadFile.BreakOnError", 9, false},    {"LoadFile.IfTitle", 10, false},
    {"LoadFile.IfShowMessage", 11, false},  {"LoadFile.GetOneDataLogicalButton", 12, false},
    {"LoadFile.AfterLoadLogicalButton", 13, false},
};

// The same key sits at another position here: LoadFile.Ch is argument 2, not 8. No table key is
// set, and that makes the progress window open with its advanced settings.
constexpr KeyArg kSuppLoadDataFileKeys[] = {
    {"LoadFile.FileType", 1, false},        {"LoadFile.Ch", 2, false},
    {"LoadFile.ReturnError", 3, false},     {"LoadFile.ReturnErrorType", 4, false},
    {"LoadFile.BreakOnError", 5, false},    {"LoadFile.IfShowMessage", 6, false},
    {"LoadFile.IfTitle", 7, false},         {"LoadFile.GetOneDataLogicalButton", 8, false},
    {"LoadFile.AfterLoadLogicalButton", 9, false},
};

// UserList := the import keys of the command (an empty value leaves no entry), then the upload.
void StartUpload(logic::Run& run, std::span<const KeyArg> args, std::string_view kind) {
  util::TextList& keys = run.session().UserList;
  // Leftover keys of an earlier import would otherwise apply to this one, since empty arguments
  // write nothing.
  keys.clear();
  for (const KeyArg& a : args) {
    const std::string value = a.substituted ? run.SubstitutedArg(a.arg) : run.Arg(a.arg);
    if (!value.empty()) keys.setValue(a.key, value);
  }
  keys.setValue("LoadFile.PageCount", std::to_string(run.PageCount()));
  keys.setValue("MyUpLoadFile_Type", kind);
  integration::OpenUploadDialog(run, kDataFileUpload, integration::kDefaultUploadLimit, "");
}

TMyProgressBarForm* FormOrFail(logic::Run& run, pages::PagesHost& host) {
  TMyProgressBarForm* form = host.ProgressBarForm();
  if (form == nullptr) run.Fail(logic::NotAvailableMessage("data-file imports"));
  return form;
}

}  // namespace

void Cmd_LoadDataFile(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  // The window is checked before the dialog opens, so a user does not upload a file that nothing
  // can take.
  if (host == nullptr || FormOrFail(run, *host) == nullptr) return;
  StartUpload(run, kLoadDataFileKeys, "LoadDataFile");
}

void Cmd_SuppLoadDataFile(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  TMyProgressBarForm* form = FormOrFail(run, *host);
  if (form == nullptr) return;
  util::TextList tables;
  host->Data().Get_Table_AllRecordEx(tables, "TORVAN_CreateTable_data", "TableName", "", ",", "");
  form->SetTables({tables.begin(), tables.end()});
  StartUpload(run, kSuppLoadDataFileKeys, "SuppLoadDataFile");
}

void LoadFileCompleted(pages::PagesHost& host, const std::filesystem::path& uploaded) {
  if (TMyProgressBarForm* form = host.ProgressBarForm()) form->LoadFileCompleted(uploaded);
  // The window has already read the file into memory, so it can go. The error code keeps a failed
  // removal from throwing.
  std::error_code ec;
  std::filesystem::remove(uploaded, ec);
}

void BindTransferCommands(logic::CommandTable& table) {
  using logic::Command;
  table.Bind(Command::LoadDataFile, &Cmd_LoadDataFile);
  table.Bind(Command::SuppLoadDataFile, &Cmd_SuppLoadDataFile);
  table.Bind(Command::DbGridToExcel, &Cmd_DbGridToExcel);
}

}  // namespace torvan::transfer

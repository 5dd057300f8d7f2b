#include "data/transfer/import_commands.h"

#include <filesystem>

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

// UserList gets the import keys; an empty value leaves no entry.
void SetKey(util::TextList& list, std::string_view name, const std::string& value) {
  if (!value.empty()) list.setValue(name, value);
}

TMyProgressBarForm* FormOrFail(logic::Run& run, pages::PagesHost& host) {
  TMyProgressBarForm* form = host.ProgressBarForm();
  if (form == nullptr) run.Fail(logic::NotAvailableMessage("data-file imports"));
  return form;
}

}  // namespace

void Cmd_LoadDataFile(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr || FormOrFail(run, *host) == nullptr) return;
  util::TextList& keys = run.session().UserList;
  keys.clear();
  SetKey(keys, "LoadFile.FileType", run.Arg(1));
  SetKey(keys, "LoadFile.TableName", run.SubstitutedArg(2));
  SetKey(keys, "LoadFile.FieldNameList", run.SubstitutedArg(3));
  SetKey(keys, "LoadFile.ReturnError", run.Arg(4));
  SetKey(keys, "LoadFile.ReturnErrorType", run.Arg(5));
  SetKey(keys, "LoadFile.OtherFieldList", run.Arg(6));
  SetKey(keys, "LoadFile.OtherFieldListValue", run.Arg(7));
  SetKey(keys, "LoadFile.Ch", run.Arg(8));
  SetKey(keys, "LoadFile.BreakOnError", run.Arg(9));
  SetKey(keys, "LoadFile.IfTitle", run.Arg(10));
  SetKey(keys, "LoadFile.IfShowMessage", run.Arg(11));
  SetKey(keys, "LoadFile.GetOneDataLogicalButton", run.Arg(12));
  SetKey(keys, "LoadFile.AfterLoadLogicalButton", run.Arg(13));
  SetKey(keys, "LoadFile.PageCount", std::to_string(run.PageCount()));
  keys.setValue("MyUpLoadFile_Type", "LoadDataFile");
  integration::OpenUploadDialog(run, kDataFileUpload, integration::kDefaultUploadLimit, "");
}

void Cmd_SuppLoadDataFile(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  TMyProgressBarForm* form = FormOrFail(run, *host);
  if (form == nullptr) return;
  util::TextList tables;
  host->Data().Get_Table_AllRecordEx(tables, "TORVAN_CreateTable_data", "TableName", "", ",", "");
  form->SetTables({tables.begin(), tables.end()});
  util::TextList& keys = run.session().UserList;
  keys.clear();
  SetKey(keys, "LoadFile.FileType", run.Arg(1));
  SetKey(keys, "LoadFile.Ch", run.Arg(2));
  SetKey(keys, "LoadFile.ReturnError", run.Arg(3));
  SetKey(keys, "LoadFile.ReturnErrorType", run.Arg(4));
  SetKey(keys, "LoadFile.BreakOnError", run.Arg(5));
  SetKey(keys, "LoadFile.IfShowMessage", run.Arg(6));
  SetKey(keys, "LoadFile.IfTitle", run.Arg(7));
  SetKey(keys, "LoadFile.GetOneDataLogicalButton", run.Arg(8));
  SetKey(keys, "LoadFile.AfterLoadLogicalButton", run.Arg(9));
  SetKey(keys, "LoadFile.PageCount", std::to_string(run.PageCount()));
  keys.setValue("MyUpLoadFile_Type", "SuppLoadDataFile");
  integration::OpenUploadDialog(run, kDataFileUpload, integration::kDefaultUploadLimit, "");
}

void LoadFileCompleted(pages::PagesHost& host, const std::filesystem::path& uploaded) {
  if (TMyProgressBarForm* form = host.ProgressBarForm()) form->LoadFileCompleted(uploaded);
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

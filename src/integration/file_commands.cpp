/*
 * Carries out the script commands on files and folders and binds them, with the upload, picture
 * and temporary-file commands, to the command table. The handlers shown here first pass their path
 * arguments through InsideApp and return at once on nullopt, as the run has then already failed.
 * Other errors are thrown as exceptions.
 */
#include "integration/file_commands.h"

#include <filesystem>
#include <stdexcept>

#include "integration/app_files.h"
#include "integration/picture_commands.h"
#include "integration/temp_commands.h"
#include "integration/upload_commands.h"
#include "logic/flow.h"
#include "logic/host.h"
#include "util/new_file.h"

namespace torvan::integration {

namespace fs = std::filesystem;

void Cmd_MyCreateDir(logic::Run& run, std::string_view) {
  const auto dir = InsideApp(run, run.SubstitutedArg(1));
  if (!dir) return;
  fs::create_directories(*dir);
}

void Cmd_MyDeleteDir(logic::Run& run, std::string_view) {
  const auto dir = InsideApp(run, run.SubstitutedArg(1));
  if (!dir) return;
  // remove_all reports no error for a missing folder, so the check is needed to tell the script
  // about it. It also keeps this command from deleting a plain file.
  if (!fs::is_directory(*dir)) throw std::runtime_error("目录不存在: " + dir->string());
  fs::remove_all(*dir);
}

void Cmd_MyDeleteFile(logic::Run& run, std::string_view) {
  const auto file = InsideApp(run, run.SubstitutedArg(1));
  if (!file) return;
  // Looks at the entry itself and does not follow a link, so a link to a folder is not taken for a
  // folder. A missing file counts as done, unlike a missing folder in MyDeleteDir.
  const auto status = fs::symlink_status(*file);
  if (!fs::exists(status)) return;
  if (fs::is_directory(status)) throw std::runtime_error("不是文件: " + file->string());
  fs::remove(*file);
}

void Cmd_MyMoveFile(logic::Run& run, std::string_view) {
  const std::string sourceText = run.SubstitutedArg(1);
  const std::string targetText = run.SubstitutedArg(2);
  const auto source = InsideApp(run, sourceText);
  if (!source) return;
  // Both paths are checked before the copy, so a refused target leaves the disk unchanged.
  const auto target = InsideApp(run, targetText);
  if (!target) return;
  if (util::Status s = util::CopyNewFile(*source, *target); !s) throw std::runtime_error(s.error);
  // Removed only after the copy has succeeded; any third argument other than "1" makes this a
  // plain copy.
  if (run.Arg(3) == "1") fs::remove(*source);
  const std::string message = run.SubstitutedArg(4);
  if (!message.empty()) run.host().ShowAlert(message);
}

void Cmd_IfDirExists(logic::Run& run, std::string_view) {
  const std::string given = run.SubstitutedArg(1);
  const std::string path = given.starts_with('\\') ? given : "\\" + given;
  const auto where = InsideApp(run, path);
  if (!where) return;
  const std::string kind = run.Arg(2);
  // With an error code a failed lookup counts as "does not exist" and takes the other branch
  // instead of throwing.
  std::error_code ec;
  const bool exists = (kind == "DIR" && fs::is_directory(*where, ec)) ||
                      (kind == "FILE" && fs::is_regular_file(*where, ec));
  // Argument 3 holds the branch for an existing entry, argument 4 the other. A kind that is
  // neither "DIR" nor "FILE" takes argument 4.
  logic::InstallBranchList(run, run.Arg(exists ? 3 : 4));
}

}  // namespace torvan::integration

namespace torvan::integration {

void BindFileCommands(logic::CommandTable& table) {
  using logic::Command;
  table.Bind(Command::MyCreateDir, &Cmd_MyCreateDir);
  table.Bind(Command::MyDeleteDir, &Cmd_MyDeleteDir);
  table.Bind(Command::MyDeleteFile, &Cmd_MyDeleteFile);
  table.Bind(Command::MyMoveFile, &Cmd_MyMoveFile);
  table.Bind(Command::IfDirExists, &Cmd_IfDirExists);
  table.Bind(Command::MyUpLoadFile, &Cmd_MyUpLoadFile);
  table.Bind(Command::MyUpLoadPictureFile, &Cmd_MyUpLoadPictureFile);
  table.Bind(Command::ReadPictureFile, &Cmd_ReadPictureFile);
  table.Bind(Command::MySavePictureToFile, &Cmd_MySavePictureToFile);
  table.Bind(Command::GetImageToControl, &Cmd_GetImageToControl);
  table.Bind(Command::IfImageEmpty, &Cmd_IfImageEmpty);
  table.Bind(Command::FileToZip, &Cmd_FileToZip);
  table.Bind(Command::SendFileToClient, &Cmd_SendFileToClient);
  table.Bind(Command::ClearTempFile, &Cmd_ClearTempFile);
}

}  // namespace torvan::integration

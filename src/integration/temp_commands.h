#pragma once
// The application's temporary folder: zipping a folder's files, sending a temporary file to the
// browser and cleaning the folder (all of it, or the session's private folder in it).

#include <string_view>

#include "logic/run.h"

namespace torvan::integration {

// Command: FileToZip(archive;mode;folder)
// Arguments: archive - name of the archive without ".zip"; mode - "0" zips, anything else does
//   nothing; folder - "TEMP", "UIPicture" or another folder of the application (none substituted)
// Effect: writes folder + archive + ".zip" holding the files directly in the folder (no
//   sub-folders), deflated; fails with "目录不存在:" + folder, "没有设定压缩后的文件名" or
//   "目录下没有需要压缩的文件 " + folder.
void Cmd_FileToZip(logic::Run& run, std::string_view text);

// Command: SendFileToClient(private;file;downloadName)
// Arguments: private - "1" for the session's private folder inside TEMP, else TEMP itself; file -
//   relative to that folder (substituted); downloadName - default the file argument as written
// Effect: offers the file to the browser as a download; fails with "没有找到用户私有目录" or
//   "没有找到文件".
void Cmd_SendFileToClient(logic::Run& run, std::string_view text);

// Command: ClearTempFile(which)
// Arguments: which - "0" the whole TEMP folder, "1" the session's private folder; other values
//   do nothing
// Effect: deletes the folders and files in TEMP ("0"), or the private folder with its contents
//   ("1", failing with "没有找到用户私有目录" when there is none).
void Cmd_ClearTempFile(logic::Run& run, std::string_view text);

}  // namespace torvan::integration

/*
 * Packs the files of a folder into a zip, offers a file to the browser and empties TEMP or one
 * session's folder inside it. Each command turns its script arguments into paths first and returns
 * early when that fails, so disk changes start only from a resolved path. The private folder is
 * named by the web session's id, which is why sending and clearing begin by fetching the pages
 * host.
 */
#include "integration/temp_commands.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "controls/commands/command_common.h"
#include "integration/app_files.h"
#include "integration/zip.h"
#include "pages/pages_host.h"
#include "util/paths.h"
#include "webui/session.h"

namespace torvan::integration {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoPrivateFolder = "没有找到用户私有目录";

// The session's private folder inside TEMP, when it exists; fails the run otherwise.
std::optional<fs::path> PrivateFolder(logic::Run& run, pages::PagesHost& host) {
  const std::string id = WebSessionId(host, run.PageCount());
  std::error_code ec;
  // An empty id must stop here: "TEMP/" alone names the shared folder, which a caller would then
  // serve from or delete.
  if (!id.empty()) {
    if (auto dir = util::ResolveInside(run.session().SystemPath, "TEMP/" + id);
        dir && fs::is_directory(dir->path, ec)) {
      return dir->path;
    }
  }
  // The failure is already recorded here, so callers just return on nullopt.
  run.Fail(std::string(kNoPrivateFolder));
  return std::nullopt;
}

// Files directly in a folder; links are left out, so an archive never reads past the folder.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code overloads make a missing or unreadable folder yield an empty list instead of an
  // exception.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::regular) files.push_back(it->path());
  }
  // Directory order is unspecified; sorting keeps the archive's entry order repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void Cmd_FileToZip(logic::Run& run, std::string_view) {
  const std::string name = run.Arg(1);
  const std::string mode = run.Arg(2);
  const std::string folder = run.Arg(3);
  const auto dir = InsideApp(run, folder);
  if (!dir) return;
  std::error_code ec;
  // Runs before the mode test, so a missing folder fails for other modes too. A missing TEMP or
  // UIPicture passes and ends below as having no files to compress.
  if (folder != "TEMP" && folder != "UIPicture" && !fs::is_directory(*dir, ec))
    return run.Fail("目录不存在:" + folder);
  if (mode != "0") return;
  if (name.empty()) return run.Fail("没有设定压缩后的文件名");
  const auto archive = InsideApp(run, folder + "\\" + name + ".zip");
  if (!archive) return;
  std::vector<fs::path> files = FilesIn(*dir);
  // An archive of the same name from an earlier run is replaced, not packed into the new one.
  std::erase(files, *archive);
  if (files.empty()) return run.Fail("目录下没有需要压缩的文件 " + dir->string());
  if (util::Status s = ZipFiles(*archive, files); !s) throw std::runtime_error(s.error);
}

void Cmd_SendFileToClient(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  fs::path base = TempFolder(run);
  if (run.Arg(1) == "1") {
    const auto own = PrivateFolder(run, *host);
    if (!own) return;
    base = *own;
  }
  std::string downloadName = run.Arg(3);
  // The fallback is the argument as written, while the path uses its substituted form, so the two
  // can differ.
  if (downloadName.empty()) downloadName = run.Arg(2);
  const std::string file = run.SubstitutedArg(2);
  const auto path = InsideFolder(run, base, file);
  if (!path) return;
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) return run.Fail("没有找到文件");
  webui::WebSession* web = controls::detail::WebSessionOf(*host, run.PageCount());
  if (web == nullptr) return run.Fail(logic::NotAvailableMessage("downloads"));
  web->sendFile(path->string(), downloadName);
}

void Cmd_ClearTempFile(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  const std::string which = run.Arg(1);
  if (which == "1") {
    if (const auto own = PrivateFolder(run, *host)) fs::remove_all(*own);
    return;
  }
  if (which != "0") return;
  const fs::path temp = TempFolder(run);
  // Paths are gathered before anything is deleted, because it is unspecified whether a directory
  // iterator notices entries removed during the walk.
  std::vector<fs::path> folders, files;
  std::error_code ec;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    // A link is removed itself; what it points to is not the application's to clean.
    (it->symlink_status(ec).type() == fs::file_type::directory ? folders : files)
        .push_back(it->path());
  }
  for (const auto& f : folders) fs::remove_all(f);
  for (const auto& f : files) fs::remove(f);
}

}  // namespace torvan::integration

/*
 * Turns folder and file names given to the file commands into paths and temporary names. InsideApp
 * passes the application folder to InsideFolder, which reports a refused path through the run, so
 * callers only need to stop on nullopt.
 */
#include "integration/app_files.h"

#include "controls/commands/command_common.h"
#include "controls/values.h"
#include "logic/run.h"
#include "util/paths.h"
#include "webui/session.h"

namespace torvan::integration {

namespace fs = std::filesystem;

std::optional<fs::path> InsideApp(logic::Run& run, std::string_view relative) {
  return InsideFolder(run, run.session().SystemPath, relative);
}

std::optional<fs::path> InsideFolder(logic::Run& run, const fs::path& base,
                                     std::string_view relative) {
  auto inside = util::ResolveInside(base, relative);
  if (!inside) {
    run.Fail("路径不在应用目录内: " + inside.error());
    return std::nullopt;
  }
  return inside->path;
}

std::string Backslashed(std::string_view folder) {
  // Adds only what is missing: "a\b" becomes "\a\b\", and "\a\" stays as it is. For an empty
  // folder the leading backslash also counts as the closing one, giving a single "\".
  std::string out = folder.starts_with('\\') ? std::string() : std::string("\\");
  out += folder;
  if (!out.ends_with('\\')) out += '\\';
  return out;
}

fs::path TempFolder(logic::Run& run) {
  const fs::path dir = fs::path(run.session().SystemPath) / "TEMP";
  // Does nothing when the folder exists and throws when it cannot be created.
  fs::create_directories(dir);
  return dir;
}

std::string WebSessionId(pages::PagesHost& host, int page) {
  webui::WebSession* web = controls::detail::WebSessionOf(host, page);
  return web == nullptr ? std::string() : web->id();
}

std::string RandomFileName(pages::PagesHost& host, int page) {
  return controls::GetRandomFileName(WebSessionId(host, page));
}

}  // namespace torvan::integration

#pragma once
// What the file, picture and upload commands share: the application folder's paths under the
// path rule, folder texts in the stored designs' backslash form, the session's temporary folders
// and temporary names.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvan::logic {
class Run;
}  // namespace torvan::logic

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::integration {

// A path of the application folder that a script or the browser named. A path that would leave
// the folder fails the run with a message and yields nullopt, before anything is touched.
std::optional<std::filesystem::path> InsideApp(logic::Run& run, std::string_view relative);
// The same for a path relative to `base`, a folder inside the application folder.
std::optional<std::filesystem::path> InsideFolder(logic::Run& run,
                                                  const std::filesystem::path& base,
                                                  std::string_view relative);

// The folder text with a backslash at its start and at its end ("\" for an empty folder).
std::string Backslashed(std::string_view folder);

// The application's "TEMP" folder, created when missing.
std::filesystem::path TempFolder(logic::Run& run);

// The web session's identifier of the run's page; empty when the page has no browser session.
std::string WebSessionId(pages::PagesHost& host, int page);

// GetRandomFileName for the run's session.
std::string RandomFileName(pages::PagesHost& host, int page);

}  // namespace torvan::integration

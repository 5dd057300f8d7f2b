/*
 * Helps the data commands gather what they send: SQL text with control values put in, and picture
 * bytes that pass through a file below the session's SystemPath, found by PictureStream and
 * consumed by TakeFileBytes.
 */
#include "data/commands/support.h"

#include <filesystem>
#include <utility>

#include "controls/values.h"
#include "logic/session_state.h"
#include "pages/loader.h"
#include "pages/names.h"
#include "util/items.h"
#include "util/paths.h"
#include "webui/control.h"

namespace torvan::datacmds::detail {

namespace fs = std::filesystem;

std::string SqlSubstitute(pages::PagesHost& host, int pageCount, std::string_view text) {
  std::string s(text);
  controls::ReplaceMyCreateControlValue(host, s, pageCount, true);
  return s;
}

webui::Control* FindControl(pages::PagesHost& host, std::string_view name, int pageCount) {
  return pages::ReturnCreateControl(host.Pages(), name, pageCount);
}

std::string TakeFileBytes(pages::PagesHost& host, std::string_view relative) {
  auto path = util::ResolveInside(host.Logic().Session().SystemPath, relative);
  if (!path) return {};
  auto bytes = util::ReadFile(path->path);
  if (!bytes) return {};
  // With the error code a failed delete does not throw, so the bytes already read are still
  // returned.
  std::error_code ec;
  fs::remove(path->path, ec);
  return std::move(*bytes);
}

std::string PictureStream(pages::PagesHost& host, std::string_view controlName, int pageCount) {
  if (controlName.empty()) return {};
  webui::Control* c = FindControl(host, controlName, pageCount);
  // Tested before ControlValue runs, because that call writes the temporary file and needs the
  // extension from the hint.
  if (c == nullptr || c->hint().empty()) return {};
  return TakeFileBytes(host, controls::ControlValue(host, *c));
}

}  // namespace torvan::datacmds::detail

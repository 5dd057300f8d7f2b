#include "data/commands/support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "controls/values.h"
#include "logic/session_state.h"
#include "pages/loader.h"
#include "pages/names.h"
#include "util/items.h"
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

std::optional<std::string> InsideSystemPath(pages::PagesHost& host, std::string_view relative) {
  const std::string& base = host.Logic().Session().SystemPath;
  if (base.empty()) return std::nullopt;
  std::string rel(relative);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  const fs::path relPath = fs::path(rel).lexically_normal();
  if (rel.empty() || relPath.has_root_path() ||
      (!relPath.empty() && *relPath.begin() == "..")) {
    return std::nullopt;
  }
  return (fs::path(base) / relPath).lexically_normal().string();
}

std::string TakeFileBytes(pages::PagesHost& host, std::string_view relative) {
  if (relative.empty()) return {};
  auto path = InsideSystemPath(host, relative);
  if (!path) return {};
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) return {};
  std::string bytes;
  {
    std::ifstream in(*path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove(*path, ec);
  return bytes;
}

std::string PictureStream(pages::PagesHost& host, std::string_view controlName, int pageCount) {
  if (controlName.empty()) return {};
  webui::Control* c = FindControl(host, controlName, pageCount);
  if (c == nullptr || c->hint().empty()) return {};
  return TakeFileBytes(host, controls::ControlValue(host, *c));
}

}  // namespace torvan::datacmds::detail

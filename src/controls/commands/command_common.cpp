#include "controls/commands/command_common.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pages/loader.h"
#include "pages/names.h"
#include "util/codepage.h"
#include "util/items.h"

namespace torvan::controls::detail {

namespace fs = std::filesystem;

webui::Control* FindOnPage(pages::PagesHost& host, logic::Run& run, std::string_view name) {
  return pages::ReturnCreateControl(host.Pages(), name, run.PageCount());
}

std::optional<std::string> PathInside(std::string_view base, std::string_view relative) {
  if (base.empty()) return std::nullopt;
  std::string rel(relative);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  const fs::path relPath = fs::path(rel).lexically_normal();
  if (relPath.has_root_path() || (!relPath.empty() && *relPath.begin() == ".."))
    return std::nullopt;
  std::string b(base);
  std::replace(b.begin(), b.end(), '\\', '/');
  return (fs::path(b) / relPath).lexically_normal().string();
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + path + "\"");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("Cannot write file \"" + path + "\"");
}

std::string AnsiLinesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  return util::ToAnsi(text);
}

}  // namespace torvan::controls::detail

/*
 * Works out the folders for files and temporary data, and builds an HTML message page from
 * template lines. A configured folder is used as it stands; otherwise a subfolder of the root is
 * taken.
 */
#include "webui/config.h"

#include <filesystem>

namespace torvan::webui {

namespace {
std::string Join(const std::string& root, const char* sub) {
  // An empty root means the process's current folder at the time of the call.
  std::filesystem::path p = root.empty() ? std::filesystem::current_path() : std::filesystem::path(root);
  return (p / sub).string();
}
}  // namespace

std::string ServerConfig::resolvedFilesPath() const {
  return filesPath.empty() ? Join(root, "files") : filesPath;
}

std::string ServerConfig::resolvedTempPath() const {
  return tempPath.empty() ? Join(root, "temp") : tempPath;
}

std::string HtmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string MessagePage(const std::vector<std::string>& templ, std::string_view message) {
  static constexpr std::string_view kMarker = "[###message###]";
  const std::string escaped = HtmlEscape(message);
  std::string out;
  for (const auto& line : templ) {
    std::string l = line;
    // The search resumes behind the inserted text. Escaping leaves brackets and "#" alone, so a
    // message that contains the marker would otherwise be replaced without end.
    for (auto pos = l.find(kMarker); pos != std::string::npos;
         pos = l.find(kMarker, pos + escaped.size()))
      l.replace(pos, kMarker.size(), escaped);
    out += l;
    out += "\r\n";
  }
  return out;
}

}  // namespace torvan::webui

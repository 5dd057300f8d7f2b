#include "server/public_files.h"

#include <string>
#include <vector>

#include "util/text.h"

namespace torvan::server {
namespace {

// Pictures the runtime writes into TEMP for a page to show (QR codes, pictures read from the
// database); everything else there (cached pages, error files) stays on the server.
bool IsTempPicture(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot);
  for (std::string_view picture : {".bmp", ".png", ".jpg", ".jpeg", ".gif", ".webp"})
    if (util::SameText(ext, picture)) return true;
  return false;
}

}  // namespace

bool PublicFileAllowed(std::string_view relative) {
  // Empty and "." segments name the same file as without them, so they do not count.
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (from <= relative.size()) {
    std::size_t slash = relative.find_first_of("/\\", from);
    if (slash == std::string_view::npos) slash = relative.size();
    std::string_view part = relative.substr(from, slash - from);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    from = slash + 1;
  }
  if (parts.size() < 3 || !util::SameText(parts[0], "SRC")) return true;
  if (util::SameText(parts[2], "TEMP")) return parts.size() == 4 && IsTempPicture(parts[3]);
  return !(parts.size() == 3 && util::SameText(parts[2], "VYX_APP_Info.txt"));
}

}  // namespace torvan::server

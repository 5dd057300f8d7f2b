/*
 * Resolves a relative path against a base folder, refuses it when its real location is outside,
 * and reads whole files up to a size limit. A path is first cleaned as text and then resolved
 * through the file system's links, and the result is compared with the real base part by part.
 * ReadFileInside joins the two halves and opens the resolved path, not the text it was given.
 */
#include "util/paths.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace torvan::util {

namespace fs = std::filesystem;

namespace {

// A folder without its trailing separator, so that it compares folder by folder.
fs::path WithoutTrailingSeparator(fs::path p) {
  // "/srv/app/" ends in an empty part that would match nothing in the comparison, so it becomes
  // "/srv/app". The root "/" has no relative part and is left alone.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

}  // namespace

Result<InsidePath> ResolveInside(const fs::path& base, std::string_view relative) {
  using R = Result<InsidePath>;
  if (relative.find('\0') != std::string_view::npos)
    return R::failure("a path contains a NUL character");
  auto refuse = [&](std::string_view why) {
    return R::failure("path '" + std::string(relative) + "' " + std::string(why));
  };
  if (base.empty()) return refuse("has no folder to stay inside");
  if (relative.find(':') != std::string_view::npos) return refuse("names a drive or a stream");
  std::string rel(relative);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  // Tested after the backslashes are turned, so that \\host\x is caught as //host/x.
  if (rel.starts_with("//")) return refuse("names another machine");

  // Lexically first, so that no ".." is left for the file system to apply after a link.
  const fs::path normal = fs::path(rel).relative_path().lexically_normal();
  // A single leading slash was dropped, so /a/b means a/b below the base. "a/.." shrinks to "."
  // and is refused here, while "a/../../b" shrinks to "../b" and is refused next.
  if (normal.empty() || normal == ".") return refuse("names no file inside the folder");
  if (*normal.begin() == "..") return refuse("leads outside its folder");

  std::error_code ec;
  // weakly_canonical resolves the links of the part that exists and accepts a missing rest, so
  // neither folder nor file has to exist yet.
  const fs::path realBase = WithoutTrailingSeparator(fs::weakly_canonical(base, ec));
  if (ec) return R::failure("cannot resolve the folder '" + base.string() + "': " + ec.message());
  const fs::path full = fs::weakly_canonical(realBase / normal, ec);
  if (ec) return refuse("cannot be resolved: " + ec.message());

  // Links on the existing part may lead anywhere: the real location decides.
  auto f = full.begin();
  // Whole parts are compared, not characters: with base /srv/app, the path /srv/app2/x fails at
  // app2 although the text begins alike.
  for (const auto& part : realBase) {
    if (f == full.end() || *f != part) return refuse("leads outside its folder");
    ++f;
  }
  fs::path below;
  for (; f != full.end(); ++f)
    if (!f->empty()) below /= *f;
  // A link inside the folder may lead back to the folder itself, which leaves no part below it.
  if (below.empty()) return refuse("names no file inside the folder");
  return InsidePath{full, below};
}

Result<std::string> ReadFile(const fs::path& file, std::uintmax_t maxBytes) {
  using R = Result<std::string>;
  auto refuse = [&](std::string_view why) {
    return R::failure("cannot read the file '" + file.string() + "': " + std::string(why));
  };
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (!fs::exists(status)) return refuse("it does not exist");
  if (!fs::is_regular_file(status)) return refuse("it is not a file");
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return refuse(ec.message());
  // The size is tested before any content is loaded, and a file of exactly maxBytes is accepted.
  if (size > maxBytes) return refuse("it is larger than " + std::to_string(maxBytes) + " bytes");
  std::ifstream in(file, std::ios::binary);
  if (!in) return refuse("it cannot be opened");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The input stream is tested, not `bytes`: copying an empty file sets the fail bit on the output
  // side, yet it should give empty text and no failure.
  if (in.bad()) return refuse("reading failed");
  return bytes.str();
}

Result<std::string> ReadFileInside(const fs::path& base, std::string_view relative,
                                   std::uintmax_t maxBytes) {
  auto inside = ResolveInside(base, relative);
  if (!inside) return Result<std::string>::failure(inside.error());
  return ReadFile(inside->path, maxBytes);
}

}  // namespace torvan::util

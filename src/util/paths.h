#pragma once
// The one rule for paths that come from scripts, page designs or the browser: they are relative
// to a folder (usually the application folder) and must stay inside it, symbolic links included.
// And the one whole-file reader that every such caller uses.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "util/result.h"

namespace torvan::util {

// Where a relative path leads inside its folder.
struct InsidePath {
  std::filesystem::path path;      // the real location (symbolic links resolved where they exist)
  std::filesystem::path relative;  // its part below the real folder; never empty, no ".."
};

// `relative` inside `base`. "\" and "/" both separate folders (the stored designs write Windows
// paths); a leading separator starts at `base`, as in "\TEMP\a.jpg". Refused with a message:
// an empty base, a NUL character, a drive or stream name (any ":"), a path to another machine
// ("\\host\share"), a path naming `base` itself, and any path whose real location is not below
// the real `base` (compared folder by folder, so "/app2" is not inside "/app"). The part that
// does not exist yet is taken as written, so a file about to be created resolves too.
Result<InsidePath> ResolveInside(const std::filesystem::path& base, std::string_view relative);

inline constexpr std::uintmax_t kAnySize = std::numeric_limits<std::uintmax_t>::max();

// The whole file as bytes; refused with a message when it is missing, not a regular file, larger
// than `maxBytes` or cannot be read.
Result<std::string> ReadFile(const std::filesystem::path& file, std::uintmax_t maxBytes = kAnySize);

// ReadFile of ResolveInside(base, relative): the whole file a script or a design names.
Result<std::string> ReadFileInside(const std::filesystem::path& base, std::string_view relative,
                                   std::uintmax_t maxBytes = kAnySize);

}  // namespace torvan::util

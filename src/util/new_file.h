#pragma once
// Files that appear whole or not at all, and never in place of an existing one: the bytes go to
// a file of their own beside the target first and are linked under the target's name only when
// complete, so a failed write leaves nothing and a second writer of the same name is refused.

#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace torvan::util {

// Writes `bytes` as the new file `target`; refused when `target` exists (the message says so).
Status WriteNewFile(const std::filesystem::path& target, std::string_view bytes);

// Copies `source` to the new file `target` the same way; refused when `source` is not a readable
// file or `target` exists.
Status CopyNewFile(const std::filesystem::path& source, const std::filesystem::path& target);

// Whether a refusal of the two above was for an existing target.
bool IsTargetExists(const Status& s);

}  // namespace torvan::util

#pragma once
// Files that appear whole or not at all: the bytes go to a file of their own beside the target
// first and take the target's name only when complete, so a failed write leaves nothing behind.
// New files are linked under their name, so a second writer of the same name is refused.

#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace torvan::util {

// Writes `bytes` as the new file `target`; refused when `target` exists (the message says so).
Status WriteNewFile(const std::filesystem::path& target, std::string_view bytes);

// Copies `source` to the new file `target` the same way; refused when `source` is not a readable
// file or `target` exists.
Status CopyNewFile(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes `bytes` as `target`, replacing a file of that name whole: readers see the old file or
// the new one, never a part.
Status ReplaceFile(const std::filesystem::path& target, std::string_view bytes);

// Whether a refusal of the two above was for an existing target.
bool IsTargetExists(const Status& s);

// A failed write of `file` as the user is told of it ("cannot write 'a.zip': No space left on
// device"): the file by its name only, since the server's folders are none of the user's
// business; the whole path goes to the server's log.
Status WriteFailure(std::string_view what, const std::filesystem::path& file,
                    std::string_view reason = {});

}  // namespace torvan::util

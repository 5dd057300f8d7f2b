#pragma once
// The zip writer behind "FileToZip(": files of one folder in one archive, deflated.

#include <filesystem>
#include <vector>

#include "util/result.h"

namespace torvan::integration {

// Writes `archive` (replacing a file of that name) holding each file under its own file name,
// deflate-compressed. The archive appears only once complete.
util::Status ZipFiles(const std::filesystem::path& archive,
                      const std::vector<std::filesystem::path>& files);

}  // namespace torvan::integration

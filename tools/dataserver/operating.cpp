/*
 * Runs one check: the data path must be an existing directory before its write permission is
 * tested.
 */
#include "dataserver/operating.h"

#include <unistd.h>

#include "observability/health.h"

namespace torvan::dataserver {

webui::ProbeAnswer DataServerHealth(const std::filesystem::path& dataDir) {
  return observability::CheckHealth({{"data", [dataDir] {
    std::error_code ec;
    // With ec a failed lookup gives false instead of throwing, so it is reported as not a folder.
    if (!std::filesystem::is_directory(dataDir, ec))
      return util::Status::failure(dataDir.string() + " is not a folder");
    if (::access(dataDir.c_str(), W_OK) != 0)
      return util::Status::failure(dataDir.string() + " is not writable");
    return util::Status::success();
  }}});
}

}  // namespace torvan::dataserver

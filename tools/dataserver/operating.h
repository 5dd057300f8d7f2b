#pragma once
// What the data server's /healthz checks: its data folder is there and writable (every database
// and the accounts live in it).

#include <filesystem>

#include "webui/config.h"

namespace torvan::dataserver {

webui::ProbeAnswer DataServerHealth(const std::filesystem::path& dataDir);

}  // namespace torvan::dataserver

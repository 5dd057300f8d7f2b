#pragma once
// What the runtime's /healthz checks: the directory it opens applications through and the data
// servers the deployment names ("HealthDataServers").

#include <vector>

#include "observability/health.h"
#include "server/server_settings.h"

namespace torvan::server {

std::vector<observability::HealthCheck> RuntimeHealthChecks(const ServerSettings& settings);

}  // namespace torvan::server

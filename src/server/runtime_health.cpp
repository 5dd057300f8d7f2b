/*
 * Builds the health check list from the settings: the directory's address is taken from its URL,
 * the data servers' entries are used as written.
 */
#include "server/runtime_health.h"

namespace torvan::server {

std::vector<observability::HealthCheck> RuntimeHealthChecks(const ServerSettings& s) {
  std::vector<observability::HealthCheck> checks;
  checks.push_back(observability::TcpCheck("directory", observability::HostPortOfUrl(s.directoryUrl)));
  for (const auto& d : s.healthDataServers) checks.push_back(observability::TcpCheck("dataserver " + d, d));
  return checks;
}

}  // namespace torvan::server

#pragma once
// /healthz: whether the process can do its work, checked on demand. Each check names a peer the
// process needs (data server, directory) and probes it within a short time; the answer is 200
// when every check passes, else 503, with a short JSON body naming each check's outcome.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "webui/config.h"

namespace torvan::observability {

struct HealthCheck {
  std::string name;
  std::function<util::Status()> probe;
};

// {"status":"ok"|"failing","checks":{"name":"ok"|"<reason>",…}} with 200 or 503.
webui::ProbeAnswer CheckHealth(const std::vector<HealthCheck>& checks);

// A TCP connection to host:port opens within `timeout` (and is closed at once).
util::Status TcpReachable(const std::string& host, int port, std::chrono::milliseconds timeout);
// A check of "host:port" (the port after the last colon).
HealthCheck TcpCheck(std::string name, std::string_view hostPort,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
// The host:port of an http:// or https:// address (default ports 80 and 443).
std::string HostPortOfUrl(std::string_view url);

// The answer of /metrics: every figure of the process.
webui::ProbeAnswer MetricsAnswer();

}  // namespace torvan::observability

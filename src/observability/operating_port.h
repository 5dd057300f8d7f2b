#pragma once
// The "--metrics-listen HOST:PORT" option of the programs beside the runtime: empty leaves the
// port off; PORT 0 picks a free one. The log line "metrics.serving address=HOST:PORT" shows it.

#include <functional>
#include <memory>
#include <string>

#include "observability/metrics_listener.h"

namespace torvan::observability {

// Starts the listener when `listen` is set; null with `error` set when it cannot start. `figures`
// answers /metrics when the figures are not this process's own.
std::unique_ptr<MetricsListener> StartOperatingPort(const std::string& listen,
                                                    std::function<webui::ProbeAnswer()> health,
                                                    std::string& error,
                                                    std::function<std::string()> figures = {});

}  // namespace torvan::observability

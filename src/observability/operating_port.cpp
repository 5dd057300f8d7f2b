/*
 * Turns a HOST:PORT setting into a running MetricsListener. A null result has two meanings that
 * only error tells apart: it is left untouched for an empty setting and filled for a malformed one
 * or a failed start, so callers should pass it in empty.
 */
#include "observability/operating_port.h"

#include "util/log.h"
#include "util/text.h"

namespace torvan::observability {

std::unique_ptr<MetricsListener> StartOperatingPort(const std::string& listen,
                                                    std::function<webui::ProbeAnswer()> health,
                                                    std::string& error,
                                                    std::function<std::string()> figures) {
  if (listen.empty()) return nullptr;
  const auto colon = listen.rfind(':');
  const auto port = colon == std::string::npos ? std::nullopt : util::TryStrToInt(listen.substr(colon + 1));
  if (colon == 0 || !port || *port < 0 || *port > 65535) {
    error = "--metrics-listen needs HOST:PORT, got '" + listen + "'";
    return nullptr;
  }
  auto listener = std::make_unique<MetricsListener>(std::move(health), std::move(figures));
  const std::string host = listen.substr(0, colon);
  if (auto st = listener->start(host, static_cast<std::uint16_t>(*port)); !st) {
    error = st.error;
    return nullptr;
  }
  // Asks the listener for its port, since a setting of 0 does not name the one in use.
  util::Logger("metrics").info("metrics.serving",
                               {{"address", host + ":" + std::to_string(listener->port())}});
  return listener;
}

}  // namespace torvan::observability

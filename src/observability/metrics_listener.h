#pragma once
// The operating port of a process without a web front of its own (data server, push server):
// /metrics and /healthz on a loopback address, off unless a setting names the port.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "util/result.h"
#include "webui/config.h"

namespace torvan::webui {
class HttpServer;
}

namespace torvan::observability {

class MetricsListener {
 public:
  // `health` answers /healthz; empty: 200 {"status":"ok"} while the process runs. `figures`
  // gives the /metrics text; empty: this process's own figures.
  explicit MetricsListener(std::function<webui::ProbeAnswer()> health = {},
                           std::function<std::string()> figures = {});
  ~MetricsListener();
  MetricsListener(const MetricsListener&) = delete;
  MetricsListener& operator=(const MetricsListener&) = delete;

  // Listens on address:port (port 0: any free one) with one I/O thread.
  util::Status start(const std::string& address, std::uint16_t port);
  std::uint16_t port() const;

 private:
  std::function<webui::ProbeAnswer()> health_;
  std::function<std::string()> figures_;
  std::unique_ptr<webui::HttpServer> http_;
};

// The answer of either path, or 404 for any other.
webui::ProbeAnswer AnswerOperatingPath(std::string_view path,
                                       const std::function<webui::ProbeAnswer()>& health,
                                       const std::function<std::string()>& figures = {});

}  // namespace torvan::observability

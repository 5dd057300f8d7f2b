/*
 * Serves /metrics and /healthz to GET requests, preferring the functions given by the caller over
 * this process's own figures and an empty check list. start creates the server, whose handler
 * passes the stored functions to AnswerOperatingPath, and the destructor stops it while those
 * functions still exist.
 */
#include "observability/metrics_listener.h"

#include "observability/health.h"
#include "util/metrics.h"
#include "webui/http_server.h"

namespace torvan::observability {

webui::ProbeAnswer AnswerOperatingPath(std::string_view path,
                                       const std::function<webui::ProbeAnswer()>& health,
                                       const std::function<std::string()>& figures) {
  // Paths match exactly, so "/metrics/" gets the 404.
  if (path == "/metrics")
    return figures ? webui::ProbeAnswer{200, std::string(util::metrics::kTextContentType), figures()} : MetricsAnswer();
  if (path == "/healthz") return health ? health() : CheckHealth({});
  return {404, "text/plain; charset=utf-8", "Not Found"};
}

MetricsListener::MetricsListener(std::function<webui::ProbeAnswer()> health, std::function<std::string()> figures)
    : health_(std::move(health)), figures_(std::move(figures)) {}

MetricsListener::~MetricsListener() {
  if (http_) http_->stop();
}

util::Status MetricsListener::start(const std::string& address, std::uint16_t port) {
  namespace http = webui::http;
  webui::HttpLimits limits;
  limits.bodyLimit = 0;
  // The handler captures this, so the listener must outlive the server's work.
  http_ = std::make_unique<webui::HttpServer>(
      [this](webui::HttpRequest&& req, const std::string&, webui::Responder respond) {
        const std::string_view target = webui::SV(req.target());
        // The query is cut off before matching: "/metrics?x=1" is answered as "/metrics". Without
        // a '?', find gives npos and the whole target is kept.
        webui::ProbeAnswer a = req.method() == http::verb::get
                                   ? AnswerOperatingPath(target.substr(0, target.find('?')), health_, figures_)
                                   : webui::ProbeAnswer{405, "text/plain; charset=utf-8", "Method Not Allowed"};
        respond(webui::HttpServer::MakeResponse(req, static_cast<http::status>(a.status),
                                                a.contentType, std::move(a.body)));
      },
      limits);
  // Listening comes before run, so a failed listen is returned to the caller without run being
  // called.
  if (auto st = http_->listen(address, port); !st) return st;
  http_->run(1);
  return util::Status::success();
}

std::uint16_t MetricsListener::port() const { return http_ ? http_->port() : 0; }

}  // namespace torvan::observability

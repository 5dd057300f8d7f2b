/*
 * Answers /healthz by running each check's probe in turn and folding the outcomes into one JSON
 * body and one status code. TcpCheck makes such a probe from a host:port string, which it copies
 * and parses only when the probe runs; TcpReachable then resolves the host and tries its addresses
 * one after another. HostPortOfUrl reduces a URL to the form TcpCheck takes. Nothing here keeps
 * state between calls.
 */
#include "observability/health.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "util/metrics.h"

namespace torvan::observability {

// A failed probe doesn't stop the loop, so the body reports the later checks too and the time
// taken is the sum of all probes. An empty list gives 200 with an empty "checks" object.
webui::ProbeAnswer CheckHealth(const std::vector<HealthCheck>& checks) {
  nlohmann::json outcome = nlohmann::json::object();
  bool ok = true;
  for (const auto& c : checks) {
    const util::Status st = c.probe();
    outcome[c.name] = st.ok() ? std::string("ok") : st.error;
    ok = ok && st.ok();
  }
  nlohmann::json body = {{"status", ok ? "ok" : "failing"}, {"checks", outcome}};
  return {ok ? 200 : 503, "application/json; charset=utf-8", body.dump() + "\n"};
}

util::Status TcpReachable(const std::string& host, int port, std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return util::Status::failure("cannot resolve " + host + ": " + ::gai_strerror(rc));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  std::string last = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // Non-blocking, so that connect returns at once with EINPROGRESS and poll can bound the wait.
    // The timeout applies per address: two silent addresses at 1000 ms take about two seconds.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    int err = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
      socklen_t len = sizeof err;
      // A refused connection also ends the poll, so only SO_ERROR tells success (0) from failure.
      if (n == 0) err = ETIMEDOUT;
      else if (n < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    ::close(fd);
    if (err == 0) return util::Status::success();
    last = std::strerror(err);
  }
  return util::Status::failure(host + ":" + service + ": " + last);
}

HealthCheck TcpCheck(std::string name, std::string_view hostPort, std::chrono::milliseconds timeout) {
  std::string target(hostPort);
  return {std::move(name), [target, timeout]() {
            const auto colon = target.rfind(':');
            // atoi gives 0 for text that is no number, so "db" and "db:" both end in the "no port"
            // failure.
            const int port = colon == std::string::npos ? 0 : std::atoi(target.c_str() + colon + 1);
            if (port <= 0 || port > 65535)
              return util::Status::failure("no port in \"" + target + "\"");
            std::string host = target.substr(0, colon);
            // "[::1]:5432" splits at its last colon into "[::1]" and 5432; getaddrinfo wants the
            // bare "::1".
            if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
            return TcpReachable(host, port, timeout);
          }};
}

std::string HostPortOfUrl(std::string_view url) {
  std::string_view rest = url;
  std::string port = "80";
  if (rest.substr(0, 7) == "http://") {
    rest.remove_prefix(7);
  } else if (rest.substr(0, 8) == "https://") {
    rest.remove_prefix(8);
    port = "443";
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // A bracketed IPv6 literal has colons of its own.
  const auto close = rest.rfind(']');
  const auto colon = rest.rfind(':');
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close))
    return std::string(rest);
  return std::string(rest) + ":" + port;
}

webui::ProbeAnswer MetricsAnswer() {
  return {200, std::string(util::metrics::kTextContentType), util::metrics::Text()};
}

}  // namespace torvan::observability

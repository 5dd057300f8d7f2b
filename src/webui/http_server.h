#pragma once
// HttpServer: HTTP/1.1 on Boost.Beast with keep-alive, a pool of I/O threads, header and body
// limits and time-outs. It knows nothing of sessions: each request goes to a handler that answers
// through a Responder, from any thread, exactly once.
//
// Handlers run on the I/O threads, so a cheap request costs no thread hand-off. A handler may
// block (a data call, an outbound request, a long script): a watcher that notices an I/O thread
// held by one handler for longer than `blockedAfter` adds a thread, so that as many threads as
// configured stay free for everyone else; the added threads leave when they are no longer needed.
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "util/result.h"

namespace torvan::webui {

namespace http = boost::beast::http;

// Beast of this Boost still speaks boost::string_view.
inline std::string_view SV(boost::beast::string_view s) { return {s.data(), s.size()}; }
inline boost::beast::string_view BV(std::string_view s) { return {s.data(), s.size()}; }

using HttpRequest = http::request<http::string_body>;
using StringResponse = http::response<http::string_body>;
using FileResponse = http::response<http::file_body>;
using HttpResponse = std::variant<StringResponse, FileResponse>;
using Responder = std::function<void(HttpResponse)>;

struct HttpLimits {
  std::size_t headerLimit = 16 * 1024;
  std::size_t bodyLimit = 1024 * 1024;
  // Body limit by request target (e.g. larger for uploads); null: bodyLimit.
  std::function<std::size_t(std::string_view target)> bodyLimitFor;
  std::chrono::milliseconds readTimeout{30000};
  std::chrono::milliseconds idleTimeout{60000};
  // A reply is dropped when the peer takes none of it for this long.
  std::chrono::milliseconds writeTimeout{30000};
};

struct IoThreads {
  int threads = 2;   // always running
  int maxExtra = 0;  // added while handlers block, at most this many at a time
  std::chrono::milliseconds blockedAfter{5};    // a handler running this long holds its thread
  std::chrono::milliseconds idleTimeout{10000};  // an added thread idle this long leaves
};

using HttpHandler =
    std::function<void(HttpRequest&& req, const std::string& remoteAddress, Responder respond)>;

class HttpServer {
 public:
  HttpServer(HttpHandler handler, HttpLimits limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; the failure reads "cannot listen on HOST:PORT: reason".
  util::Status listen(const std::string& address, std::uint16_t port);
  std::uint16_t port() const;
  // Starts the I/O threads (returns at once).
  void run(IoThreads threads);
  void run(int threads) { run(IoThreads{threads}); }
  // Runs `task` on an I/O thread, watched like a request handler.
  void post(std::function<void()> task);
  // I/O threads running now.
  std::size_t threads() const;
  void stop();

  // A plain text/JSON/HTML response.
  static StringResponse MakeResponse(const HttpRequest& req, http::status status,
                                     std::string_view contentType, std::string body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvan::webui

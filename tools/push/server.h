#pragma once
// The push server's network side: WebSocket links on Boost.Beast served by one pool of threads,
// each link on its own strand. Limits: connections at once, logged-in names, frame size, bytes
// queued for a slow receiver, and an idle time-out (a link that sends nothing for that long is
// closed; the named channels send a heartbeat well within it).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "util/result.h"

namespace torvan::push {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::string port = "9200";
  unsigned threads = 4;
  std::size_t maxConnections = 10000;
  std::size_t maxUsers = 10000;
  std::size_t maxFrame = 64 * 1024;
  std::size_t maxQueuedBytes = 1024 * 1024;
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(5)};
  std::chrono::milliseconds handshakeTimeout{std::chrono::seconds(10)};
  // Non-empty: a login needs a token made with this secret for its name (util/push_token.h),
  // given in the address as "?t=" + token.
  std::string secret;
  // Non-empty ("host:port"): names and messages are shared with the other push servers on this
  // Redis (push/relay.h).
  std::string redisAddress;
  std::string redisPassword;
};

class PushServer {
 public:
  explicit PushServer(ServerOptions options);
  ~PushServer();

  // Binds and listens; the error names the address and the reason.
  util::Status listen();
  std::uint16_t port() const;
  // Serves on the thread pool until stop() or SIGTERM/SIGINT.
  void run();
  // Thread-safe.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvan::push

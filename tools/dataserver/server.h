#pragma once
// The data server's network side: a listener and event-driven connections, each with its own
// SQLite handles, frame limits and time-outs (tighter until the connection has logged in), served
// by a small pool of threads; and a clean stop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "dataserver/backend.h"
#include "dataserver/credentials.h"
#include "dataserver/worker_share.h"
#include "util/log.h"
#include "util/result.h"

namespace torvan::dataserver {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::string port = "9100";
  BackendOptions backend;
  std::size_t maxFrame = 64u * 1024u * 1024u;
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(10)};  // between calls
  std::chrono::milliseconds frameTimeout{std::chrono::seconds(30)};  // to finish a started frame
  // Every connection counts against the cap, logged in or not; one that has not logged in within
  // loginTimeout of being accepted is closed, so idle sockets keep others out no longer than that.
  std::size_t maxConnections = 256;
  // Until a connection's first call with a matching account (its login):
  std::chrono::milliseconds loginTimeout{std::chrono::seconds(10)};  // from accepting to the login
  std::size_t loginMaxFrame = 64u * 1024u;  // largest frame held on its own
  std::size_t loginBuffer = 64u * 1024u * 1024u;  // shared by all such connections for larger frames
  // Threads that read the frames and run the calls of all connections; 0: one per processor core.
  std::size_t threads = 0;
};

// What a worker process of a supervisor takes from it instead of listening on its own.
struct WorkerRole {
  int listenFd = -1;  // the supervisor's listening socket, accepted on by every worker
  std::size_t index = 0;
  WorkerShare* share = nullptr;  // the connection count of the whole server lives there
};

class DataServer {
 public:
  explicit DataServer(ServerOptions options);
  ~DataServer();

  // Binds and listens; the error names the address and the reason (e.g. a port in use).
  util::Status listen();
  // Accepts on the listening socket of a supervisor instead, as one of its workers.
  util::Status adopt(const WorkerRole& role);
  std::uint16_t port() const;
  // Serves until stop() or SIGTERM/SIGINT; returns after every connection has ended.
  void run();
  // Thread-safe.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvan::dataserver

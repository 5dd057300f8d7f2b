#pragma once
// WebServer: the web UI layer's server. Routes the application address (new session + boot
// page), /x/event, /x/upload, /x/dl/, /x/client/, /x/jquery.js and the public /files/ folder,
// after the HTTP command hook had its look at every request, or only at the administrative paths
// when the hooks name them (those then run on a pool of their own).
#include <cstdint>
#include <memory>
#include <string>

#include "util/result.h"
#include "webui/config.h"
#include "webui/session_manager.h"

namespace torvan::webui {

class WebServer {
 public:
  WebServer(ServerConfig config, Hooks hooks);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Runs the before-start hook, binds, and starts the I/O and command threads; the failure reads
  // "cannot listen on HOST:PORT: reason".
  util::Status tryStart();
  // tryStart() that throws std::runtime_error with that text.
  void start();
  // Stops accepting, finishes running handlers and ends every session.
  void stop();
  std::uint16_t port() const;

  const ServerConfig& config() const;
  SessionManager& sessions();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvan::webui

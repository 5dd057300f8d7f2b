#pragma once
// WebServer: the web UI layer's server. Routes the application address (new session + boot
// page), /x/event, /x/upload, /x/dl/, /x/client/, /x/jquery.js and the public /files/ folder,
// after the HTTP command hook had its look at every request.
#include <cstdint>
#include <memory>
#include <string>

#include "webui/config.h"
#include "webui/session_manager.h"

namespace torvan::webui {

class WebServer {
 public:
  WebServer(ServerConfig config, Hooks hooks);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Runs the before-start hook, binds, and starts the I/O and worker threads. Throws
  // std::system_error when the address cannot be bound.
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

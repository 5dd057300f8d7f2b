#pragma once
// TestEnv: a session without a browser or a socket, so that the layers above can unit-test
// their controls. Events run at once on the calling thread, through the same code as real
// requests; every reply is returned as parsed JSON.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "webui/config.h"
#include "webui/session.h"
#include "webui/session_manager.h"

namespace torvan::webui {

class Control;
class Window;

class TestEnv {
 public:
  explicit TestEnv(ServerConfig config = {}, Hooks hooks = {},
                   util::TextList urlParams = {}, std::string remoteAddress = "127.0.0.1");
  ~TestEnv();

  WebSession& session() { return *session_; }
  Window& mainWindow();

  // Runs the start hooks and returns the boot page; bootOps() gives its initial ops.
  std::string boot();
  nlohmann::json bootOps();
  // The ops queued since the last call (what the next reply would carry).
  nlohmann::json takeOps();

  // Browser events; `values` is the "v" object ({"vx3":{"text":"a"}}).
  nlohmann::json event(Control& c, const std::string& name, std::vector<std::string> params = {},
                       const nlohmann::json& values = nlohmann::json::object());
  nlohmann::json ajax(Window& w, const std::string& name, std::vector<std::string> params = {},
                      const nlohmann::json& values = nlohmann::json::object());
  nlohmann::json screen(int width, int height);
  nlohmann::json raw(const ClientEvent& ev);

  std::string lastBootPage() const { return bootPage_; }

 private:
  ServerConfig config_;
  Hooks hooks_;
  std::unique_ptr<SessionManager> manager_;
  std::shared_ptr<WebSession> session_;
  std::string bootPage_;
};

}  // namespace torvan::webui

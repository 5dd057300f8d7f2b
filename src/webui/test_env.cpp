/*
 * Drives one session directly, without a server, and hands back its replies as parsed JSON. The
 * constructor makes the manager and then the session; the event helpers fill a ClientEvent and go
 * through raw, which handles it and takes the queued ops before returning.
 */
#include "webui/test_env.h"

#include <stdexcept>

#include "webui/control.h"
#include "webui/window.h"

namespace torvan::webui {

TestEnv::TestEnv(ServerConfig config, Hooks hooks, util::TextList urlParams,
                 std::string remoteAddress)
    : config_(std::move(config)), hooks_(std::move(hooks)) {
  manager_ = std::make_unique<SessionManager>(config_, hooks_, nullptr);
  session_ = manager_->create(std::move(urlParams), std::move(remoteAddress));
  if (!session_) throw std::runtime_error("TestEnv: session limit is 0");
}

TestEnv::~TestEnv() {
  session_.reset();
  manager_.reset();
}

Window& TestEnv::mainWindow() { return session_->mainWindow(); }

std::string TestEnv::boot() {
  bootPage_ = session_->start();
  return bootPage_;
}

nlohmann::json TestEnv::bootOps() {
  const std::string page = boot();
  const std::string marker = "\"ops\":";
  // The search begins at the boot call, so an earlier "ops": in the page is not matched.
  const auto start = page.find(marker, page.find("Torvan.boot("));
  const auto end = page.rfind("});</script>");
  if (start == std::string::npos || end == std::string::npos)
    throw std::runtime_error("TestEnv: boot page without ops");
  // Cuts out the value between the marker and the end of the boot call, so "ops" must be the last
  // member: with start 100, end 108 and a marker of 6, two characters such as [] remain.
  return nlohmann::json::parse(page.substr(start + marker.size(), end - start - marker.size()));
}

nlohmann::json TestEnv::takeOps() {
  return nlohmann::json::parse(session_->takeReply())["ops"];
}

nlohmann::json TestEnv::raw(const ClientEvent& ev) {
  session_->handleEvent(ev);
  return takeOps();
}

nlohmann::json TestEnv::event(Control& c, const std::string& name, std::vector<std::string> params,
                              const nlohmann::json& values) {
  ClientEvent ev;
  ev.window = c.window().id();
  ev.control = c.number();
  ev.name = name;
  for (auto& p : params) ev.params.add(std::move(p));
  // Only the address is stored; `values` outlives the event because raw handles it before
  // returning.
  ev.values = &values;
  return raw(ev);
}

nlohmann::json TestEnv::ajax(Window& w, const std::string& name, std::vector<std::string> params,
                             const nlohmann::json& values) {
  ClientEvent ev;
  ev.window = w.id();
  ev.name = name;
  for (auto& p : params) ev.params.add(std::move(p));
  ev.values = &values;
  return raw(ev);
}

nlohmann::json TestEnv::screen(int width, int height) {
  ClientEvent ev;
  ev.window = "w0";
  ev.name = "_screen";
  ev.params.add("width=" + std::to_string(width));
  ev.params.add("height=" + std::to_string(height));
  return raw(ev);
}

}  // namespace torvan::webui

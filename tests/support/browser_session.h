#pragma once
// Drives one runtime session through its HTTP event API the way the browser does: opens the
// application address, sends events, and follows the "ajaxRequest(MainForm.window,'…',[…])"
// lines the server asks the browser to run.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/http_client.h"

namespace torvan::testing {

class BrowserSession {
 public:
  BrowserSession(int port, const std::string& query);

  // Sends one event (of the control with the client id `control`, if given); its ops are
  // appended to the history and returned.
  nlohmann::json event(const std::string& name, const std::vector<std::string>& params = {},
                       const std::string& window = "w0", const std::string& control = {});

  // Sends the events that the JavaScript lines received so far ask for, until none is left or
  // the session ended; at most `limit` of them.
  void follow(int limit = 20) {
    while (limit-- > 0 && !ended_ && !pendingAjax_.empty()) {
      auto [name, params] = pendingAjax_.front();
      pendingAjax_.erase(pendingAjax_.begin());
      sentEvents_.push_back(name);
      event(name, params);
    }
  }

  void reportScreen(int w, int h) {
    event("_screen", {"width=" + std::to_string(w), "height=" + std::to_string(h)});
  }

  bool ended() const { return ended_; }
  const std::string& endHtml() const { return endHtml_; }
  const nlohmann::json& history() const { return history_; }
  const std::string& id() const { return id_; }
  const std::string& theme() const { return theme_; }
  // Whether the browser was asked to send that event.
  bool sent(const std::string& name) const {
    for (const auto& e : sentEvents_)
      if (e == name) return true;
    return false;
  }
  // Every "text" a control was given, in order (progress bar texts among them).
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& op : history_)
      if (op.contains("p") && op["p"].contains("text")) out.push_back(op["p"]["text"]);
    return out;
  }
  std::vector<std::string> alerts() const {
    std::vector<std::string> out;
    for (const auto& op : history_)
      if (op["op"] == "alert") out.push_back(op["text"]);
    return out;
  }

 private:
  void take(const nlohmann::json& ops);

  int port_;
  std::string id_;
  std::string theme_;
  std::vector<std::string> sentEvents_;
  nlohmann::json history_ = nlohmann::json::array();
  std::vector<std::pair<std::string, std::vector<std::string>>> pendingAjax_;
  bool ended_ = false;
  std::string endHtml_;
};

}  // namespace torvan::testing

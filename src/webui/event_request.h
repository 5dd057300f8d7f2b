#pragma once
// The body of POST /x/event read into the session id and the event it carries. Outside input:
// every field is optional or typed, and anything else is refused as a whole.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "webui/session.h"

namespace torvan::webui {

struct EventRequest {
  std::string session;  // "s"
  ClientEvent event;    // its `values` point into `body`
  nlohmann::json body;
};

// Null when the body is not a JSON object with a text "s" and a text "e". Shared, since the
// event refers into the body it owns and must not move.
std::shared_ptr<EventRequest> ParseEventRequest(std::string_view body);

}  // namespace torvan::webui

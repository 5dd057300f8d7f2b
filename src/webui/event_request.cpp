/*
 * Turns the JSON text of a browser event into a session id and a ClientEvent; a missing required
 * string refuses the whole request, while an optional field of the wrong type is skipped.
 */
#include "webui/event_request.h"

#include "util/text.h"

namespace torvan::webui {

std::shared_ptr<EventRequest> ParseEventRequest(std::string_view text) {
  auto rq = std::make_shared<EventRequest>();
  // With exceptions off, bad JSON gives a discarded value, which the check below turns into null.
  rq->body = nlohmann::json::parse(text, nullptr, false);
  const auto& j = rq->body;
  if (j.is_discarded() || !j.is_object()) return nullptr;
  auto s = j.find("s");
  auto e = j.find("e");
  if (s == j.end() || !s->is_string() || e == j.end() || !e->is_string()) return nullptr;
  rq->session = s->get<std::string>();
  ClientEvent& ev = rq->event;
  ev.name = e->get<std::string>();
  if (auto it = j.find("w"); it != j.end() && it->is_string()) ev.window = it->get<std::string>();
  if (auto it = j.find("c"); it != j.end() && it->is_string()) {
    const std::string& c = it->get_ref<const std::string&>();
    // "vx12" gives control 12; a bare "vx" is too short and leaves the field untouched.
    if (c.size() > 2 && c[0] == 'v' && c[1] == 'x')
      ev.control = static_cast<std::uint32_t>(util::StrToInt64Def(std::string_view(c).substr(2), 0));
  }
  if (auto it = j.find("p"); it != j.end() && it->is_array())
    for (const auto& p : *it)
      if (p.is_string()) ev.params.add(p.get<std::string>());
  // A pointer into rq->body, so body must stay unchanged while the event is in use.
  if (auto it = j.find("v"); it != j.end() && it->is_object()) ev.values = &*it;
  return rq;
}

}  // namespace torvan::webui

#pragma once
// What an event handler receives.
#include <functional>
#include <string>

#include "util/text_list.h"

namespace torvan::webui {

class Control;
class WebSession;
class Window;

struct EventArgs {
  WebSession& session;
  Window& window;
  Control* sender;       // null for named (Ajax) events and window events
  std::string name;      // "click", "change", … or the Ajax event name
  util::TextList params;  // "name=value" lines in the order the browser sent them
};

using EventHandler = std::function<void(EventArgs&)>;

}  // namespace torvan::webui

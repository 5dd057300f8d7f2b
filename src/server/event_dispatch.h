#pragma once
// The main page's handler of named browser events: one table from event name (letter case
// respected) to handler; names not in it are ignored.

#include <string_view>

namespace torvan::webui {
struct EventArgs;
}

namespace torvan::server {

class TUniServerModule;

void UniFormAjaxEvent(TUniServerModule& server, webui::EventArgs& e);
// True for the names the main page knows (pending ones included).
bool IsMainPageEvent(std::string_view name);

}  // namespace torvan::server

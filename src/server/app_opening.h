#pragma once
// Application opening: start-up steps 3 (frame, theme, page slots) and 4 (the start page), and
// the preload of the resident page.

namespace torvan::webui {
class WebSession;
}

namespace torvan::server {

struct SessionObjects;
class ThemeRegistry;

void OpenStep3(webui::WebSession& s, SessionObjects& o, ThemeRegistry& themes);
void OpenStep4(webui::WebSession& s, SessionObjects& o);
// Event "LoadTSRPage": builds the resident page into slot 0.
void LoadTSRPage(SessionObjects& o);

}  // namespace torvan::server

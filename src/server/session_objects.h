#pragma once
// What the runtime keeps per browser session: the session module and the main page object.

#include "dialogs/session_dialogs.h"
#include "server/main_form.h"
#include "server/main_form_host.h"
#include "server/main_module.h"
#include "webui/session.h"

namespace torvan::server {

struct SessionObjects : webui::SessionData {
  explicit SessionObjects(webui::WebSession& session)
      : host(session, module, form), dialogs(session, module.state, &host) {
    host.SetDialogs(&dialogs);
  }
  TUniMainModule module;
  TMainForm form;
  MainFormHost host;
  // The auxiliary windows, each created when first asked for.
  dialogs::SessionDialogs dialogs;
};

inline SessionObjects& Objects(webui::WebSession& s) { return *s.dataAs<SessionObjects>(); }

}  // namespace torvan::server

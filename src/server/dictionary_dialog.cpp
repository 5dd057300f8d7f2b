/*
 * Copies a dictionary request into the session's picker window, sizes the window as the request
 * asks and shows it. Rows and return settings are set before Show, so the window opens with its
 * content in place.
 */
#include "server/dictionary_dialog.h"

#include "dialogs/aux_windows.h"
#include "logic/session_state.h"
#include "webui/window.h"

namespace torvan::server {

void ShowDictionaryInDialog(dialogs::TDictionaryForm& form, const datacmds::DictionaryRequest& r,
                            const logic::SessionState& session) {
  using Placement = datacmds::DictionaryRequest::Placement;
  form.ControlNameList = r.ControlNameList;
  form.ReturnNumList = r.ReturnNumList;
  form.PageCount = r.PageCount;
  form.SetItems(r.rows);
  webui::Window& w = form.window();
  switch (r.placement) {
    case Placement::Maximized:
      // A main size that is not yet known (zero) leaves that dimension as the window had it.
      if (session.MainWidth > 0) w.setWidth(session.MainWidth);
      if (session.MainHeight > 0) w.setHeight(session.MainHeight);
      break;
    case Placement::Centred:
    case Placement::AtAnchor:
      // Modal windows are centred by the browser; an anchored position is not offered there.
      w.setWidth(r.width);
      w.setHeight(r.height);
      break;
    case Placement::Keep:
      break;
  }
  form.Show();
}

}  // namespace torvan::server

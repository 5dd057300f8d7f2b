#pragma once
// Hands a dictionary request to the picker window of the session's dialogs. Header only, so that
// this library does not depend on the dialogs library; the main page object includes it where it
// implements DictionaryHost (and links torvan_dialogs).

#include "data/commands/dictionary_picker.h"
#include "dialogs/aux_windows.h"
#include "logic/session_state.h"
#include "webui/window.h"

namespace torvan::datacmds {

inline void ShowDictionaryInDialog(dialogs::TDictionaryForm& form, const DictionaryRequest& r,
                                   const logic::SessionState& session) {
  form.ControlNameList = r.ControlNameList;
  form.ReturnNumList = r.ReturnNumList;
  form.PageCount = r.PageCount;
  form.SetItems(r.rows);
  webui::Window& w = form.window();
  switch (r.placement) {
    case DictionaryRequest::Placement::Maximized:
      if (session.MainWidth > 0) w.setWidth(session.MainWidth);
      if (session.MainHeight > 0) w.setHeight(session.MainHeight);
      break;
    case DictionaryRequest::Placement::Centred:
    case DictionaryRequest::Placement::AtAnchor:
      // Modal windows are centred by the browser; an anchored position is not offered there.
      w.setWidth(r.width);
      w.setHeight(r.height);
      break;
    case DictionaryRequest::Placement::Keep:
      break;
  }
  form.Show();
}

}  // namespace torvan::datacmds

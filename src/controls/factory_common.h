/*
 * Gives the factories a common way to create a control, read its properties, bind its logic and
 * store its copy value. The helpers hold no state and work on the FactoryArgs passed in: the owner
 * creates the control, while the session and event binding are reached through the context's host.
 * A factory normally starts with NewControl and ends with WriteCopyValue.
 */
#pragma once
// Helpers shared by the factory files (not part of the layer's interface).

#include <string>
#include <string_view>

#include "controls/create_info.h"
#include "controls/events.h"
#include "logic/host.h"
#include "logic/session_state.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "webui/controls.h"

namespace torvan::controls::detail {

template <class T>
T& NewControl(pages::FactoryArgs& a) {
  return a.owner.create<T>();
}

inline logic::SessionState& Session(pages::FactoryArgs& a) { return a.ctx.host.Logic().Session(); }

inline std::string P(pages::FactoryArgs& a, std::string_view key) { return Prop(a.properties, key); }

// Raises if the page count is not an integer.
inline int PageNumber(pages::FactoryArgs& a) { return StrictInt(a.pageCount); }

// The last step of most factories.
inline void WriteCopyValue(pages::FactoryArgs& a, webui::Control& c) {
  CreateAndWriteInfoToControl(a.ctx.host, &c, a.designName, false, -1);
}

inline void BindIfLogic(pages::FactoryArgs& a, webui::Control& c, Handler h,
                        std::string event = "click") {
  if (HasLogic(a.properties)) Bind(a.ctx.host, c, std::move(event), h);
}

inline std::string PictureUrl(pages::FactoryArgs& a, std::string_view picture) {
  return Session(a).SystemUrl + "/UIPicture/" + std::string(picture);
}

webui::TextAlign AlignmentCode(std::string_view code);  // "1" centre, "2" right, else left
webui::Align DockOf(std::string_view code, webui::Align keep);  // "alTop" …

}  // namespace torvan::controls::detail

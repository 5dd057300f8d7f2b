#include "server/event_dispatch.h"

#include <array>
#include <utility>

#include "server/app_opening.h"
#include "server/server_module.h"
#include "server/session_objects.h"
#include "util/log.h"
#include "webui/event.h"
#include "webui/session.h"

namespace torvan::server {
namespace {

using Handler = void (*)(TUniServerModule&, webui::EventArgs&);

const util::Logger& Log() {
  static const util::Logger log("events");
  return log;
}

void OnSystemStart(TUniServerModule& server, webui::EventArgs& e) {
  server.startup().SystemStart(e.session);
}

void OnShowListBoxView(TUniServerModule&, webui::EventArgs& e) {
  auto& st = Objects(e.session).module.state;
  st.IfLogin = false;
  for (const auto& line : st.IfLoginJSList) e.session.addJavaScript(line);
  st.IfLoginJSList.clear();
}

void OnLoadTSRPage(TUniServerModule&, webui::EventArgs& e) { LoadTSRPage(Objects(e.session)); }

// Events whose work belongs to subsystems that are not wired in yet: known, logged, no effect.
void Pending(TUniServerModule&, webui::EventArgs& e) {
  Log().info("event.pending", {{"event", e.name}, {"session", e.session.id()}});
}

constexpr std::array<std::pair<std::string_view, Handler>, 28> kEvents = {{
    {"MyMusicPlayed", Pending},
    {"CopyControlIsOK", Pending},
    {"MyWebSocketMessage", Pending},
    {"MyWebSocketClose", Pending},
    {"MyWebSocketDisconnect", Pending},
    {"MyWebSocketError", Pending},
    {"MyWeb1SocketStart", Pending},
    {"MyWeb1SocketEnd", Pending},
    {"MyWeb1SocketSendFail", Pending},
    {"VYX_System_Start", OnSystemStart},
    {"ExecLogical_AfterClosePulicForm", Pending},
    {"CopyVYXAppEnd", Pending},
    {"MyWebShowListBoxView", OnShowListBoxView},
    {"MyVYXClientTimer", Pending},
    {"MyListBox_ImgButton", Pending},
    {"MyListBox_DecButton", Pending},
    {"MyListBox_AddButton", Pending},
    {"AjaxLoadScrollBoxAndStatueBar", Pending},
    {"AjaxPageLogical", Pending},
    {"MessageDlgButton", Pending},
    {"LoadTSRPage", OnLoadTSRPage},
    {"MyGPSAddress", Pending},
    {"MyGPSAddressDENIED", Pending},
    {"MyGPSAddressUNAVAILABLE", Pending},
    {"MyGPSAddressTIMEOUT", Pending},
    {"MyGPSAddressUNKNOWN", Pending},
    {"VYX_Photo", Pending},
    {"GetDataToDictionary", Pending},
}};

Handler Find(std::string_view name) {
  for (const auto& [n, h] : kEvents)
    if (n == name) return h;
  return nullptr;
}

}  // namespace

bool IsMainPageEvent(std::string_view name) { return Find(name) != nullptr; }

void UniFormAjaxEvent(TUniServerModule& server, webui::EventArgs& e) {
  if (!e.session.dataAs<SessionObjects>()) return;
  if (Handler h = Find(e.name)) h(server, e);
}

}  // namespace torvan::server

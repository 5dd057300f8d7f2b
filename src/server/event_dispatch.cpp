/*
 * Routes named browser events to handlers through one constant table. UniFormAjaxEvent finds the
 * handler, runs it and turns an exception into a log entry and an alert. The handlers take their
 * text parameters from the event, reach the session's state through Objects, and mostly end by
 * running a control's script, either directly with a run mode or as a simulated click. Position
 * queries also share the numbered share values and the GetGPSData entries of UserList, which tell
 * what to do once the position is known.
 */
#include "server/event_dispatch.h"

#include <array>
#include <utility>

#include "controls/commands/copy_commands.h"
#include "controls/events.h"
#include "dialogs/aux_windows.h"
#include "integration/services/timers.h"
#include "integration/push/push_channel.h"
#include "logic/continuation.h"
#include "logic/entry.h"
#include "logic/run.h"
#include "pages/bars.h"
#include "pages/loader.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "server/app_opening.h"
#include "server/photo.h"
#include "server/server_module.h"
#include "server/session_objects.h"
#include "util/items.h"
#include "util/log.h"
#include "util/text.h"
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

// Runs the script of a control on a page; a failure is shown in an alert.
void RunControlScript(SessionObjects& o, webui::WebSession& s, std::string_view pageText,
                      std::string_view control, logic::RunMode mode) {
  // Text that is not an integer throws here, before any script runs, and UniFormAjaxEvent shows
  // the message.
  int page = logic::StrToIntStrict(pageText);
  logic::RResult r = logic::ExecLogicalSQLString(o.host, o.host.PageControlList(page),
                                                 o.host.PageContainer(page), page, control, mode);
  if (!r.Id) s.showAlert(r.Info);
}

// Runs the script of a control found on a page as a click on it would.
void ClickControl(SessionObjects& o, std::string_view design, std::string_view pageText) {
  // The design name is only unique together with its page, so both are needed to find the run-time
  // name that the click works with. When no control matches, nothing happens and no alert appears.
  auto ref = o.host.FindControl(design, logic::StrToIntStrict(pageText));
  if (ref) logic::MyButtonOnNormalClick(o.host, ref->runtimeName);
}

void OnMusicPlayed(TUniServerModule&, webui::EventArgs& e) {
  std::string lc = e.params.value("LC");
  if (!lc.empty()) controls::MyMusicPlayed(Objects(e.session).host, lc, e.params.value("PC"));
}

void OnAfterClosePublicForm(TUniServerModule&, webui::EventArgs& e) {
  RunControlScript(Objects(e.session), e.session, e.params.value("PageCount"),
                   e.params.value("ControlName"), logic::kModeClick);
}

void OnCopyAppEnd(TUniServerModule&, webui::EventArgs& e) {
  RunControlScript(Objects(e.session), e.session, e.params.value("PageCount"),
                   e.params.value("ExecLogicalControl"), logic::kModeClick);
}

void OnShowListBoxView(TUniServerModule&, webui::EventArgs& e) {
  auto& st = Objects(e.session).module.state;
  // OpenStep4 raises this flag before it builds the start page. Here it is lowered, and the script
  // lines collected in the list are sent in their order; the list is then emptied so that a
  // repeated event does not send them twice.
  st.IfLogin = false;
  for (const auto& line : st.IfLoginJSList) e.session.addJavaScript(line);
  st.IfLoginJSList.clear();
}

// A tick whose timer, page or session has gone since the browser counted it does nothing.
void OnClientTimer(TUniServerModule&, webui::EventArgs& e) {
  auto& o = Objects(e.session);
  std::string timer = e.params.value("TimerName");
  // The page comes from the host's own record of the timer, not from the browser, and an empty
  // result skips the run.
  if (auto page = integration::TimerTickPage(o.host, timer))
    RunControlScript(o, e.session, std::to_string(*page), timer, logic::kModeTimer);
}

// The list box's property names the control whose script runs.
void OnListBoxButton(webui::EventArgs& e, std::string_view property) {
  auto& o = Objects(e.session);
  // Parameters whose names start with "Return" are stored before the click below, so that the
  // target's script can already read them. Other parameters, such as RunTimeName, are left out.
  for (std::size_t i = 0; i < e.params.count(); ++i) {
    std::string name = e.params.name(i);
    if (util::StartsWith(name, "Return"))
      o.module.state.ShareValueData.setValue(name, e.params.valueFromIndex(i));
  }
  std::string design;
  int page = -1;
  // Turns the run-time name back into the design name and page number, the two keys under which
  // the page definition keeps the list box's properties.
  pages::GetDesignControlName(e.params.value("RunTimeName"), design, page);
  const pages::PageDefinition* text = pages::ReturnStringList(o.form.pages, page);
  if (!text) return;
  // For an AddButton event the property of that name holds the design name of another control on
  // the same page, and that control is the one clicked.
  std::string target = text->controlProperty(design, property);
  if (auto ref = o.host.FindControl(target, page)) logic::MyButtonOnNormalClick(o.host, ref->runtimeName);
}
void OnListBoxImg(TUniServerModule&, webui::EventArgs& e) { OnListBoxButton(e, "ImgButton"); }
void OnListBoxDec(TUniServerModule&, webui::EventArgs& e) { OnListBoxButton(e, "DecButton"); }
void OnListBoxAdd(TUniServerModule&, webui::EventArgs& e) { OnListBoxButton(e, "AddButton"); }

void OnAjaxPageLogical(TUniServerModule&, webui::EventArgs& e) {
  logic::ResumeAjaxPageLogical(Objects(e.session).host, e.params.value("PageNameAndControlName"));
}

void OnMessageDlgButton(TUniServerModule&, webui::EventArgs& e) {
  auto& o = Objects(e.session);
  // Continues the run that waited for the dialog, handing it the button pressed. A failure without
  // text stays silent, since an alert would be blank.
  logic::RResult r = logic::ResumeMessageDlgButton(o.host, e.params.value("OkOrCancel"));
  if (!r.Id && !r.Info.empty()) e.session.showAlert(r.Info);
}

void OnCopyControlIsOK(TUniServerModule&, webui::EventArgs& e) {
  controls::ContinueCopyControl(Objects(e.session).host);
}

void OnLoadTSRPage(TUniServerModule&, webui::EventArgs& e) { LoadTSRPage(Objects(e.session)); }

void OnGetDataToDictionary(TUniServerModule&, webui::EventArgs& e) {
  ClickControl(Objects(e.session), e.params.value("System_RunTime_Use_ControlName"),
               e.params.value("System_RunTime_Use_PageCount"));
}

void OnPageBack(TUniServerModule&, webui::EventArgs& e) {
  pages::ShowSlotPageAgain(Objects(e.session).host, e.params.value("slot"));
}

void OnLoadBars(TUniServerModule&, webui::EventArgs& e) {
  pages::AjaxLoadScrollBoxAndStatueBar(Objects(e.session).host, e.params);
}

// The end of a position query, found or not: the wait box closes and the control the location
// command named runs as for a click.
void EndLocationQuery(SessionObjects& o) {
  // The box is closed before the script runs, so it does not cover whatever that script shows.
  // Without a control name the query simply ends here.
  o.dialogs.GpsInfoDlg().Close();
  const util::TextList& list = o.module.state.UserList;
  std::string control = list.value("GetGPSData.GPSLogicalControlName");
  if (!control.empty()) ClickControl(o, control, list.value("GetGPSData.PageCount"));
}

// A found position: the coordinates as the browser gave them, their conversion by the map web
// service and, when the query asked for it, the address fill the position registers.
void OnGpsAddress(TUniServerModule&, webui::EventArgs& e) {
  auto& o = Objects(e.session);
  auto& st = o.module.state;
  const std::string address = e.params.value("address");
  // The page script sends longitude first. For "116.40;39.90" the semicolon is at index 6, so
  // value 11 becomes "116.40" and value 12 "39.90". Without a semicolon the whole text goes to 11
  // and 12 is empty.
  const std::size_t semicolon = address.find(';');
  st.SetShareValue(11, address.substr(0, semicolon));
  st.SetShareValue(12, semicolon == std::string::npos ? "" : address.substr(semicolon + 1));
  // Values 13 and 14 start as copies of the raw pair and are replaced only after the conversion
  // has returned. If it throws, they still hold the unconverted coordinates.
  st.SetShareValue(13, st.ShareValue(11));
  st.SetShareValue(14, st.ShareValue(12));
  o.form.GPSGetPointEnd = true;
  try {
    // Local copies are needed because the conversion changes both strings in place.
    std::string L = st.ShareValue(13), D = st.ShareValue(14);
    o.host.GetBaiduPoint(L, D);
    st.SetShareValue(13, L);
    st.SetShareValue(14, D);
    if (st.UserList.value("GetGPSData.IfGetAddress") == "1") {
      std::string addr, detail;
      // This call takes latitude (14) before longitude (13), the reverse of the order used for the
      // conversion above.
      o.host.GetBaiduPointAddress(addr, detail, st.ShareValue(14), st.ShareValue(13),
                                  st.UserList.value("GetGPSData.GetAddressType"));
      st.SetShareValue(6, addr);
      // Items 1 to 4 of the detail text, separated by "<c>", go to values 7 to 10; value 6 holds
      // the full address.
      for (int n = 1; n <= 4; ++n) st.SetShareValue(6 + n, util::GetItem(detail, "<c>", n));
    }
  } catch (...) {
    // A failed map request ends the handling (its message is the alert), but the modal wait
    // box must not stay over the page.
    o.dialogs.GpsInfoDlg().Close();
    // Rethrown so that UniFormAjaxEvent logs and reports it. EndLocationQuery is skipped on this
    // path, so the script waiting for the position does not run.
    throw;
  }
  EndLocationQuery(o);
}

// A failed location request: the coordinates are cleared, the query ends, then the user is told
// why.
void OnLocationFailed(webui::EventArgs& e, const char* message) {
  auto& o = Objects(e.session);
  o.form.GPSGetPointEnd = true;
  o.module.state.SetShareValue(11, "");
  o.module.state.SetShareValue(12, "");
  // The waiting control still runs after a failure, and its script can tell by the empty values 11
  // and 12. They must therefore be cleared before this call.
  EndLocationQuery(o);
  e.session.showAlert(message);
}
void OnGpsDenied(TUniServerModule&, webui::EventArgs& e) { OnLocationFailed(e, "拒绝了位置服务,请您打开GPS"); }
void OnGpsUnavailable(TUniServerModule&, webui::EventArgs& e) { OnLocationFailed(e, "获取位置出错,请重新定位"); }
void OnGpsTimeout(TUniServerModule&, webui::EventArgs& e) { OnLocationFailed(e, "获取位置失败,请您打开 GPS 和 WiFi"); }
void OnGpsUnknown(TUniServerModule&, webui::EventArgs& e) { OnLocationFailed(e, "定位出现未知错误,请您打开GPS"); }

void OnPhoto(TUniServerModule&, webui::EventArgs& e) { HandlePhoto(Objects(e.session), e); }

void OnWebSocketMessage(TUniServerModule&, webui::EventArgs& e) {
  integration::MyWebSocketMessage(Objects(e.session).host, e.params.value("WebSocketName"),
                                  e.params.value("WSInfo"));
}
// Close, disconnect and error: one handling.
void OnWebSocketLost(TUniServerModule&, webui::EventArgs& e) {
  integration::MyWebSocketLost(Objects(e.session).host, e.params.value("WebSocketName"),
                               e.params.value("WSInfo"));
}
void OnWeb1SocketStart(TUniServerModule&, webui::EventArgs& e) {
  integration::MyWeb1SocketStart(Objects(e.session).host);
}
void OnWeb1SocketEnd(TUniServerModule&, webui::EventArgs& e) {
  integration::MyWeb1SocketEnd(Objects(e.session).host);
}
void OnWeb1SocketSendFail(TUniServerModule&, webui::EventArgs& e) {
  integration::MyWeb1SocketSendFail(Objects(e.session).host);
}

// The size has to match the number of rows: a row too many does not compile, while a missing one
// leaves an entry with an empty name and a null handler.
constexpr std::array<std::pair<std::string_view, Handler>, 29> kEvents = {{
    {"MyMusicPlayed", OnMusicPlayed},
    {"CopyControlIsOK", OnCopyControlIsOK},
    {"MyWebSocketMessage", OnWebSocketMessage},
    {"MyWebSocketClose", OnWebSocketLost},
    {"MyWebSocketDisconnect", OnWebSocketLost},
    {"MyWebSocketError", OnWebSocketLost},
    {"MyWeb1SocketStart", OnWeb1SocketStart},
    {"MyWeb1SocketEnd", OnWeb1SocketEnd},
    {"MyWeb1SocketSendFail", OnWeb1SocketSendFail},
    {"VYX_System_Start", OnSystemStart},
    {"ExecLogical_AfterClosePulicForm", OnAfterClosePublicForm},
    {"CopyVYXAppEnd", OnCopyAppEnd},
    {"MyWebShowListBoxView", OnShowListBoxView},
    {"MyVYXClientTimer", OnClientTimer},
    {"MyListBox_ImgButton", OnListBoxImg},
    {"MyListBox_DecButton", OnListBoxDec},
    {"MyListBox_AddButton", OnListBoxAdd},
    {"AjaxLoadScrollBoxAndStatueBar", OnLoadBars},
    {"AjaxPageLogical", OnAjaxPageLogical},
    {"MessageDlgButton", OnMessageDlgButton},
    {"LoadTSRPage", OnLoadTSRPage},
    {"MyGPSAddress", OnGpsAddress},
    {"MyGPSAddressDENIED", OnGpsDenied},
    {"MyGPSAddressUNAVAILABLE", OnGpsUnavailable},
    {"MyGPSAddressTIMEOUT", OnGpsTimeout},
    {"MyGPSAddressUNKNOWN", OnGpsUnknown},
    {"VYX_Photo", OnPhoto},
    {"GetDataToDictionary", OnGetDataToDictionary},
    {"MyPageBack", OnPageBack},
}};

// Compares names exactly and returns the first match; null means that the main page does not know
// the event.
Handler Find(std::string_view name) {
  for (const auto& [n, h] : kEvents)
    if (n == name) return h;
  return nullptr;
}

}  // namespace

bool IsMainPageEvent(std::string_view name) { return Find(name) != nullptr; }

void UniFormAjaxEvent(TUniServerModule& server, webui::EventArgs& e) {
  // The handlers rely on the session's objects, so an event for a session without them is dropped.
  // This applies to VYX_System_Start too: the objects must be attached before the browser sends
  // it.
  if (!e.session.dataAs<SessionObjects>()) return;
  Handler h = Find(e.name);
  if (!h) return;
  // A malformed parameter (a page number that is not an integer) fails this request only.
  try {
    h(server, e);
  } catch (const std::exception& ex) {
    // Only exceptions derived from std::exception end here; the session itself goes on.
    Log().warn("event.failed", {{"event", e.name}, {"error", ex.what()}});
    e.session.showAlert(ex.what());
  }
}

}  // namespace torvan::server
